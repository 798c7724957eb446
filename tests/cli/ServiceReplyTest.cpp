/*
 * Checks the replies of the transcription service without starting a server, by calling
 * ServiceReply directly and comparing status, content type and body. The success tests share one
 * hand-built transcription whose times are in hundredths of a second, while the JSON replies give
 * seconds. The last test covers the size parser of ServeCommand, which stands apart from the
 * replies.
 */
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/ServeCommand.h"
#include "cli/ServiceReply.h"

namespace {

// A body that is not a JSON object gives an empty object here, so the comparisons that follow fail
// instead of crashing.
QJsonObject parsed(const ServiceReply &reply)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(reply.body)).object();
}

Token token(const QString &text, std::int64_t start, std::int64_t end)
{
    Token made;
    made.text = text;
    made.data.startTime = start;
    made.data.endTime = end;
    return made;
}

// Two segments; the first word runs over two tokens, control tokens around them.
Transcription twoSegments()
{
    Transcription transcription;
    transcription.sourceAudio = *SourceAudio::find(QStringLiteral("de"));
    Segment first;
    first.startTime = 0;
    first.endTime = 150;
    first.text = QStringLiteral(" Guten Morgen");
    // A leading space starts a new word and its absence continues the last one, so " Gu" and "ten"
    // make Guten, from 0 to 60. The bracketed token is a control token and must not show up as a
    // word.
    first.tokens = {token(QStringLiteral("[_BEG_]"), 0, 0), token(QStringLiteral(" Gu"), 0, 30),
                    token(QStringLiteral("ten"), 30, 60), token(QStringLiteral(" Morgen"), 60, 150)};
    Segment second;
    // The index shows in the expected WebVTT, whose cues are numbered 0 and 1, while SRT counts
    // from 1.
    second.index = 1;
    second.startTime = 200;
    second.endTime = 320;
    second.text = QStringLiteral(" allerseits.");
    second.tokens = {token(QStringLiteral(" allerseits."), 200, 320), token(QStringLiteral("<|endoftext|>"), 320, 320)};
    transcription.segments = {first, second};
    return transcription;
}

} // namespace

TEST(ServiceReplyTest, errorsHaveTheApisShapeAndTypeByStatus)
{
    // 401 and 429 have types of their own, the other 4xx statuses here share
    // invalid_request_error, and 503 is the server's error.
    const struct {
        int status;
        QString parameter;
        QString type;
    } cases[] = {
        {400, QStringLiteral("language"), QStringLiteral("invalid_request_error")},
        {401, {}, QStringLiteral("authentication_error")},
        {413, QStringLiteral("file"), QStringLiteral("invalid_request_error")},
        {415, QStringLiteral("file"), QStringLiteral("invalid_request_error")},
        {429, {}, QStringLiteral("rate_limit_error")},
        {503, {}, QStringLiteral("server_error")},
    };
    for (const auto &c : cases) {
        const ServiceReply reply = ServiceReply::error(c.status, QStringLiteral("why"), c.parameter);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.contentType, "application/json");
        const QJsonObject error = parsed(reply).value(QStringLiteral("error")).toObject();
        EXPECT_EQ(error.value(QStringLiteral("message")).toString(), QStringLiteral("why"));
        EXPECT_EQ(error.value(QStringLiteral("type")).toString(), c.type) << c.status;
        // An error tied to no parameter must carry null, not an empty string. The next check
        // cannot tell the two apart, because toString() gives an empty string for null as well.
        EXPECT_EQ(error.value(QStringLiteral("param")).isNull(), c.parameter.isEmpty()) << c.status;
        EXPECT_EQ(error.value(QStringLiteral("param")).toString(), c.parameter);
        EXPECT_TRUE(error.contains(QStringLiteral("code")));
    }
}

