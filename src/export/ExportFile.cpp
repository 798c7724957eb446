#include "ExportFile.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <type_traits>

namespace {

bool isSingleFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

} // namespace

namespace ExportFile {

QString fileName(const Item &item)
{
    return std::visit([](const auto &file) { return file.fileName; }, item);
}

QString fileExtension(const Item &item)
{
    return std::visit([](const auto &file) { return file.fileExtension(); }, item);
}

QString mimeType(const Item &item)
{
    return std::visit([](const auto &file) { return file.mimeType(); }, item);
}

QByteArray bytes(const Item &item)
{
    return std::visit(
        [](const auto &file) -> QByteArray {
            if constexpr (std::is_same_v<std::decay_t<decltype(file)>, PDFFile>)
                return file.data;
            else
                return file.content.toUtf8();
        },
        item);
}

std::optional<QString> location(const Item &item, const QString &directory)
{
    const QString name = fileName(item);
    if (!isSingleFileName(name))
        return std::nullopt;
    return QDir(directory).filePath(name + QLatin1Char('.') + fileExtension(item));
}

std::variant<QString, ExportFileError> writeBytes(const QString &baseName, const QString &extension,
                                                  const QByteArray &content, const QString &directory)
{
    if (!isSingleFileName(baseName)) {
        QString shown = baseName;
        shown.replace(QChar(0), QChar::ReplacementCharacter);
        return ExportFileError{
            QCoreApplication::translate("ExportFile", "“%1” cannot be used as a file name.").arg(shown)};
    }
    const QString path = QDir(directory).filePath(baseName + QLatin1Char('.') + extension);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        return ExportFileError{
            QCoreApplication::translate("ExportFile", "Could not write “%1”: %2").arg(path, file.errorString())};
    }
    return path;
}

std::variant<QString, ExportFileError> write(const Item &item, const QString &directory)
{
    return writeBytes(fileName(item), fileExtension(item), bytes(item), directory);
}

QList<Item> all(const Transcription &transcription, const QString &baseName, const ExportController &controller)
{
    return {
        SRT{baseName, controller.srtText(transcription).value_or(QString())},
        VTT{baseName, controller.vttText(transcription).value_or(QString())},
        SBVFile{baseName, controller.sbvText(transcription).value_or(QString())},
        CSV{baseName, controller.csvText(transcription).value_or(QString())},
        HTMLFile{baseName, controller.htmlText(transcription)},
        PDFFile{baseName, controller.pdfData(transcription, baseName).value_or(QByteArray())},
    };
}

} // namespace ExportFile
