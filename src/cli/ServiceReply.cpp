/*
 * Turns a finished transcription or a failure into the status, media type and body that the HTTP
 * side sends. Both paths build a QJsonObject and serialise it through one helper, except for plain
 * text and subtitles, whose bodies are the text itself. The verbose form walks the segments for
 * their own entries and, when asked, walks them again to join tokens into words. Nothing is kept
 * between calls apart from the constant list of format names.
 */
#include "ServiceReply.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "export/ExportController.h"
#include "export/SubtitleLines.h"

namespace {

// Segment and token times count hundredths of a second, so a start of 250 is sent as 2.5.
constexpr double secondsPerTick = 0.01;

// Statuses without a case, 400 and 404 among them, are reported as the request's fault. A new
// server-side status such as 502 needs its own case here.
QString errorType(int status)
{
    switch (status) {
    case 401: return QStringLiteral("authentication_error");
    case 429: return QStringLiteral("rate_limit_error");
    case 500:
    case 503: return QStringLiteral("server_error");
    default: return QStringLiteral("invalid_request_error");
    }
}

std::string compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Control tokens ([_BEG_], <|endoftext|>) are not words.
bool isText(const Token &token)
{
    return !token.text.startsWith(QLatin1String("[_")) && !token.text.startsWith(QLatin1String("<|"));
}

// Words as the engine's tokens make them: a token that starts with a space
// starts a word; the word runs from its first token's start to its last one's end.
QJsonArray words(const Transcription &transcription)
{
    QJsonArray list;
    QString word;
    std::int64_t start = 0;
    std::int64_t end = 0;
    // Reads word, start and end by reference, so it has to run before start is moved to the next
    // word. Blank words are dropped, but the buffer is cleared either way.
    const auto flush = [&] {
        if (!word.trimmed().isEmpty())
            list.append(QJsonObject{{QStringLiteral("word"), word.trimmed()},
                                    {QStringLiteral("start"), double(start) * secondsPerTick},
                                    {QStringLiteral("end"), double(end) * secondsPerTick}});
        word.clear();
    };
    for (const Segment &segment : transcription.segments) {
        for (const Token &token : segment.tokens) {
            // Skipped before the times are touched, so a control token cannot stretch the word
            // around it.
            if (!isText(token))
                continue;
            // The isEmpty test lets a segment's first token open a word even without a leading
            // space. Tokens " Hel" (10 to 30), "lo" (30 to 55) and " you" (55 to 80) give "Hello"
            // from 0.1 to 0.55 and "you" from 0.55 to 0.8.
            if (token.text.startsWith(u' ') || word.isEmpty()) {
                flush();
                start = std::max<std::int64_t>(token.data.startTime, 0);
            }
            word += token.text;
            // Start is held at 0 or above and end at start or above, so a word has no negative
            // length even when a token's times are -1.
            end = std::max(token.data.endTime, start);
        }
        // Ends the word with its segment; otherwise a next segment that opens without a space
        // would be glued to it.
        flush();
    }
    return list;
}

QJsonObject verbose(const Transcription &transcription, bool withWords, double durationSeconds)
{
    QJsonArray segments;
    for (const Segment &segment : transcription.segments) {
        QJsonArray tokens;
        for (const Token &token : segment.tokens)
            tokens.append(token.id);
        // The zeros are constants that fill the reply's shape, not measurements. The token ids
        // include the control tokens that words() leaves out.
        segments.append(QJsonObject{{QStringLiteral("id"), qint64(segment.index)},
                                    {QStringLiteral("seek"), 0},
                                    {QStringLiteral("start"), double(segment.startTime) * secondsPerTick},
                                    {QStringLiteral("end"), double(segment.endTime) * secondsPerTick},
                                    {QStringLiteral("text"), segment.text},
                                    {QStringLiteral("tokens"), tokens},
                                    {QStringLiteral("temperature"), 0.0},
                                    {QStringLiteral("avg_logprob"), 0.0},
                                    {QStringLiteral("compression_ratio"), 0.0},
                                    {QStringLiteral("no_speech_prob"), 0.0}});
    }
    // A detected language wins over the one the request set, which may be just "detect".
    const SourceAudio language = transcription.detectedLanguage.value_or(transcription.sourceAudio);
    QJsonObject reply{{QStringLiteral("task"), transcription.task == SpeechTask::translate
                                                   ? QStringLiteral("translate")
                                                   : QStringLiteral("transcribe")},
                      {QStringLiteral("language"), language.displayName().toLower()},
                      {QStringLiteral("duration"), durationSeconds},
                      {QStringLiteral("text"), transcription.text()},
                      {QStringLiteral("segments"), segments}};
    if (withWords)
        reply.insert(QStringLiteral("words"), words(transcription));
    return reply;
}

} // namespace

// transcription() compares against these names. One added here without a branch there would be
// answered as plain json.
const QStringList &ServiceReply::formats()
{
    static const QStringList names{QStringLiteral("json"), QStringLiteral("text"), QStringLiteral("srt"),
                                   QStringLiteral("vtt"), QStringLiteral("verbose_json")};
    return names;
}

ServiceReply ServiceReply::error(int status, const QString &message, const QString &parameter)
{
    const QJsonObject error{{QStringLiteral("message"), message},
                            {QStringLiteral("type"), errorType(status)},
                            {QStringLiteral("param"), parameter.isEmpty() ? QJsonValue() : QJsonValue(parameter)},
                            {QStringLiteral("code"), QJsonValue()}};
    return {status, "application/json", compact(QJsonObject{{QStringLiteral("error"), error}})};
}

// The words flag matters for verbose_json alone, and a format that matches no branch falls through
// to the short json reply.
ServiceReply ServiceReply::transcription(const Transcription &transcription, const QString &format, bool words,
                                         double durationSeconds)
{
    const ExportController exporter;
    if (format == QLatin1String("text"))
        return {200, "text/plain; charset=utf-8", transcription.text().toStdString() + '\n'};
    if (format == QLatin1String("srt") || format == QLatin1String("vtt")) {
        // Just the subtitle formats work on split cues; text and JSON use the segments as they
        // stand.
        const Transcription cues = SubtitleLines::split(transcription, 0);
        const std::optional<QString> text =
            format == QLatin1String("srt") ? exporter.srtText(cues) : exporter.vttText(cues);
        // The exporter returns nothing when it cannot encode the text, which becomes a 500 reply
        // instead of an empty subtitle file.
        if (!text)
            return error(500, QStringLiteral("the transcription cannot be encoded as %1").arg(format));
        return {200, format == QLatin1String("srt") ? "application/x-subrip; charset=utf-8" : "text/vtt; charset=utf-8",
                text->toStdString()};
    }
    if (format == QLatin1String("verbose_json"))
        return {200, "application/json", compact(verbose(transcription, words, durationSeconds))};
    return {200, "application/json", compact(QJsonObject{{QStringLiteral("text"), transcription.text()}})};
}
