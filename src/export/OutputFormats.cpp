/*
 * Checks a comma-separated list of format names and turns a transcription into the bytes of each,
 * to be written as files or handed back. parse() fills the name list, and the order it keeps there
 * drives paths(), write() and firstFormatBytes(). The last two go through encode(), which picks
 * the exporter for one name and returns either bytes or a translated reason. Line length and JSON
 * layout are settings of the object, so they must be set before either is called.
 */
#include "OutputFormats.h"

#include <QCoreApplication>
#include <QDir>

#include <variant>

#include "ExportController.h"
#include "SubtitleEncoder.h"
#include "SubtitleLines.h"
#include "model/FileWriter.h"
#include "model/TranscriptionJson.h"

namespace {

// Text files end with a line break, as every text tool expects of them.
QByteArray textFile(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Empty text stays at zero bytes instead of becoming a lone line break; "a" becomes "a\n" and
    // "a\n" is left as it is.
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    return bytes;
}

} // namespace

const QStringList &OutputFormats::known()
{
    // Lower case, because parse() lowers a name before looking it up. A name added here also needs
    // a branch in encode(), or it passes parse() and ends in "unknown format".
    static const QStringList names{QStringLiteral("txt"),  QStringLiteral("paragraph"), QStringLiteral("srt"),
                                   QStringLiteral("vtt"),  QStringLiteral("sbv"),       QStringLiteral("csv"),
                                   QStringLiteral("html"), QStringLiteral("pdf"),       QStringLiteral("json")};
    return names;
}

std::optional<OutputFormats> OutputFormats::parse(const QString &list, QString *error)
{
    OutputFormats formats;
    // "txt,,srt" passes because empty parts are dropped before the loop, while "txt, ,srt" fails:
    // the blank part is trimmed to an empty name, which is not known. `error` is written without a
    // null check, so callers must pass a string.
    for (const QString &part : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString name = part.trimmed().toLower();
        if (!known().contains(name)) {
            *error = QCoreApplication::translate("OutputFormats", "unknown format \"%1\" (known: %2)")
                         .arg(part.trimmed(), known().join(QLatin1String(", ")));
            return std::nullopt;
        }
        // Keeps the first mention: "srt,TXT,srt" gives srt, txt. The order matters to
        // firstFormatBytes().
        if (!formats.m_names.contains(name))
            formats.m_names.append(name);
    }
    // Reached for an empty list and for one of commas alone.
    if (formats.m_names.isEmpty()) {
        *error = QCoreApplication::translate("OutputFormats", "no format given");
        return std::nullopt;
    }
    return formats;
}

QString OutputFormats::fileName(const QString &format, const QString &baseName)
{
    // Both text forms end in .txt; the longer suffix keeps talk.txt and talk.paragraph.txt apart
    // when both are asked for. For the rest, the format's name is the extension.
    if (format == QLatin1String("paragraph"))
        return baseName + QLatin1String(".paragraph.txt");
    return baseName + u'.' + format;
}

namespace {

// The bytes of one format, or why the transcription cannot be written in it.
std::variant<QByteArray, QString> encode(const QString &format, const Transcription &transcription,
                                         const QString &baseName, int maxLineLength, TranscriptionJson::Layout layout)
{
    const ExportController exporter;
    auto text = [](const std::optional<QString> &content) -> std::variant<QByteArray, QString> {
        if (!content)
            return QCoreApplication::translate("OutputFormats", "the transcription cannot be encoded in this format");
        return content->toUtf8();
    };
    // Only the subtitles are cut into lines; everything else keeps its segments.
    const auto subtitles = [&] { return SubtitleLines::split(transcription, maxLineLength); };
    if (format == QLatin1String("txt"))
        return textFile(exporter.plainText(transcription, TextFormat::transcript));
    if (format == QLatin1String("paragraph"))
        return textFile(exporter.plainText(transcription, TextFormat::paragraph));
    if (format == QLatin1String("json"))
        return TranscriptionJson::encode(transcription, layout);
    // The split happens inside the branch, so formats that keep their segments don't pay for it;
    // asking for srt and vtt together runs it twice.
    if (format == QLatin1String("srt"))
        return text(exporter.srtText(subtitles()));
    if (format == QLatin1String("vtt"))
        return text(exporter.vttText(subtitles()));
    if (format == QLatin1String("sbv")) {
        // An SBV cue without text cannot be read back: nothing is written
        // rather than an empty file over a good one.
        auto sbv = SubtitleEncoder::sbv(exporter.subtitleCues(subtitles()));
        if (const auto *error = std::get_if<SubtitleEncodingError>(&sbv))
            return error->description;
        return std::get<QString>(sbv).toUtf8();
    }
    if (format == QLatin1String("csv"))
        return text(exporter.csvText(transcription));
    if (format == QLatin1String("html"))
        return textFile(exporter.htmlText(transcription));
    if (format == QLatin1String("pdf")) {
        // The base name is used by this branch alone; the other formats ignore it.
        if (auto pdf = exporter.pdfData(transcription, baseName))
            return *pdf;
        return QCoreApplication::translate("OutputFormats", "the PDF could not be made");
    }
    // An empty name also lands here, as when firstFormatBytes() is called on an object without
    // formats.
    return QCoreApplication::translate("OutputFormats", "unknown format");
}

} // namespace

bool OutputFormats::readsTokens() const
{
    if (m_names.contains(QLatin1String("json")))
        return true;
    // With srt alone, a length of 0 gives false and 42 gives true: uncut segments need no word
    // times.
    return m_maxLineLength > 0
           && (m_names.contains(QLatin1String("srt")) || m_names.contains(QLatin1String("vtt"))
               || m_names.contains(QLatin1String("sbv")));
}

QStringList OutputFormats::paths(const QString &baseName, const QString &directory) const
{
    QStringList result;
    for (const QString &format : m_names)
        result.append(QDir(directory).filePath(fileName(format, baseName)));
    return result;
}

QStringList OutputFormats::write(const Transcription &transcription, const QString &baseName,
                                 const QString &directory) const
{
    QStringList errors;
    const auto jsonLayout = m_indentedJson ? TranscriptionJson::Layout::indented : TranscriptionJson::Layout::compact;
    for (const QString &format : m_names) {
        // Must stay the same expression as in paths(), whose result OutputPlan compares with the
        // inputs before anything is written.
        const QString path = QDir(directory).filePath(fileName(format, baseName));
        const std::variant<QByteArray, QString> content =
            encode(format, transcription, baseName, m_maxLineLength, jsonLayout);
        // One format's failure doesn't stop the others. An encoding failure skips the write, so a
        // file already at the path is left alone.
        if (const auto *reason = std::get_if<QString>(&content)) {
            errors.append(FileWriter::failureText(path, *reason));
            continue;
        }
        if (const std::optional<QString> error = FileWriter::write(path, std::get<QByteArray>(content)))
            errors.append(*error);
    }
    return errors;
}

std::variant<QByteArray, QString> OutputFormats::firstFormatBytes(const Transcription &transcription,
                                                                  const QString &baseName) const
{
    // value(0) yields an empty string for an empty list, where first() would be invalid.
    return encode(m_names.value(0), transcription, baseName, m_maxLineLength,
                  m_indentedJson ? TranscriptionJson::Layout::indented : TranscriptionJson::Layout::compact);
}
