#include <gtest/gtest.h>

#include "export/ExportController.h"
#include "support/TestSupport.h"

namespace {

Segment segment(std::int64_t index, std::int64_t start, std::int64_t end, const QString &text)
{
    Segment s;
    s.index = index;
    s.startTime = start;
    s.endTime = end;
    s.text = text;
    return s;
}

Transcription transcription(QList<Segment> segments, const QString &fileName = QStringLiteral("Interview 3.m4a"))
{
    return Transcription{QUuid::createUuid(), fileName, std::move(segments), SourceAudio::autoDetect()};
}

const ExportController exporter;

} // namespace

TEST(ExportControllerTest, plainTextLayouts)
{
    const Transcription t = transcription({segment(0, 0, 1, QStringLiteral(" Hello world. ")),
                                           segment(1, 1, 2, QStringLiteral("  ")),
                                           segment(2, 2, 3, QStringLiteral("How\n are  you?"))});
    EXPECT_EQ(exporter.plainText(t, TextFormat::transcript), QStringLiteral("Hello world. How\n are  you?"));
    EXPECT_EQ(exporter.plainText(t, TextFormat::paragraph), QStringLiteral("Hello world.\n\nHow\n are  you?"));

    const Transcription empty = transcription({});
    EXPECT_EQ(exporter.plainText(empty, TextFormat::transcript), QString());
    EXPECT_EQ(exporter.plainText(empty, TextFormat::paragraph), QString());
}

TEST(ExportControllerTest, reproducesTheReferenceExample)
{
    const Transcription t = transcription(
        {segment(0, 0, 250, QStringLiteral(" Hello")), segment(1, 250, 12345, QStringLiteral("Good morning"))});
    EXPECT_EQ(exporter.srtText(t),
              QStringLiteral("1\n00:00:00,000 --> 00:00:02,500\nHello\n\n2\n00:00:02,500 --> 00:02:03,450\nGood morning\n"));
    EXPECT_EQ(exporter.vttText(t),
              QStringLiteral("WEBVTT\n\n0\n00:00:00.000 --> 00:00:02.500\nHello\n\n1\n00:00:02.500 --> "
                             "00:02:03.450\nGood morning\n\n"));
    EXPECT_EQ(exporter.sbvText(t),
              QStringLiteral("00:00:00.000,00:00:02.500\nHello\n\n00:00:02.500,00:02:03.450\nGood morning\n\n"));
    EXPECT_EQ(exporter.csvText(t),
              QStringLiteral("\"No.\",\"Timecode In\",\"Timecode Out\",\"Subtitle\"\r\n"
                             "\"1\",\"00:00:00:000\",\"00:00:02:500\",\"Hello\"\r\n"
                             "\"2\",\"00:00:02:500\",\"00:02:03:450\",\"Good morning\"\r\n"));
}

TEST(ExportControllerTest, noSegments)
{
    const Transcription t = transcription({});
    EXPECT_EQ(exporter.srtText(t), QString());
    EXPECT_EQ(exporter.vttText(t), QStringLiteral("WEBVTT\n\n"));
    EXPECT_EQ(exporter.sbvText(t), QString());
    EXPECT_EQ(exporter.csvText(t), QStringLiteral("\"No.\",\"Timecode In\",\"Timecode Out\",\"Subtitle\"\r\n"));
}

TEST(ExportControllerTest, cuesAreWrittenInStartOrder)
{
    // List order is the reverse of start order.
    const Transcription t = transcription({segment(0, 500, 600, QStringLiteral("second")),
                                           segment(1, 100, 200, QStringLiteral("first"))});
    EXPECT_EQ(exporter.srtText(t),
              QStringLiteral("2\n00:00:01,000 --> 00:00:02,000\nfirst\n\n1\n00:00:05,000 --> 00:00:06,000\nsecond\n"));
    EXPECT_EQ(exporter.vttText(t),
              QStringLiteral("WEBVTT\n\n1\n00:00:01.000 --> 00:00:02.000\nfirst\n\n0\n00:00:05.000 --> "
                             "00:00:06.000\nsecond\n\n"));
    EXPECT_EQ(exporter.sbvText(t),
              QStringLiteral("00:00:01.000,00:00:02.000\nfirst\n\n00:00:05.000,00:00:06.000\nsecond\n\n"));
    EXPECT_EQ(exporter.csvText(t),
              QStringLiteral("\"No.\",\"Timecode In\",\"Timecode Out\",\"Subtitle\"\r\n"
                             "\"1\",\"00:00:01:000\",\"00:00:02:000\",\"first\"\r\n"
                             "\"2\",\"00:00:05:000\",\"00:00:06:000\",\"second\"\r\n"));
}

