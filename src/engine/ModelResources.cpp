#include "ModelResources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QStringList ModelResources::searchFolders()
{
    const QString overridden = qEnvironmentVariable("PARLUNE_MODELS_DIR");
    if (!overridden.isEmpty())
        return {overridden};
    QStringList folders;
    if (QCoreApplication::instance())
        folders.append(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("models")));
    folders.append(QDir(QStringLiteral(PARLUNE_INSTALL_DATADIR)).filePath(QStringLiteral("parlune/models")));
    return folders;
}

ModelResources ModelResources::lookUp(const QStringList &folders)
{
    auto find = [&folders](const char *name) -> std::optional<QString> {
        for (const QString &folder : folders) {
            const QFileInfo file(QDir(folder).filePath(QString::fromLatin1(name)));
            if (file.isFile())
                return file.absoluteFilePath();
        }
        return std::nullopt;
    };
    return ModelResources{find(speechModelName), find(vadModelName)};
}

const ModelResources &ModelResources::shared()
{
    static const ModelResources resources = lookUp(searchFolders());
    return resources;
}
