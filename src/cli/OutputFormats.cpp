#include "OutputFormats.h"

#include <QCoreApplication>
#include <QDir>

#include <variant>

#include "export/ExportController.h"
#include "export/ExportFile.h"
#include "model/TranscriptionJson.h"

const QStringList &OutputFormats::known()
{
    static const QStringList names{QStringLiteral("txt"),  QStringLiteral("paragraph"), QStringLiteral("srt"),
                                   QStringLiteral("vtt"),  QStringLiteral("sbv"),       QStringLiteral("csv"),
                                   QStringLiteral("html"), QStringLiteral("pdf"),       QStringLiteral("json")};
    return names;
}

std::optional<OutputFormats> OutputFormats::parse(const QString &list, QString *error)
{
    OutputFormats formats;
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        if (!known().contains(name)) {
            *error = QCoreApplication::translate("OutputFormats", "unknown format \"%1\" (known: %2)")
                         .arg(part.trimmed(), known().join(QLatin1String(", ")));
            return std::nullopt;
        }
        if (!formats.m_names.contains(name))
            formats.m_names.append(name);
    }
    if (formats.m_names.isEmpty()) {
        *error = QCoreApplication::translate("OutputFormats", "no format given");
        return std::nullopt;
    }
    return formats;
}

QString OutputFormats::fileName(const QString &format, const QString &baseName)
{
    if (format == QLatin1String("paragraph"))
        return baseName + QLatin1String(".paragraph.txt");
    return baseName + u'.' + format;
}

QStringList OutputFormats::write(const Transcription &transcription, const QString &baseName,
                                 const QString &directory) const
{
    const ExportController exporter;
    QStringList errors;
    auto report = [&errors](const std::variant<QString, ExportFileError> &result) {
        if (const auto *error = std::get_if<ExportFileError>(&result))
            errors.append(error->description);
    };
    for (const QString &format : m_names) {
        if (format == QLatin1String("txt")) {
            report(ExportFile::writeBytes(baseName, QStringLiteral("txt"),
                                          exporter.plainText(transcription, TextFormat::transcript).toUtf8(), directory));
        } else if (format == QLatin1String("paragraph")) {
            report(ExportFile::writeBytes(baseName, QStringLiteral("paragraph.txt"),
                                          exporter.plainText(transcription, TextFormat::paragraph).toUtf8(), directory));
        } else if (format == QLatin1String("json")) {
            report(ExportFile::writeBytes(baseName, QStringLiteral("json"), TranscriptionJson::encode(transcription),
                                          directory));
        } else if (format == QLatin1String("srt")) {
            report(ExportFile::write(SRT{baseName, exporter.srtText(transcription).value_or(QString())}, directory));
        } else if (format == QLatin1String("vtt")) {
            report(ExportFile::write(VTT{baseName, exporter.vttText(transcription).value_or(QString())}, directory));
        } else if (format == QLatin1String("sbv")) {
            report(ExportFile::write(SBVFile{baseName, exporter.sbvText(transcription).value_or(QString())}, directory));
        } else if (format == QLatin1String("csv")) {
            report(ExportFile::write(CSV{baseName, exporter.csvText(transcription).value_or(QString())}, directory));
        } else if (format == QLatin1String("html")) {
            report(ExportFile::write(HTMLFile{baseName, exporter.htmlText(transcription)}, directory));
        } else if (format == QLatin1String("pdf")) {
            report(ExportFile::write(PDFFile{baseName, exporter.pdfData(transcription, baseName).value_or(QByteArray())},
                                     directory));
        }
    }
    return errors;
}
