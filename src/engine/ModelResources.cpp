#include "ModelResources.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include "ModelCatalog.h"
#include "model/InstallLocations.h"
#include "model/Preference.h"

ModelResources ModelResources::current()
{
    ModelResources resources = forChoice(Preference::shared().speechModel(), ModelCatalog::load());
    resources.processor = Preference::shared().processor();
    return resources;
}

ModelResources ModelResources::forChoice(const QString &choice, const ModelCatalog &catalog)
{
    const std::optional<CatalogModel> vad = catalog.vadModel();
    const QString vadFile = vad ? vad->file : QString::fromLatin1(vadModelName);
    const QStringList folders = searchFolders();
    if (const std::optional<CatalogModel> model = catalog.find(choice)) {
        ModelResources resources = lookUp(folders, model->file, vadFile);
        resources.speechName = model->name;
        return resources;
    }
    // A file of the user's own is used where it is; a bare file name is
    // looked for in the models folders.
    const QFileInfo file(choice);
    ModelResources resources = lookUp(folders, file.fileName(), vadFile);
    // One that is there but is no regular file is refused with its reason when the model is checked.
    if (file.isAbsolute())
        resources.speechModel = file.exists() ? std::optional(file.absoluteFilePath()) : std::nullopt;
    return resources;
}

QStringList ModelResources::searchFolders()
{
    QStringList folders;
    auto add = [&folders](const QString &folder) {
        const QString clean = QDir::cleanPath(folder);
        if (!folder.isEmpty() && !folders.contains(clean))
            folders.append(clean);
    };
    add(qEnvironmentVariable("PARLUNE_MODELS_DIR"));
    const QString program = InstallLocations::programFolder();
    if (!program.isEmpty())
        add(QDir(program).filePath(QStringLiteral("models")));
    add(downloadFolder());
    for (const QString &data : InstallLocations::dataFolders())
        add(QDir(data).filePath(QStringLiteral("models")));
    return folders;
}

QString ModelResources::downloadFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("Parlune/models"));
}

std::optional<QString> ModelResources::findFile(const QStringList &folders, const QString &fileName)
{
    if (fileName.isEmpty())
        return std::nullopt;
    for (const QString &folder : folders) {
        const QFileInfo file(QDir(folder).filePath(fileName));
        if (file.isFile())
            return file.absoluteFilePath();
    }
    return std::nullopt;
}

ModelResources ModelResources::lookUp(const QStringList &folders, const QString &speechFile, const QString &vadFile)
{
    ModelResources resources;
    resources.speechModel = findFile(folders, speechFile);
    resources.vadModel = findFile(folders, vadFile);
    resources.speechFile = speechFile;
    return resources;
}
