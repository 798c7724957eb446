/*
 * Checks the edits on a transcription, the text search they build on, the undo record and the
 * reading of typed times. An edit leaves its input alone and returns a Result: a new transcription
 * if something changed, a refusal text if the edit is not allowed, or neither if there was nothing
 * to change. Most tests start from the same three segments and compare the outcome with them.
 * Times are whole hundredths of a second, and cursor and match positions count from the first
 * character of the trimmed text, without the leading space.
 */
#include <gtest/gtest.h>

#include "model/TextFinder.h"
#include "model/TranscriptionEdits.h"

namespace {

using namespace TranscriptionEdits;

// Start and end are the same, so a token here marks a moment and has no length.
Token token(const QString &text, std::int64_t start)
{
    Token made;
    made.text = text;
    made.data.startTime = start;
    made.data.endTime = start;
    return made;
}

// Id and index start out equal, which lets the tests use an id as a position in the list. Edits
// may pull the two apart: an id stays with its segment, while the index follows its place.
Segment segment(std::int64_t id, std::int64_t start, std::int64_t end, const QString &text,
                const QList<Token> &tokens = {})
{
    Segment made;
    made.id = id;
    made.index = id;
    made.startTime = start;
    made.endTime = end;
    made.text = text;
    made.tokens = tokens;
    return made;
}

// " Hello world again" from 1 s to 4 s; its tokens say when each word was said.
Transcription spoken()
{
    // The first token of the middle segment is a marker whose text does not occur in the segment's
    // text. Matching tokens to words has to pass over it, or every word boundary would be off by
    // its length.
    Transcription transcription;
    transcription.segments = {
        segment(0, 0, 100, u" Good morning."_qs),
        segment(
            1, 100, 400, u" Hello world again"_qs,
            {token(u"[_BEG_]"_qs, 100), token(u" Hello"_qs, 100), token(u" world"_qs, 250), token(u" again"_qs, 320)}),
        segment(2, 400, 500, u" The end."_qs),
    };
    return transcription;
}

// Trimming removes the leading space that segment texts carry, so expectations can be written as a
// reader sees them.
QStringList texts(const Transcription &transcription)
{
    QStringList result;
    for (const Segment &s : transcription.segments)
        result.append(trimmedText(s.text));
    return result;
}

TEST(TranscriptionEditsTest, SplitTakesTheTimeOfTheTokenOrAProportion)
{
    struct Case {
        const char *name;
        std::int64_t id;
        qsizetype cursor;
        std::int64_t time; // -1: refused
        bool tokensKept;
    };
    // "Hello world again" has 17 characters, so a cut at 8 falls at 100 + 2400 / 17 = 241 in whole
    // numbers. The untimed "Good morning." has 13, which gives 7 for a cut at 1 and 92 for a cut
    // at 12. Cuts at 0 or 13 would leave one half empty and are refused.
    const Case cases[] = {
        {"before a timed word", 1, 6, 250, true}, // "Hello |world again"
        {"right after a word", 1, 5, 250, true}, // "Hello| world again": the space goes with "world"
        {"inside a word", 1, 8, 100 + 300 * 8 / 17, false}, // "Hello wo|rld": words changed, proportion
        {"untimed, after the first character", 0, 1, 100 * 1 / 13, false},
        {"untimed, before the last character", 0, 12, 100 * 12 / 13, false},
        {"at the first character", 0, 0, -1, false},
        {"at the end", 0, 13, -1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = split(spoken(), c.id, c.cursor);
        // A refused edit has to give a reason as well as no transcription, and there is nothing
        // further to look at.
        if (c.time < 0) {
            EXPECT_FALSE(result.isChanged());
            EXPECT_FALSE(result.refusal.isEmpty());
            continue;
        }
        ASSERT_TRUE(result.isChanged());
        const Transcription &t = *result.transcription;
        ASSERT_EQ(t.segments.size(), 4);
        // The first half keeps both the id and the place of the segment that was split, so the id
        // still works as a position here.
        const Segment &first = t.segments[c.id];
        const Segment &second = t.segments[c.id + 1];
        EXPECT_EQ(first.endTime, c.time);
        EXPECT_EQ(second.startTime, c.time);
        EXPECT_EQ(first.id, c.id);
        EXPECT_EQ(second.id, 3) << "a new id above every other";
        // Indexes are renumbered after a split: the last segment keeps id 2 but now has index 3.
        EXPECT_EQ(t.segments.last().index, 3);
        EXPECT_EQ(!first.tokens.isEmpty(), c.tokensKept);
        EXPECT_EQ(!second.tokens.isEmpty(), c.tokensKept);
        EXPECT_TRUE(t.edited);
        // Joining the halves must give the stored text back exactly, including its leading space
        // and the one between the words.
        EXPECT_EQ(first.text + second.text, spoken().segments[c.id].text);
    }
}

TEST(TranscriptionEditsTest, MergeRemoveAndInsert)
{
    const Transcription original = spoken();
    // Tokens survive a merge only if they cover the whole joined text. The closing segment has
    // none, so keeping those of the first half would time only part of the words.
    Result merged = mergeWithNext(original, 1);
    ASSERT_TRUE(merged.isChanged());
    EXPECT_EQ(texts(*merged.transcription), (QStringList{u"Good morning."_qs, u"Hello world again The end."_qs}));
    EXPECT_EQ(merged.transcription->segments[1].endTime, 500);
    EXPECT_TRUE(merged.transcription->segments[1].tokens.isEmpty()) << "the second half had no tokens";

    // A split and a merge at the same place give the words and tokens back.
    const Result parts = split(original, 1, 6);
    const Result whole = mergeWithNext(*parts.transcription, 1);
    EXPECT_EQ(whole.transcription->segments[1].text, original.segments[1].text);
    EXPECT_EQ(whole.transcription->segments[1].tokens, original.segments[1].tokens);

    EXPECT_FALSE(mergeWithNext(original, 2).isChanged()) << "the last segment";
    EXPECT_FALSE(mergeWithNext(original, 2).refusal.isEmpty());

    const Result removed = remove(original, 0);
    EXPECT_EQ(texts(*removed.transcription), (QStringList{u"Hello world again"_qs, u"The end."_qs}));
    // The segment now in front had index 1 before the removal.
    EXPECT_EQ(removed.transcription->segments[0].index, 0);

    // The third argument is the recording's end: the new segment fills 500 to 650. Between two
    // segments it is bounded by the next start instead, and as the first ends at 100 where the
    // second begins, it gets no length at all.
    const Result insertedAtEnd = insertAfter(original, 2, 650);
    const Segment &last = insertedAtEnd.transcription->segments.last();
    EXPECT_EQ(last.startTime, 500);
    EXPECT_EQ(last.endTime, 650) << "up to the recording's end";
    EXPECT_TRUE(last.text.isEmpty());
    const Result insertedBetween = insertAfter(original, 0, -1);
    EXPECT_EQ(insertedBetween.transcription->segments[1].endTime, 100) << "no room before the next one";

    EXPECT_FALSE(remove(original, 42).isChanged());
    EXPECT_FALSE(remove(original, 42).refusal.isEmpty());
}

TEST(TranscriptionEditsTest, RetimeRefusesWhatPassesANeighbourOrTheBounds)
{
    struct Case {
        const char *name;
        std::int64_t id, start, end;
        bool accepted;
    };
    // The neighbours end at 100 and begin at 400, and the recording ends at 600. Touching a limit
    // is accepted, one hundredth beyond it is not, and a segment must keep a length above zero.
    const Case cases[] = {
        {"inside its own time", 1, 150, 350, true},       {"touching the previous one", 1, 100, 350, true},
        {"touching the next one", 1, 150, 400, true},     {"passing the previous one", 1, 99, 400, false},
        {"passing the next one", 1, 100, 401, false},     {"start at the end", 1, 300, 300, false},
        {"start after the end", 1, 350, 300, false},      {"first from zero", 0, 0, 50, true},
        {"before the recording", 0, -1, 50, false},       {"last to the recording's end", 2, 400, 600, true},
        {"past the recording's end", 2, 400, 601, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Result result = retime(spoken(), c.id, c.start, c.end, 600);
        EXPECT_EQ(result.isChanged(), c.accepted);
        // A refusal text is present exactly when the edit is turned down.
        EXPECT_EQ(result.refusal.isEmpty(), c.accepted);
        if (result.isChanged()) {
            EXPECT_EQ(result.transcription->segments[c.id].startTime, c.start);
            EXPECT_EQ(result.transcription->segments[c.id].tokens, spoken().segments[c.id].tokens) << "words kept";
        }
    }
    // Segments that overlapped already may keep overlapping as much, no more.
    Transcription overlapping = spoken();
    // The previous segment ends at 100, so the overlap is 10. Starting at 95 shrinks it to 5 and
    // is accepted; starting at 80 would widen it to 20 and is refused.
    overlapping.segments[1].startTime = 90;
    EXPECT_TRUE(retime(overlapping, 1, 95, 400, -1).isChanged());
    EXPECT_FALSE(retime(overlapping, 1, 80, 400, -1).isChanged());
    EXPECT_FALSE(retime(spoken(), 1, 100, 400, -1).isChanged()) << "no change is no edit";
}

TEST(TranscriptionEditsTest, SetTextDropsTokensOnlyWhereWordsChange)
{
    // Only outer spaces differ from the stored text, so this is no edit, and no refusal either:
    // the user did nothing wrong.
    const Result same = setText(spoken(), 1, u"  Hello world again "_qs);
    EXPECT_FALSE(same.isChanged());
    EXPECT_TRUE(same.refusal.isEmpty());
    const Result edited = setText(spoken(), 1, u"Hello, World!"_qs);
    ASSERT_TRUE(edited.isChanged());
    EXPECT_EQ(edited.transcription->segments[1].text, u"Hello, World!"_qs);
    EXPECT_TRUE(edited.transcription->segments[1].tokens.isEmpty());
    EXPECT_EQ(edited.transcription->segments[0], spoken().segments[0]);
}

TEST(TranscriptionEditsTest, FinderFollowsCaseFoldingAndWordBoundaries)
{
    struct Case {
        const char *name;
        QString text, pattern;
        TextFinder::Options options;
        QList<TextFinder::Range> expected;
    };
    // A range is a start and a length in QString units of the original text. Folding works
    // character by character, so "ß" does not match "SS" and the middle word is passed over. The
    // options are match case, then whole words; "cat's" does not count as the word "cat". A
    // character outside the BMP takes two units, which makes "𝐀b" three long. After a match the
    // search goes on behind it, so "aaa" holds "aa" once.
    const Case cases[] = {
        {"case folded", u"Straße STRASSE straße"_qs, u"STRAßE"_qs, {}, {{0, 6}, {15, 6}}},
        {"match case", u"Berlin berlin"_qs, u"berlin"_qs, {true, false}, {{7, 6}}},
        {"overlapping", u"aaaa"_qs, u"aa"_qs, {}, {{0, 2}, {2, 2}}},
        {"overlapping, odd", u"aaa"_qs, u"aa"_qs, {}, {{0, 2}}},
        {"whole words", u"cat concat cat's cat"_qs, u"cat"_qs, {false, true}, {{0, 3}, {17, 3}}},
        {"empty pattern", u"anything"_qs, QString(), {}, {}},
        {"Greek final sigma folds", u"ΟΔΟΣ οδος"_qs, u"οδοσ"_qs, {}, {{0, 4}, {5, 4}}},
        {"Cyrillic whole words", u"Москва москвич"_qs, u"москва"_qs, {false, true}, {{0, 6}}},
        {"outside the BMP", u"𝐀b 𝐀B"_qs, u"𝐀b"_qs, {}, {{0, 3}, {4, 3}}},
        {"Japanese", u"東京と東京都"_qs, u"東京"_qs, {}, {{0, 2}, {3, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextFinder(c.pattern, c.options).find(c.text), c.expected);
    }
}

TEST(TranscriptionEditsTest, ReplaceAllIsOneChangeOfEveryMatch)
{
    Transcription transcription = spoken();
    transcription.segments[2].text = u" The end, the END."_qs;
    qsizetype count = 0;
    // Case is ignored, so both "The" and "the" are replaced, and the count is of matches, not of
    // segments.
    const Result all = replaceAll(transcription, TextFinder(u"the"_qs, {}), u"a"_qs, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(texts(*all.transcription)[2], u"a end, a END."_qs);
    EXPECT_EQ(all.transcription->segments[1].tokens, transcription.segments[1].tokens) << "untouched keeps tokens";

    // The segment itself stays, with an empty text.
    const Result emptied = replaceAll(transcription, TextFinder(u"Good morning."_qs, {}), QString(), &count);
    EXPECT_EQ(texts(*emptied.transcription)[0], QString()) << "an empty replacement deletes";

    EXPECT_FALSE(replaceAll(transcription, TextFinder(QString(), {}), u"x"_qs).isChanged());
    // There is a match here, but replacing it gives the identical text, so no change is reported.
    EXPECT_FALSE(replaceAll(transcription, TextFinder(u"end"_qs, {true, false}), u"end"_qs).isChanged())
        << "the same text is no edit";

    // The match names segment 2, start 9 and length 3: the second "the" of "The end, the END.".
    // That text has 17 characters, so a match at 30 lies beyond it and must leave everything as it
    // is.
    const Result one = replace(transcription, {2, 9, 3}, u"THE"_qs);
    EXPECT_EQ(texts(*one.transcription)[2], u"The end, THE END."_qs);
    EXPECT_FALSE(replace(transcription, {2, 30, 3}, u"x"_qs).isChanged()) << "a match that is gone";
}

TEST(TranscriptionEditsTest, SegmentChangeUndoesWhatItDid)
{
    const Transcription before = spoken();
    const Result results[] = {split(before, 1, 6), mergeWithNext(before, 0), remove(before, 2),
                              insertAfter(before, 0, -1), setText(before, 1, u"x"_qs)};
    for (const Result &result : results) {
        const SegmentChange change = SegmentChange::between(before.segments, result.transcription->segments);
        // The record has to stay small: a split takes out one segment and puts in two, a merge the
        // reverse. Segments behind the edit that only got a new index must not count, or splitting
        // the middle one would already come to five.
        EXPECT_LE(change.removed.size() + change.inserted.size(), 3);
        EXPECT_EQ(change.apply(before.segments), result.transcription->segments);
        EXPECT_EQ(change.undo(result.transcription->segments), before.segments);
    }
}

TEST(TranscriptionEditsTest, ParseTime)
{
    // Times round to the nearest hundredth, halves upwards: 62.345 s becomes 6235 and 0.004 s
    // becomes 0. Seconds alone may exceed 59, as in "62.3", but behind a colon minutes and seconds
    // must stay below 60. Here -1 stands for text that gives no time, which cannot clash with a
    // result because negative times are not accepted.
    const std::pair<QString, std::int64_t> cases[] = {
        {u"00:01:02.345"_qs, 6235},
        {u"01:02.340"_qs, 6234},
        {u"62.3"_qs, 6230},
        {u"1:02"_qs, 6200},
        {u"0:00:00.004"_qs, 0},
        {u"0:00:00.005"_qs, 1},
        {u"00:61:00"_qs, -1},
        {u"1:60"_qs, -1},
        {u"abc"_qs, -1},
        {QString(), -1},
        {u"-1"_qs, -1},
    };
    for (const auto &[text, ticks] : cases)
        EXPECT_EQ(parseTime(text).value_or(-1), ticks) << qPrintable(text);
}

} // namespace
