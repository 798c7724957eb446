#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "model/TranscriptionJson.h"

namespace {

Transcription sample()
{
    Token token;
    token.id = 50364;
    token.index = 1;
    token.text = QStringLiteral(" Grü\u00df");
    token.data = TokenData{50364, 50365, 0.123456789f, -2.5f, 0.01f, 0.02f, -1, 1234567, 0.75f};
    Segment segment;
    segment.index = 4;
    segment.startTime = 36000000;
    segment.endTime = 36012345;
    segment.text = QStringLiteral(" \"Quoted\"\nline");
    segment.tokens = {token};
    segment.id = 9;
    Segment speaking = segment;
    speaking.index = 5;
    speaking.id = 2;
    speaking.speaker = QStringLiteral("A");
    speaking.tokens[0].speaker = QStringLiteral("B");
    return Transcription{QUuid::createUuid(), QStringLiteral("Q&A <final>.mp3"),
                         {segment, speaking}, SourceAudio{2, QStringLiteral("de"), QStringLiteral("German")},
                         std::nullopt,        std::nullopt};
}

// The document as Qt's own writer lays it out, each float handed over as the
// double of its shortest decimal: what the writer must match byte for byte.
double shortest(float value)
{
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    double widened = 0;
    std::from_chars(digits, end, widened);
    return widened;
}

QJsonValue orNull(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QJsonObject qtLanguage(const SourceAudio &l)
{
    return {{"id", l.id}, {"code", l.code}, {"name", l.name}};
}

QJsonDocument qtDocument(const Transcription &t)
{
    QJsonArray segments;
    for (const Segment &s : t.segments) {
        QJsonArray tokens;
        for (const Token &k : s.tokens) {
            const TokenData &d = k.data;
            const QJsonObject data{{"id", qint64(d.id)},
                                   {"tid", qint64(d.tid)},
                                   {"probability", shortest(d.probability)},
                                   {"logProbability", shortest(d.logProbability)},
                                   {"timestampProbability", shortest(d.timestampProbability)},
                                   {"sumTimestampProbabilities", shortest(d.sumTimestampProbabilities)},
                                   {"startTime", qint64(d.startTime)},
                                   {"endTime", qint64(d.endTime)},
                                   {"voiceLength", shortest(d.voiceLength)}};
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
                     {"sourceAudio", qtLanguage(t.sourceAudio)},
                     {"segments", segments},
                     {"shortfall", t.shortfall ? QJsonValue(QJsonObject{{"readSeconds", t.shortfall->readSeconds},
                                                                        {"totalSeconds", t.shortfall->totalSeconds}})
                                               : QJsonValue(QJsonValue::Null)}};
    if (t.detectedLanguage)
        root.insert("detectedLanguage", qtLanguage(*t.detectedLanguage));
    if (t.task != SpeechTask::transcribe)
        root.insert("task", rawValue(t.task));
    if (t.processor)
        root.insert("processor", *t.processor);
    if (t.failedProcessor)
        root.insert("failedProcessor", *t.failedProcessor);
    return QJsonDocument(root);
}

// Everything a transcription can hold, strings Qt escapes included.
Transcription everything()
{
    Transcription t = sample();
    t.segments[0].text = QStringLiteral("\u00e9 \"q\" \\ / \b\f\n\r\t \x01\x1f\x7f \u2028 \U0001F600 ") + QChar(0xdc00)
                         + QChar(0xd800) + QStringLiteral("x");
    t.segments[1].tokens[0].data.probability = 0.9f;
    t.segments[1].tokens[0].data.voiceLength = 1e-5f;
    t.shortfall = AudioShortfall{2462.4, 10799.9};
    t.detectedLanguage = SourceAudio{0, QStringLiteral("en"), QStringLiteral("English")};
    t.task = SpeechTask::translate;
    t.processor = QStringLiteral("CPU");
    t.failedProcessor = QStringLiteral("Vulkan0 (Radeon RX 6600)");
    return t;
}

} // namespace

TEST(TranscriptionJsonTest, writtenCompactOrIndentedAsQtLaysDocumentsOut)
{
    for (const Transcription &t : {sample(), everything()}) {
        const QJsonDocument reference = qtDocument(t);
        EXPECT_EQ(TranscriptionJson::encode(t), reference.toJson(QJsonDocument::Compact) + '\n');
        EXPECT_EQ(TranscriptionJson::encode(t, TranscriptionJson::Layout::indented),
                  reference.toJson(QJsonDocument::Indented));
    }
    const QByteArray compact = TranscriptionJson::encode(everything());
    EXPECT_EQ(compact.count('\n'), 1) << "one line, ending the file";
    EXPECT_FALSE(compact.contains(": "));
}

TEST(TranscriptionJsonTest, floatsAreWrittenAsTheShortestDecimalThatReadsBackAsThem)
{
    const QByteArray json = TranscriptionJson::encode(everything());
    EXPECT_TRUE(json.contains(R"("probability":0.9,)")) << json.constData();
    EXPECT_FALSE(json.contains("0.8999999761581421"));
    EXPECT_TRUE(json.contains(R"("voiceLength":1e-05})"));
    EXPECT_TRUE(json.contains(R"("readSeconds":2462.4,"totalSeconds":10799.9})"));

    // Every kind of float, read back by the whole-document reader (the one
    // every earlier version had) as the same float.
    std::mt19937 random(36);
    std::vector<float> values{0.0f,
                              -0.0f,
                              0.9f,
                              1e-5f,
                              0.0001f,
                              1200000.0f,
                              16777217.0f,
                              std::numeric_limits<float>::max(),
                              std::numeric_limits<float>::lowest(),
                              std::numeric_limits<float>::min(),
                              std::numeric_limits<float>::denorm_min(),
                              -std::numeric_limits<float>::denorm_min()};
    while (values.size() < 20000) {
        const float value = std::bit_cast<float>(std::uint32_t(random()));
        if (std::isfinite(value))
            values.push_back(value);
    }
    Transcription t = sample();
    Segment segment = t.segments[0];
    t.segments.clear();
    for (size_t i = 0; i < values.size(); i += 4) {
        TokenData &d = segment.tokens[0].data;
        d.probability = values[i];
        d.logProbability = values[(i + 1) % values.size()];
        d.timestampProbability = values[(i + 2) % values.size()];
        d.voiceLength = values[(i + 3) % values.size()];
        segment.index = qsizetype(t.segments.size());
        segment.id = segment.index;
        t.segments.append(segment);
    }
    const QByteArray written = TranscriptionJson::encode(t);
    const auto read = TranscriptionJson::decode(written);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->segments.size(), t.segments.size());
    for (qsizetype i = 0; i < t.segments.size(); ++i) {
        const TokenData &want = t.segments[i].tokens[0].data;
        const TokenData &got = read->segments[i].tokens[0].data;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.probability), std::bit_cast<std::uint32_t>(want.probability)) << i;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(got.voiceLength), std::bit_cast<std::uint32_t>(want.voiceLength)) << i;
        ASSERT_EQ(got, want) << i;
    }
    // And written again, the same bytes: nothing drifts from one round to the next.
    EXPECT_EQ(TranscriptionJson::encode(*read), written);
}

