#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <random>

#include <sys/resource.h>

#include "cli/ExportCommand.h"
#include "export/OutputFormats.h"
#include "model/FileWriter.h"
#include "model/TranscriptionJson.h"

// `parlune-cli export` of a saved transcription, one format per process so
// that each has its own peak memory, as the tool does it now ("after": the
// json read as it comes, tokens only for the formats that show them, compact
// json out) and as it did before ("before": the file read whole, then
// parsed whole into a QJsonDocument, every token decoded, the json written
// indented by Qt with every float widened to a double).
//
//   parlune-bench-json-export make SEGMENTS DIR    DIR/before-N.json, DIR/after-N.json
//   parlune-bench-json-export before|after FORMAT FILE OUTDIR
//                                                  prints "SECONDS PEAK_KB"
namespace {

// A long transcription with sentences of ordinary length and a token per
// word, as the engine leaves them with token timestamps.
Transcription makeTranscription(int segments)
{
    static const char *const words[] = {"the",    "meeting", "started", "with",   "a",       "short",
                                        "review", "of",      "last",    "week's", "numbers", "and",
                                        "then",   "moved",   "on",      "to",     "plans"};
    std::mt19937 random(36);
    std::uniform_real_distribution<float> probability(0.05f, 1.0f);
    Transcription transcription;
    transcription.id = QUuid::createUuid();
    transcription.fileName = QStringLiteral("Long meeting.m4a");
    transcription.sourceAudio = SourceAudio{0, QStringLiteral("en"), QStringLiteral("English")};
    transcription.processor = QStringLiteral("CPU");
    for (int i = 0; i < segments; ++i) {
        Segment segment;
        segment.index = i;
        segment.id = i;
        segment.startTime = std::int64_t(i) * 350;
        segment.endTime = segment.startTime + 320;
        for (int w = 0; w < 14; ++w) {
            const QString word = QString::fromLatin1(words[(i * 7 + w * 3) % 17]);
            segment.text += u' ' + word;
            Token token;
            token.id = 1000 + w;
            token.index = w;
            token.text = u' ' + word;
            TokenData &d = token.data;
            d.id = d.tid = token.id;
            d.probability = probability(random);
            d.logProbability = std::log(d.probability);
            d.timestampProbability = probability(random);
            d.sumTimestampProbabilities = probability(random);
            d.startTime = segment.startTime + w * 20;
            d.endTime = d.startTime + 20;
            d.voiceLength = 0.2f;
            segment.tokens.append(token);
        }
        segment.text += u'.';
        transcription.segments.append(std::move(segment));
    }
    return transcription;
}

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

// The json as every version before the compact one wrote it.
QByteArray encodeAsBefore(const Transcription &t)
{
    const auto language = [](const SourceAudio &l) {
        return QJsonObject{{"id", l.id}, {"code", l.code}, {"name", l.name}};
    };
    QJsonArray segments;
    for (const Segment &s : t.segments) {
        QJsonArray tokens;
        for (const Token &k : s.tokens) {
            const TokenData &d = k.data;
            const QJsonObject data{{"id", qint64(d.id)},
                                   {"tid", qint64(d.tid)},
                                   {"probability", double(d.probability)},
                                   {"logProbability", double(d.logProbability)},
                                   {"timestampProbability", double(d.timestampProbability)},
                                   {"sumTimestampProbabilities", double(d.sumTimestampProbabilities)},
                                   {"startTime", qint64(d.startTime)},
                                   {"endTime", qint64(d.endTime)},
                                   {"voiceLength", double(d.voiceLength)}};
            tokens.append(QJsonObject{
                {"id", k.id}, {"index", k.index}, {"text", k.text}, {"data", data}, {"speaker", orNull(k.speaker)}});
        }
        segments.append(QJsonObject{{"id", qint64(s.id)},
                                    {"index", qint64(s.index)},
                                    {"startTime", qint64(s.startTime)},
                                    {"endTime", qint64(s.endTime)},
                                    {"text", s.text},
                                    {"tokens", tokens},
                                    {"speaker", orNull(s.speaker)}});
    }
    QJsonObject root{{"id", t.id.toString(QUuid::WithoutBraces)},
                     {"fileName", t.fileName},
                     {"sourceAudio", language(t.sourceAudio)},
                     {"segments", segments},
                     {"shortfall", QJsonValue(QJsonValue::Null)}};
    if (t.processor)
        root.insert("processor", *t.processor);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

std::optional<Transcription> readAsBefore(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return TranscriptionJson::decode(file.readAll());
}

int make(int segments, const QString &folder)
{
    const Transcription transcription = makeTranscription(segments);
    const QDir dir(folder);
    const auto write = [&](const char *side, const QByteArray &bytes) {
        const QString path = dir.filePath(QStringLiteral("%1-%2.json").arg(QLatin1String(side)).arg(segments));
        if (const auto error = FileWriter::write(path, bytes)) {
            std::fprintf(stderr, "%s\n", qPrintable(*error));
            return false;
        }
        std::printf("%s %lld\n", qPrintable(path), static_cast<long long>(bytes.size()));
        return true;
    };
    return write("before", encodeAsBefore(transcription)) && write("after", TranscriptionJson::encode(transcription))
               ? 0
               : 1;
}

int exportOnce(bool before, const QString &format, const QString &file, const QString &folder)
{
    QString error;
    auto formats = OutputFormats::parse(format, &error);
    if (!formats)
        return 2;
    QElapsedTimer clock;
    clock.start();
    const QString base = QStringLiteral("Long meeting");
    QStringList errors;
    if (before) {
        const std::optional<Transcription> transcription = readAsBefore(file);
        if (!transcription)
            return 1;
        if (format == QLatin1String("json")) {
            if (const auto failed = FileWriter::write(QDir(folder).filePath(base + QLatin1String(".json")),
                                                      encodeAsBefore(*transcription)))
                errors.append(*failed);
        } else {
            errors = formats->write(*transcription, base, folder);
        }
    } else {
        const auto tokens =
            formats->readsTokens() ? TranscriptionJsonReader::Tokens::keep : TranscriptionJsonReader::Tokens::skip;
        const std::optional<Transcription> transcription =
            ExportCommand::readTranscription(file.toUtf8(), tokens, &error);
        if (!transcription) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        errors = formats->write(*transcription, base, folder);
    }
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (!errors.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(errors.join(u'\n')));
        return 1;
    }
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.4f %ld\n", seconds, usage.ru_maxrss);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() == 4 && arguments[1] == QLatin1String("make"))
        return make(arguments[2].toInt(), arguments[3]);
    if (arguments.size() == 5 && (arguments[1] == QLatin1String("before") || arguments[1] == QLatin1String("after")))
        return exportOnce(arguments[1] == QLatin1String("before"), arguments[2], arguments[3], arguments[4]);
    std::fprintf(stderr, "usage: %s make SEGMENTS DIR | before|after FORMAT FILE OUTDIR\n", argv[0]);
    return 2;
}
