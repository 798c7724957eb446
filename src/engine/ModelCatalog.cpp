#include "ModelCatalog.h"

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

#include "model/DigitScript.h"

namespace {

// A catalogue is a few kilobytes; anything far larger is not one.
constexpr qint64 maximumCatalogSize = 1024 * 1024;

QString entryName(const QString &name)
{
    return name.isEmpty() ? QStringLiteral("an entry") : QStringLiteral("\"%1\"").arg(name);
}

std::optional<CatalogModel> readEntry(const QJsonObject &object, QString *error)
{
    CatalogModel model;
    model.name = object.value(QLatin1String("name")).toString();
    const QString kind = object.value(QLatin1String("kind")).toString();
    model.file = object.value(QLatin1String("file")).toString();
    model.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    const QJsonValue bytes = object.value(QLatin1String("bytes"));
    model.bytes = bytes.isDouble() ? qint64(bytes.toDouble()) : -1;
    // A checksum nobody could confirm is left out (or null): the model is
    // listed, and refused for download.
    model.sha256 = object.value(QLatin1String("sha256")).toString().toLatin1().toLower();

    static const QRegularExpression namePattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]*$"));
    static const QRegularExpression hexPattern(QStringLiteral("^[0-9a-f]{64}$"));
    QString problem;
    if (!namePattern.match(model.name).hasMatch())
        problem = QStringLiteral("a name of letters, digits, '.', '-' and '_'");
    else if (kind == QLatin1String("speech"))
        model.kind = CatalogModel::Kind::speech;
    else if (kind == QLatin1String("vad"))
        model.kind = CatalogModel::Kind::vad;
    else
        problem = QStringLiteral("the kind \"speech\" or \"vad\"");
    // The file lands in a models folder under this name: never a path.
    if (problem.isEmpty() && !namePattern.match(model.file).hasMatch())
        problem = QStringLiteral("a plain file name");
    else if (problem.isEmpty()
             && (!model.url.isValid() || model.url.host().isEmpty()
                 || (model.url.scheme() != QLatin1String("https") && model.url.scheme() != QLatin1String("http"))))
        problem = QStringLiteral("an http or https address");
    else if (problem.isEmpty() && (model.bytes <= 0 || double(model.bytes) != bytes.toDouble()))
        problem = QStringLiteral("its size in bytes");
    else if (problem.isEmpty() && !model.sha256.isEmpty()
             && !hexPattern.match(QString::fromLatin1(model.sha256)).hasMatch())
        problem = QStringLiteral("a SHA-256 of 64 hexadecimal digits");
    if (!problem.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 needs %2").arg(entryName(model.name), problem);
        return std::nullopt;
    }
    return model;
}

} // namespace

ModelCatalog ModelCatalog::load(QString *error)
{
    const QString replacement = qEnvironmentVariable(environmentVariable);
    const bool builtIn = replacement.isEmpty();
    QFile file(builtIn ? QString::fromLatin1(builtInResource) : replacement);
    QString problem;
    std::optional<ModelCatalog> catalog;
    if (!file.open(QIODevice::ReadOnly))
        problem = file.errorString();
    else if (file.size() > maximumCatalogSize)
        problem = QStringLiteral("too large for a model catalogue");
    else
        catalog = parse(file.readAll(), builtIn, &problem);
    if (catalog)
        return *catalog;
    if (error)
        *error = QStringLiteral("%1: %2").arg(file.fileName(), problem);
    ModelCatalog empty;
    empty.m_builtIn = builtIn;
    return empty;
}

std::optional<ModelCatalog> ModelCatalog::parse(const QByteArray &json, bool builtIn, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    const QJsonValue list = document.object().value(QLatin1String("models"));
    if (parseError.error != QJsonParseError::NoError || !list.isArray()) {
        if (error)
            *error = parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                  : QStringLiteral("no \"models\" list");
        return std::nullopt;
    }
    ModelCatalog catalog;
    catalog.m_builtIn = builtIn;
    for (const auto &value : list.toArray()) {
        std::optional<CatalogModel> model = readEntry(value.toObject(), error);
        if (!model)
            return std::nullopt;
        if (catalog.find(model->name) || catalog.findFile(model->file)) {
            if (error)
                *error = QStringLiteral("%1 is listed twice").arg(entryName(model->name));
            return std::nullopt;
        }
        if (!catalog.allowsUrl(model->url)) {
            if (error)
                *error = QStringLiteral("%1 needs an https address").arg(entryName(model->name));
            return std::nullopt;
        }
        catalog.m_models.append(*model);
    }
    return catalog;
}

QList<CatalogModel> ModelCatalog::speechModels() const
{
    QList<CatalogModel> found;
    for (const CatalogModel &model : m_models) {
        if (model.kind == CatalogModel::Kind::speech)
            found.append(model);
    }
    return found;
}

std::optional<CatalogModel> ModelCatalog::find(const QString &name) const
{
    for (const CatalogModel &model : m_models) {
        if (model.name == name)
            return model;
    }
    return std::nullopt;
}

std::optional<CatalogModel> ModelCatalog::findFile(const QString &fileName) const
{
    for (const CatalogModel &model : m_models) {
        if (model.file == fileName)
            return model;
    }
    return std::nullopt;
}

std::optional<CatalogModel> ModelCatalog::vadModel() const
{
    for (const CatalogModel &model : m_models) {
        if (model.kind == CatalogModel::Kind::vad)
            return model;
    }
    return std::nullopt;
}

bool ModelCatalog::allowsUrl(const QUrl &url, bool builtIn)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    // A mirror is reached over HTTPS too; plain HTTP only ever stays on this machine.
    if (builtIn || url.scheme() != QLatin1String("http"))
        return false;
    return url.host() == QLatin1String("localhost") || QHostAddress(url.host()).isLoopback();
}

QString ModelCatalog::sizeText(qint64 bytes)
{
    // Whole units from ten on, one decimal below: "864 KB", "57 MB", "1.5 GB".
    double value = double(bytes);
    while (value >= 1024)
        value /= 1024;
    // In the digits of the times and percents beside it (DigitScript).
    return DigitScript::latin(
        QLocale().formattedDataSize(bytes, value < 10 ? 1 : 0, QLocale::DataSizeTraditionalFormat));
}