TEST(TranscriptionJsonTest, compactAndIndentedRoundTripByteForByte)
{
    const Transcription t = everything();
    for (const auto layout : {TranscriptionJson::Layout::compact, TranscriptionJson::Layout::indented}) {
        const QByteArray first = TranscriptionJson::encode(t, layout);
        EXPECT_EQ(TranscriptionJson::encode(t, layout), first) << "stable from run to run";
        const auto read = TranscriptionJson::decode(first);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, t);
        EXPECT_EQ(TranscriptionJson::encode(*read, layout), first);
    }
}

TEST(TranscriptionJsonTest, writingThenReadingGivesAnEqualRecord)
{
    const Transcription original = sample();
    QString error;
    const auto decoded = TranscriptionJson::decode(TranscriptionJson::encode(original), &error);
    ASSERT_TRUE(decoded.has_value()) << qPrintable(error);
    EXPECT_EQ(*decoded, original);

    const Transcription empty{QUuid::createUuid(),       QString(),    {},
                              SourceAudio::autoDetect(), std::nullopt, std::nullopt};
    EXPECT_EQ(TranscriptionJson::decode(TranscriptionJson::encode(empty)), empty);

    // A recording that ended early says how much of it was read.
    Transcription partial = original;
    partial.shortfall = AudioShortfall{2461.25, 10799.5};
    const auto partialDecoded = TranscriptionJson::decode(TranscriptionJson::encode(partial), &error);
    ASSERT_TRUE(partialDecoded.has_value()) << qPrintable(error);
    EXPECT_EQ(*partialDecoded, partial);
    EXPECT_NE(*partialDecoded, original);
}

