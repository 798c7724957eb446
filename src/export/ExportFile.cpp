#include "ExportFile.h"

#include <QCoreApplication>

#include "model/FileWriter.h"
#include "model/TemporaryFolder.h"

#include <type_traits>

namespace {

bool isSingleFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QChar(0));
}

QString folderOrPrivate(const QString &directory)
{
    return directory.isEmpty() ? TemporaryFolder::path() : directory;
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
            using File = std::decay_t<decltype(file)>;
            if constexpr (std::is_same_v<File, PDFFile> || std::is_same_v<File, JSONFile>)
                return file.data;
            else
                return file.content.toUtf8();
        },
        item);
}

std::optional<QString> location(const Item &item, const QString &directory)
{
    const QString name = fileName(item);
    const QString folder = folderOrPrivate(directory);
    if (!isSingleFileName(name) || folder.isEmpty())
        return std::nullopt;
    return QDir(folder).filePath(name + QLatin1Char('.') + fileExtension(item));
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
    const QString folder = folderOrPrivate(directory);
    const QString name = baseName + QLatin1Char('.') + extension;
    if (folder.isEmpty()) {
        return ExportFileError{FileWriter::failureText(
            name, QCoreApplication::translate("ExportFile", "the temporary folder cannot be made"))};
    }
    const QString path = QDir(folder).filePath(name);
    const auto access = directory.isEmpty() ? FileWriter::Access::private_ : FileWriter::Access::shared;
    if (const std::optional<QString> error = FileWriter::write(path, content, access))
        return ExportFileError{*error};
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
