#include "ExportController.h"

#include <QBuffer>

#include <algorithm>

#include "PdfDocument.h"
#include "TimeText.h"
#include "model/Log.h"

namespace {

// A hand-written transcription may hold times before the start of the
// recording; every export shows them as the start.
std::int64_t exportedTicks(std::int64_t ticks)
{
    return std::max<std::int64_t>(ticks, 0);
}

QString escapeHtml(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

// The name before the text, in a span a style sheet can reach.
QString htmlSpeaker(const std::optional<QString> &speaker)
{
    return speaker ? QLatin1String("<span class=\"speaker\">") + escapeHtml(*speaker) + QLatin1String(":</span> ")
                   : QString();
}

bool hasSpeakers(const Transcription &transcription)
{
    return std::any_of(transcription.segments.begin(), transcription.segments.end(),
                       [](const Segment &segment) { return segment.speaker.has_value(); });
}

// "Speaker 1: " before the text of a known speaker.
QString withSpeaker(const std::optional<QString> &speaker, const QString &text)
{
    return speaker ? *speaker + QLatin1String(": ") + text : text;
}

// Running text, or one paragraph per segment; with speakers, a change of
// speaker (to none, too) starts a paragraph, and the first paragraph of a
// known speaker names them.
QString speakerText(const Transcription &transcription, TextFormat format)
{
    QStringList paragraphs;
    QStringList running;
    std::optional<QString> current;
    bool named = false;
    const auto endParagraph = [&] {
        if (running.isEmpty())
            return;
        const QString text = running.join(QLatin1Char(' '));
        paragraphs.append(named ? text : withSpeaker(current, text));
        named = true;
        running.clear();
    };
    for (const Segment &segment : transcription.segments) {
        QString trimmed = trimmedText(segment.text);
        if (trimmed.isEmpty())
            continue;
        if (segment.speaker != current) {
            endParagraph();
            current = segment.speaker;
            named = false;
        } else if (format == TextFormat::paragraph) {
            endParagraph();
        }
        running.append(std::move(trimmed));
    }
    endParagraph();
    return paragraphs.join(QLatin1String("\n\n"));
}

} // namespace

QString ExportController::plainText(const Transcription &transcription, TextFormat format) const
{
    if (hasSpeakers(transcription))
        return speakerText(transcription, format);
    if (format == TextFormat::transcript)
        return trimmedText(transcription.text());
    QStringList paragraphs;
    for (const Segment &segment : transcription.segments) {
        QString trimmed = trimmedText(segment.text);
        if (!trimmed.isEmpty())
            paragraphs.append(std::move(trimmed));
    }
    return paragraphs.join(QLatin1String("\n\n"));
}

QList<SubtitleCue> ExportController::subtitleCues(const Transcription &transcription) const
{
    QList<SubtitleCue> cues;
    cues.reserve(transcription.segments.size());
    int position = 1;
    for (const Segment &segment : transcription.segments) {
        cues.append(SubtitleCue{
            QString::number(segment.index), position++, ClockTime::fromTicks(exportedTicks(segment.startTime)),
            ClockTime::fromTicks(exportedTicks(segment.endTime)), trimmedText(segment.text), segment.speaker});
    }
    return cues;
}

std::optional<QString> ExportController::srtText(const Transcription &transcription) const
{
    return SubtitleEncoder::srt(subtitleCues(transcription));
}

std::optional<QString> ExportController::vttText(const Transcription &transcription) const
{
    return SubtitleEncoder::vtt(subtitleCues(transcription));
}

std::optional<QString> ExportController::sbvText(const Transcription &transcription) const
{
    auto result = SubtitleEncoder::sbv(subtitleCues(transcription));
    if (auto *error = std::get_if<SubtitleEncodingError>(&result)) {
        qCCritical(lcMain, "Could not encode SBV: %s", qUtf8Printable(Log::privateValue(error->description)));
        return std::nullopt;
    }
    return std::get<QString>(std::move(result));
}

std::optional<QString> ExportController::csvText(const Transcription &transcription) const
{
    return SubtitleEncoder::csv(subtitleCues(transcription));
}

QString ExportController::htmlText(const Transcription &transcription) const
{
    const QString title = escapeHtml(transcription.fileName);
    QStringList lines;
    lines.reserve(transcription.segments.size());
    for (const Segment &segment : transcription.segments) {
        lines.append(QLatin1String("    <p class=\"segment\"><time>") + timestampText(exportedTicks(segment.startTime))
                     + QLatin1String("</time> ") + htmlSpeaker(segment.speaker) + escapeHtml(trimmedText(segment.text))
                     + QLatin1String("</p>"));
    }
    return QLatin1String("<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>")
           + title
           + QLatin1String("</title>\n<style>\n"
                           "body { font: 16px/1.6 -apple-system, system-ui, sans-serif; max-width: 44rem; "
                           "margin: 2rem auto; padding: 0 1rem; }\n"
                           "h1 { font-size: 1.3rem; }\n"
                           ".segment time { color: #888; font-size: 0.8em; font-variant-numeric: tabular-nums; "
                           "margin-right: 0.5em; }\n"
                           "</style>\n</head>\n<body>\n<h1>")
           + title + QLatin1String("</h1>\n") + lines.join(QLatin1Char('\n')) + QLatin1String("\n</body>\n</html>");
}

std::optional<QByteArray> ExportController::pdfData(const Transcription &transcription, const QString &title) const
{
    QList<PdfParagraph> paragraphs;
    paragraphs.reserve(transcription.segments.size());
    for (const Segment &segment : transcription.segments)
        paragraphs.append(
            {timestampText(exportedTicks(segment.startTime)), withSpeaker(segment.speaker, trimmedText(segment.text))});
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (const auto error = PdfDocument::write(title, paragraphs, &buffer)) {
        qCCritical(lcMain, "Could not generate PDF: %s", qUtf8Printable(Log::privateValue(error->description)));
        return std::nullopt;
    }
    return data;
}