TEST(TranscriptionJsonTest, keysAreTheRecordFields)
{
    const QJsonObject root = QJsonDocument::fromJson(TranscriptionJson::encode(sample())).object();
    EXPECT_EQ(root.keys(), (QStringList{"fileName", "id", "segments", "shortfall", "sourceAudio"}));
    EXPECT_TRUE(root[QStringLiteral("shortfall")].isNull()) << "read whole";
    Transcription partial = sample();
    partial.shortfall = AudioShortfall{30, 100};
    const QJsonObject shortfall =
        QJsonDocument::fromJson(TranscriptionJson::encode(partial)).object()[QStringLiteral("shortfall")].toObject();
    EXPECT_EQ(shortfall.keys(), (QStringList{"readSeconds", "totalSeconds"}));
    const QJsonObject segment = root[QStringLiteral("segments")][0].toObject();
    EXPECT_EQ(segment.keys(), (QStringList{"endTime", "id", "index", "speaker", "startTime", "text", "tokens"}));
    const QJsonObject token = segment[QStringLiteral("tokens")][0].toObject();
    EXPECT_EQ(token.keys(), (QStringList{"data", "id", "index", "speaker", "text"}));
    EXPECT_EQ(token[QStringLiteral("data")].toObject().keys(),
              (QStringList{"endTime", "id", "logProbability", "probability", "startTime", "sumTimestampProbabilities",
                           "tid", "timestampProbability", "voiceLength"}));
}

TEST(TranscriptionJsonTest, theDetectedLanguageIsWrittenOnlyWhenKnown)
{
    Transcription detected = sample();
    detected.sourceAudio = SourceAudio::autoDetect();
    const QByteArray without = TranscriptionJson::encode(detected);
    EXPECT_FALSE(without.contains("detectedLanguage"));

    detected.detectedLanguage = SourceAudio{2, QStringLiteral("de"), QStringLiteral("German")};
    const QByteArray with = TranscriptionJson::encode(detected);
    const QJsonObject language = QJsonDocument::fromJson(with).object()[QStringLiteral("detectedLanguage")].toObject();
    EXPECT_EQ(language.keys(), (QStringList{"code", "id", "name"}));
    EXPECT_EQ(TranscriptionJson::decode(with), detected);

    // Everything else is written as before.
    QJsonObject root = QJsonDocument::fromJson(with).object();
    root.remove(QStringLiteral("detectedLanguage"));
    EXPECT_EQ(QJsonDocument(root), QJsonDocument::fromJson(without));

    QString error;
    root.insert(QStringLiteral("detectedLanguage"), QStringLiteral("German"));
    EXPECT_FALSE(TranscriptionJson::decode(QJsonDocument(root).toJson(), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("detectedLanguage"))) << qPrintable(error);
}

TEST(TranscriptionJsonTest, aTranslationSaysSoAndATranscriptionAsBefore)
{
    const Transcription transcribed = sample();
    Transcription translated = transcribed;
    translated.task = SpeechTask::translate;
    const QByteArray before = TranscriptionJson::encode(transcribed);
    const QByteArray with = TranscriptionJson::encode(translated);
    EXPECT_FALSE(before.contains("\"task\""));
    QJsonObject root = QJsonDocument::fromJson(with).object();
    EXPECT_EQ(root[QStringLiteral("task")].toString(), QStringLiteral("translate"));
    EXPECT_EQ(TranscriptionJson::decode(with), translated);
    root.remove(QStringLiteral("task"));
    EXPECT_EQ(QJsonDocument(root), QJsonDocument::fromJson(before)) << "nothing else differs";

    root.insert(QStringLiteral("task"), QStringLiteral("transcribe"));
    EXPECT_EQ(TranscriptionJson::decode(QJsonDocument(root).toJson()), transcribed);
    for (const QJsonValue &wrong : {QJsonValue(QStringLiteral("summarise")), QJsonValue(1)}) {
        root.insert(QStringLiteral("task"), wrong);
        QString error;
        EXPECT_FALSE(TranscriptionJson::decode(QJsonDocument(root).toJson(), &error).has_value());
        EXPECT_TRUE(error.contains(QStringLiteral("task"))) << qPrintable(error);
    }
}

