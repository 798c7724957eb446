#include <gtest/gtest.h>

#include "export/ExportController.h"
#include "export/SubtitleLines.h"

namespace {

Token token(const char *text, std::int64_t start, std::int64_t end)
{
    Token t;
    t.text = QString::fromUtf8(text);
    t.data.startTime = start;
    t.data.endTime = end;
    return t;
}

Segment segment(std::int64_t index, std::int64_t start, std::int64_t end, const char *text, QList<Token> tokens = {})
{
    Segment s;
    s.index = index;
    s.startTime = start;
    s.endTime = end;
    s.text = QString::fromUtf8(text);
    s.tokens = std::move(tokens);
    return s;
}

QStringList texts(const QList<SubtitleLines::Piece> &pieces)
{
    QStringList result;
    for (const auto &piece : pieces)
        result.append(piece.text);
    return result;
}

} // namespace

TEST(SubtitleLinesTest, piecesFillLinesWordByWord)
{
    const struct {
        const char *text;
        int maxLength;
        QStringList expected;
    } cases[] = {
        {" Hello world, this is a test", 11, {"Hello", "world, this", "is a test"}},
        {"Hello world", 11, {"Hello world"}},
        {"a  b\n c", 3, {"a b", "c"}},
        // A word longer than a line is cut between its characters; its tail takes the next word.
        {"Donaudampfschifffahrt ist lang", 8, {"Donaudam", "pfschiff", "fahrt", "ist lang"}},
        // Characters as shown: an accent with its letter, a flag, a wide ideograph each count once.
        {"e\u0301te\u0301 \U0001F1E9\U0001F1EA ok", 4, {"e\u0301te\u0301", "\U0001F1E9\U0001F1EA ok"}},
        {"\u65e5\u672c\u8a9e\u306e\u6587\u7ae0", 4, {"\u65e5\u672c\u8a9e\u306e", "\u6587\u7ae0"}},
        {"   ", 5, {}},
    };
    for (const auto &c : cases) {
        const auto pieces = SubtitleLines::pieces(QString::fromUtf8(c.text), c.maxLength);
        EXPECT_EQ(texts(pieces), c.expected) << c.text;
        const QString trimmed = trimmedText(QString::fromUtf8(c.text));
        for (const auto &piece : pieces) {
            EXPECT_LE(SubtitleLines::visibleLength(piece.text), c.maxLength) << c.text;
            // Each piece knows where it starts in the text.
            EXPECT_TRUE(trimmed.mid(piece.start).startsWith(piece.text.section(u' ', 0, 0))) << c.text;
        }
    }
}

TEST(SubtitleLinesTest, splitPiecesCoverTheirSegmentInOrder)
{
    Transcription transcription;
    transcription.fileName = QStringLiteral("talk.wav");
    transcription.segments = {
        segment(0, 0, 250, " Short one."),
        // Untimed tokens: the time is shared out by length.
        segment(1, 250, 1250, " The quick brown fox jumps over the lazy dog",
                {token("[_BEG_]", -1, -1), token(" The quick", -1, -1)}),
        // Timed tokens: a piece starts where its first word was said.
        segment(2, 1300, 2000, " Alpha beta gamma delta",
                {token("[_BEG_]", 1300, 1300), token(" Alpha", 1300, 1400), token(" beta", 1400, 1500),
                 token(" gamma", 1650, 1800), token(" delta", 1800, 2000), token("[_TT_350]", 2000, 2000)}),
    };
    const int maxLength = 12;
    const Transcription split = SubtitleLines::split(transcription, maxLength);

    ASSERT_GE(split.segments.size(), 6);
    EXPECT_EQ(split.segments.first(), transcription.segments.first()) << "a segment that fits stays as it is";
    for (qsizetype i = 0; i < split.segments.size(); ++i) {
        const Segment &piece = split.segments[i];
        EXPECT_EQ(piece.index, i);
        EXPECT_LE(SubtitleLines::visibleLength(piece.text), maxLength) << qPrintable(piece.text);
        EXPECT_LE(piece.startTime, piece.endTime);
    }
    // Per original segment: the pieces start at its start, end at its end and follow on.
    for (const Segment &original : transcription.segments) {
        QList<Segment> parts;
        for (const Segment &piece : split.segments) {
            if (piece.startTime >= original.startTime && piece.endTime <= original.endTime)
                parts.append(piece);
        }
        ASSERT_FALSE(parts.isEmpty());
        EXPECT_EQ(parts.first().startTime, original.startTime);
        EXPECT_EQ(parts.last().endTime, original.endTime);
        for (qsizetype i = 1; i < parts.size(); ++i)
            EXPECT_EQ(parts[i].startTime, parts[i - 1].endTime);
        QStringList words;
        for (const Segment &part : parts)
            words.append(part.text);
        EXPECT_EQ(words.join(u' ').simplified(), original.text.simplified());
    }
    const Segment &gamma = *std::find_if(split.segments.begin(), split.segments.end(),
                                         [](const Segment &s) { return s.text.startsWith(QLatin1String("gamma")); });
    EXPECT_EQ(gamma.startTime, 1650) << "where the token says";

    // Every subtitle line the encoders write from it fits.
    const ExportController exporter;
    for (const QString &text : {*exporter.srtText(split), *exporter.vttText(split), *exporter.sbvText(split)}) {
        for (const QString &line : text.split(u'\n')) {
            const bool times = line.contains(QLatin1String("-->")) || line.contains(QLatin1String(",00:"));
            EXPECT_TRUE(times || SubtitleLines::visibleLength(line) <= maxLength) << qPrintable(line);
        }
    }
}

TEST(SubtitleLinesTest, withoutALengthNothingChanges)
{
    Transcription transcription;
    transcription.segments = {segment(3, 10, 20, " A rather long segment text that would be cut"),
                              segment(7, 30, 20, "\n")};
    EXPECT_EQ(SubtitleLines::split(transcription, 0), transcription);
    EXPECT_EQ(SubtitleLines::split(transcription, -5), transcription);
}

TEST(SubtitleLinesTest, aSpeakersNameTakesItsPlaceInTheLine)
{
    Transcription transcription;
    transcription.segments = {segment(0, 0, 1000, " The quick brown fox jumps over the lazy dog"),
                              segment(1, 1000, 2000, " The quick brown fox jumps over the lazy dog")};
    transcription.segments[1].speaker = QStringLiteral("Ann");
    const int maxLength = 16;
    const Transcription split = SubtitleLines::split(transcription, maxLength);
    const ExportController exporter;
    // Each cue's line as SubRip writes it: "Ann: " and the piece together fit.
    for (const SubtitleCue &cue : exporter.subtitleCues(split)) {
        const QString line = cue.speaker ? *cue.speaker + QStringLiteral(": ") + cue.text : cue.text;
        EXPECT_LE(SubtitleLines::visibleLength(line), maxLength) << qPrintable(line);
    }
    const auto spoken = std::count_if(split.segments.begin(), split.segments.end(),
                                      [](const Segment &piece) { return piece.speaker.has_value(); });
    const auto unnamed = split.segments.size() - spoken;
    EXPECT_GT(spoken, unnamed) << "the named segment needs more, shorter lines";
}