TEST(ExportControllerTest, equalStartsKeepListOrder)
{
    const Transcription t = transcription(
        {segment(0, 100, 300, QStringLiteral("a")), segment(1, 100, 200, QStringLiteral("b")),
         segment(2, 0, 50, QStringLiteral("c"))});
    EXPECT_EQ(exporter.srtText(t),
              QStringLiteral("3\n00:00:00,000 --> 00:00:00,500\nc\n\n1\n00:00:01,000 --> 00:00:03,000\na\n\n"
                             "2\n00:00:01,000 --> 00:00:02,000\nb\n"));
}

TEST(ExportControllerTest, hoursPastNinetyNine)
{
    const Transcription t = transcription({segment(0, 36000000, 36012345, QStringLiteral("late")),
                                           segment(1, 10000000, 10000001, QStringLiteral("early"))});
    const QString srt = *exporter.srtText(t);
    EXPECT_TRUE(srt.contains(QStringLiteral("27:46:40,000 --> 27:46:40,010"))) << qPrintable(srt);
    EXPECT_TRUE(srt.contains(QStringLiteral("100:00:00,000 --> 100:02:03,450"))) << qPrintable(srt);
    EXPECT_TRUE(exporter.vttText(t)->contains(QStringLiteral("100:00:00.000 --> 100:02:03.450")));
    EXPECT_TRUE(exporter.sbvText(t)->contains(QStringLiteral("100:00:00.000,100:02:03.450")));
    EXPECT_TRUE(exporter.csvText(t)->contains(QStringLiteral("\"100:00:00:000\",\"100:02:03:450\"")));
}

TEST(ExportControllerTest, quotesAndLineFeedsAreKept)
{
    const Transcription t = transcription({segment(0, 0, 100, QStringLiteral(" She said \"hi\"\nand left --> "))});
    EXPECT_EQ(exporter.srtText(t), QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\nShe said \"hi\"\nand left -->\n"));
    EXPECT_EQ(exporter.vttText(t),
              QStringLiteral("WEBVTT\n\n0\n00:00:00.000 --> 00:00:01.000\nShe said \"hi\"\nand left -->\n\n"));
    EXPECT_EQ(exporter.sbvText(t), QStringLiteral("00:00:00.000,00:00:01.000\nShe said \"hi\"\nand left -->\n\n"));
    EXPECT_EQ(exporter.csvText(t),
              QStringLiteral("\"No.\",\"Timecode In\",\"Timecode Out\",\"Subtitle\"\r\n"
                             "\"1\",\"00:00:00:000\",\"00:00:01:000\",\"She said \"\"hi\"\"\nand left -->\"\r\n"));
}

TEST(ExportControllerTest, anEmptyCueFailsOnlySbv)
{
    const Transcription t = transcription(
        {segment(0, 0, 100, QStringLiteral("one")), segment(1, 100, 200, QStringLiteral(" \n "))});
    {
        TestSupport::LogCapture log;
        EXPECT_FALSE(exporter.sbvText(t).has_value());
        EXPECT_TRUE(log.contains(QStringLiteral("main"), QtCriticalMsg, QStringLiteral("Could not encode SBV: ")))
            << qPrintable(log.dump());
    }
    EXPECT_EQ(exporter.srtText(t),
              QStringLiteral("1\n00:00:00,000 --> 00:00:01,000\none\n\n2\n00:00:01,000 --> 00:00:02,000\n\n"));
    EXPECT_EQ(exporter.vttText(t),
              QStringLiteral("WEBVTT\n\n0\n00:00:00.000 --> 00:00:01.000\none\n\n1\n00:00:01.000 --> 00:00:02.000\n\n\n"));
    EXPECT_TRUE(exporter.csvText(t)->endsWith(QStringLiteral("\"2\",\"00:00:01:000\",\"00:00:02:000\",\"\"\r\n")));
}

TEST(ExportControllerTest, cuesCarryIndexPositionAndTrimmedText)
{
    const QList<SubtitleCue> cues = exporter.subtitleCues(
        transcription({segment(4, 12345, 12400, QStringLiteral("  x  ")), segment(7, 0, 1, QString())}));
    ASSERT_EQ(cues.size(), 2);
    EXPECT_EQ(cues[0].identifier, QStringLiteral("4"));
    EXPECT_EQ(cues[0].position, 1);
    EXPECT_EQ(cues[0].text, QStringLiteral("x"));
    EXPECT_EQ(cues[0].start.minutes, 2u);
    EXPECT_EQ(cues[0].start.seconds, 3u);
    EXPECT_EQ(cues[0].start.milliseconds, 450u);
    EXPECT_EQ(cues[1].identifier, QStringLiteral("7"));
    EXPECT_EQ(cues[1].position, 2);
}