TEST(TranscriptionJsonTest, theDevicesAreWrittenOnlyWhenKnown)
{
    Transcription made = sample();
    const QByteArray without = TranscriptionJson::encode(made);
    EXPECT_FALSE(without.contains("rocessor"));

    made.processor = QStringLiteral("CPU");
    made.failedProcessor = QStringLiteral("Vulkan0 (Radeon RX 6600)");
    const QByteArray with = TranscriptionJson::encode(made);
    const QJsonObject root = QJsonDocument::fromJson(with).object();
    EXPECT_EQ(root[QStringLiteral("processor")].toString(), QStringLiteral("CPU"));
    EXPECT_EQ(root[QStringLiteral("failedProcessor")].toString(), QStringLiteral("Vulkan0 (Radeon RX 6600)"));
    EXPECT_EQ(TranscriptionJson::decode(with), made);

    QJsonObject wrong = root;
    wrong.insert(QStringLiteral("processor"), 3);
    QString error;
    EXPECT_FALSE(TranscriptionJson::decode(QJsonDocument(wrong).toJson(), &error).has_value());
    EXPECT_TRUE(error.contains(QStringLiteral("\"processor\""))) << qPrintable(error);
}

TEST(TranscriptionJsonTest, tokensAndSpeakerMayBeMissing)
{
    const QByteArray json = R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a.wav",
        "sourceAudio":{"id":-1,"code":"auto","name":"Auto Detect"},
        "segments":[{"index":0,"startTime":0,"endTime":250,"text":" Hello"}]})";
    const auto decoded = TranscriptionJson::decode(json);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->segments.size(), 1);
    EXPECT_TRUE(decoded->segments[0].tokens.isEmpty());
    EXPECT_FALSE(decoded->segments[0].speaker.has_value());
    EXPECT_EQ(decoded->segments[0].endTime, 250);
    EXPECT_FALSE(decoded->shortfall.has_value()) << "saved before lengths were compared: read whole";
}

// Files written before segments had ids, or by hand, still give each segment its own.
TEST(TranscriptionJsonTest, segmentsWithoutIdsOrSharingOneGetTheirOwn)
{
    const QByteArray json = R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a.wav",
        "sourceAudio":{"id":-1,"code":"auto","name":"Auto Detect"},
        "segments":[{"index":0,"startTime":0,"endTime":1,"text":"a"},
                    {"id":7,"index":1,"startTime":1,"endTime":2,"text":"b"},
                    {"index":2,"startTime":2,"endTime":3,"text":"c"},
                    {"id":7,"index":3,"startTime":3,"endTime":4,"text":"d"}]})";
    const auto decoded = TranscriptionJson::decode(json);
    ASSERT_TRUE(decoded.has_value());
    QList<std::int64_t> ids;
    for (const Segment &segment : decoded->segments)
        ids.append(segment.id);
    EXPECT_EQ(ids, (QList<std::int64_t>{8, 7, 9, 10})) << "the first of a shared id keeps it";
    EXPECT_EQ(TranscriptionJson::decode(TranscriptionJson::encode(*decoded)), decoded) << "and keeps them from then on";

    QString error;
    EXPECT_FALSE(TranscriptionJson::decode(QByteArray(json).replace(R"("id":7)", R"("id":"seven")"), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("\"id\""))) << qPrintable(error);
}

TEST(TranscriptionJsonTest, malformedInputIsRefusedWithAReason)
{
    const char *cases[] = {
        "",
        "[]",
        R"({"id":"x","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[]})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[]})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto"},"segments":[]})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":{}})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[{"index":0.5,"startTime":0,"endTime":1,"text":""}]})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[{"index":0,"startTime":1e300,"endTime":1,"text":""}]})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[{"index":0,"startTime":0,"endTime":1,"text":"","tokens":[{"id":1}]}]})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[],"shortfall":{"readSeconds":1}})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[],"shortfall":{"readSeconds":-1,"totalSeconds":5}})",
        R"({"id":"6b1f0c3e-2a4b-4c5d-8e9f-0a1b2c3d4e5f","fileName":"a","sourceAudio":{"id":-1,"code":"auto","name":"A"},"segments":[],"shortfall":"1 of 5"})",
    };
    for (const char *json : cases) {
        QString error;
        EXPECT_FALSE(TranscriptionJson::decode(json, &error).has_value()) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}