TEST(ServiceReplyTest, eachFormatCarriesTheTranscription)
{
    const Transcription transcription = twoSegments();
    // Each segment's text begins with a space, so joining them needs no separator and only the
    // leading space is trimmed. SRT writes milliseconds after a comma, WebVTT after a point.
    const struct {
        QString format;
        std::string contentType;
        std::string body;
    } cases[] = {
        {QStringLiteral("json"), "application/json", R"({"text":"Guten Morgen allerseits."})"},
        {QStringLiteral("text"), "text/plain; charset=utf-8", "Guten Morgen allerseits.\n"},
        {QStringLiteral("srt"), "application/x-subrip; charset=utf-8",
         "1\n00:00:00,000 --> 00:00:01,500\nGuten Morgen\n\n2\n00:00:02,000 --> 00:00:03,200\nallerseits.\n"},
        {QStringLiteral("vtt"), "text/vtt; charset=utf-8",
         "WEBVTT\n\n0\n00:00:00.000 --> 00:00:01.500\nGuten Morgen\n\n1\n00:00:02.000 --> "
         "00:00:03.200\nallerseits.\n\n"},
    };
    for (const auto &c : cases) {
        const ServiceReply reply = ServiceReply::transcription(transcription, c.format, false, 4);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.contentType, c.contentType) << qPrintable(c.format);
        EXPECT_EQ(reply.body, c.body) << qPrintable(c.format);
    }
}

TEST(ServiceReplyTest, verboseJsonHasSegmentsAndWordsOnlyWhenAsked)
{
    const Transcription transcription = twoSegments();
    const QJsonObject plain =
        parsed(ServiceReply::transcription(transcription, QStringLiteral("verbose_json"), false, 4));
    EXPECT_EQ(plain.value(QStringLiteral("task")).toString(), QStringLiteral("transcribe"));
    EXPECT_EQ(plain.value(QStringLiteral("language")).toString(), QStringLiteral("german"));
    // This is the 4 passed in by the caller, not the end of the last segment, which would be 3.2.
    EXPECT_EQ(plain.value(QStringLiteral("duration")).toDouble(), 4.0);
    EXPECT_FALSE(plain.contains(QStringLiteral("words")));
    const QJsonArray segments = plain.value(QStringLiteral("segments")).toArray();
    ASSERT_EQ(segments.size(), 2);
    EXPECT_EQ(segments[1].toObject().value(QStringLiteral("start")).toDouble(), 2.0);
    EXPECT_EQ(segments[1].toObject().value(QStringLiteral("end")).toDouble(), 3.2);

    const QJsonObject timed =
        parsed(ServiceReply::transcription(transcription, QStringLiteral("verbose_json"), true, 4));
    const QJsonArray words = timed.value(QStringLiteral("words")).toArray();
    // Six tokens make three words: the two control tokens drop out and two others merge. The
    // assert also keeps the loop within the three expected entries.
    ASSERT_EQ(words.size(), 3);
    const struct {
        QString word;
        double start;
        double end;
    } expected[] = {{QStringLiteral("Guten"), 0, 0.6},
                    {QStringLiteral("Morgen"), 0.6, 1.5},
                    {QStringLiteral("allerseits."), 2.0, 3.2}};
    for (qsizetype i = 0; i < words.size(); ++i) {
        const QJsonObject word = words[i].toObject();
        EXPECT_EQ(word.value(QStringLiteral("word")).toString(), expected[i].word);
        // Values such as 0.6 have no exact binary form, so the comparison allows a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(word.value(QStringLiteral("start")).toDouble(), expected[i].start);
        EXPECT_DOUBLE_EQ(word.value(QStringLiteral("end")).toDouble(), expected[i].end);
    }
}

TEST(ServiceReplyTest, uploadSizesAreReadWithTheirUnits)
{
    // Units are powers of 1024, so 512k is 524288, and a bare number is bytes. Zero, negative
    // numbers, a unit without a number and two-letter units are refused. 99999999G is about
    // 1.07e17 bytes, which would still fit in qint64, so a size can be refused without
    // overflowing. The expected products are int arithmetic: 1G fits, but 2G written the same way
    // would overflow.
    const struct {
        QString text;
        std::optional<qint64> bytes;
    } cases[] = {
        {QStringLiteral("25M"), 25 * 1024 * 1024},   {QStringLiteral("512k"), 512 * 1024},
        {QStringLiteral("1G"), 1024 * 1024 * 1024},  {QStringLiteral("1000"), 1000},
        {QStringLiteral("0"), std::nullopt},         {QStringLiteral("-5M"), std::nullopt},
        {QStringLiteral("M"), std::nullopt},         {QStringLiteral("12MB"), std::nullopt},
        {QStringLiteral("99999999G"), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServeCommand::parseSize(c.text), c.bytes) << qPrintable(c.text);
}
