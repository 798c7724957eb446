/*
 * Checks how speakers are derived from per-channel energy and how a speaker is renamed in a
 * transcription. The helpers build an energy table and one-token segments, so the expected winner
 * can be worked out by hand. dominantChannel sums each channel over a range of ticks and compares
 * the sums; labelByChannel applies that decision to a segment's own start and end and writes the
 * name in place. Renaming instead returns a new transcription, which the tests compare with the
 * old one.
 */
#include <gtest/gtest.h>

#include "model/SpeakerLabels.h"
#include "support/TestSupport.h"

namespace {

// One tick per row: each row gives every channel's energy.
ChannelEnergy energyOf(int channels, const std::vector<std::vector<float>> &rows)
{
    // Values lie tick after tick, with one value per channel in each tick: for two channels, tick
    // 2 begins at index 4. Every row must therefore hold exactly as many values as there are
    // channels, or all later ticks shift.
    ChannelEnergy energy;
    energy.channels = channels;
    for (const std::vector<float> &row : rows)
        energy.energy.insert(energy.energy.end(), row.begin(), row.end());
    return energy;
}

Segment spoken(std::int64_t index, std::int64_t start, std::int64_t end, std::optional<QString> speaker)
{
    Segment segment = TestSupport::segment(index, start, end, QStringLiteral(" text %1").arg(index));
    segment.speaker = speaker;
    // The single token carries the same speaker as its segment, so a test can tell whether
    // labelling and renaming reach the tokens too.
    Token token;
    token.text = segment.text;
    token.speaker = speaker;
    segment.tokens = {token};
    return segment;
}

} // namespace

TEST(SpeakerLabelsTest, aChannelSpeaksWhenItHasMoreThanATenthAboveEveryOther)
{
    // Each case is a single tick, so its sums are the row itself. In the first, 10 beats 1.1 × 9 =
    // 9.9; with three channels, 5 fails against 1.1 × 4.9 = 5.39.
    const struct {
        int channels;
        std::vector<float> sums;
        std::optional<int> expected;
    } cases[] = {
        {2, {10, 9}, 0},
        {2, {9, 10}, 1},
        {2, {10, 9.1f}, std::nullopt}, // 10 is not more than 1.1 × 9.1
        {2, {10, 10}, std::nullopt},
        {2, {0, 0}, std::nullopt}, // silence
        {2, {0.001f, 0}, 0},
        {3, {1, 5, 1}, 1},
        {3, {5, 4.9f, 1}, std::nullopt}, // two close, whatever the third
        {6, {0, 0, 3, 0.5f, 0, 0}, 2},
        {1, {10}, std::nullopt}, // one channel tells nobody apart
    };
    for (const auto &c : cases) {
        const ChannelEnergy energy = energyOf(c.channels, {c.sums});
        EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 0, 1), c.expected) << c.channels << " " << c.sums[0];
    }
}

TEST(SpeakerLabelsTest, theSegmentsTimeIsWhatCounts)
{
    // Ticks 0-1 the first channel, 2-3 the second, 4-5 both alike.
    const ChannelEnergy energy = energyOf(2, {{5, 0}, {4, 1}, {0, 5}, {1, 4}, {3, 3}, {2, 2}});
    EXPECT_EQ(energy.tickCount(), 6);
    // The end tick is excluded: ticks 0 and 1 add up to 9 against 1. Including tick 2 would make
    // it 9 against 6.
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 0, 2), 0);
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 2, 4), 1);
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 4, 6), std::nullopt);
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 0, 4), std::nullopt) << "10 against 10";
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 1, 1), std::nullopt) << "no time";
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, 2, 100), 1) << "past the end counts as silence";
    // A start before the recording gives the same answer as starting at tick 0.
    EXPECT_EQ(SpeakerLabels::dominantChannel(energy, -5, 2), 0);

    // Two segments start with an old name to show that labelling overwrites it and, where no
    // channel wins (5 against 5 in the last), clears it. Channel 0 becomes "Speaker 1".
    QList<Segment> segments{spoken(0, 0, 2, std::nullopt), spoken(1, 2, 4, QStringLiteral("old")),
                            spoken(2, 4, 6, QStringLiteral("old"))};
    SpeakerLabels::labelByChannel(&segments, energy);
    EXPECT_EQ(segments[0].speaker, QStringLiteral("Speaker 1"));
    EXPECT_EQ(segments[1].speaker, QStringLiteral("Speaker 2"));
    EXPECT_EQ(segments[2].speaker, std::nullopt);
    for (const Segment &segment : segments)
        EXPECT_EQ(segment.tokens[0].speaker, segment.speaker) << "tokens say who the segment is";
}

TEST(SpeakerLabelsTest, renamingChangesOneSpeakerEverywhereAndNothingElse)
{
    Transcription transcription = TestSupport::transcription(
        {spoken(0, 0, 10, QStringLiteral("Speaker 2")), spoken(1, 10, 20, QStringLiteral("Speaker 1")),
         spoken(2, 20, 30, std::nullopt), spoken(3, 30, 40, QStringLiteral("Speaker 2"))});
    // Names come in order of first appearance, each once, and segments without a speaker add none.
    EXPECT_EQ(SpeakerLabels::speakers(transcription), (QStringList{"Speaker 2", "Speaker 1"}));

    const Transcription renamed =
        SpeakerLabels::renamed(transcription, QStringLiteral("Speaker 2"), QStringLiteral("  Dr. Schäfer "));
    EXPECT_EQ(SpeakerLabels::speakers(renamed), (QStringList{"Dr. Schäfer", "Speaker 1"}));
    for (qsizetype i = 0; i < transcription.segments.size(); ++i) {
        const Segment &before = transcription.segments[i];
        const Segment &after = renamed.segments[i];
        const auto expected = before.speaker == QStringLiteral("Speaker 2")
                                  ? std::optional(QStringLiteral("Dr. Schäfer"))
                                  : before.speaker;
        EXPECT_EQ(after.speaker, expected) << i;
        EXPECT_EQ(after.tokens[0].speaker, expected) << i;
        // Putting the old speaker back into a copy and comparing whole segments catches a change
        // to any other compared field.
        Segment unnamed = after;
        unnamed.speaker = before.speaker;
        unnamed.tokens[0].speaker = before.tokens[0].speaker;
        EXPECT_EQ(unnamed, before) << "only the name changes";
    }

    // A name another speaker has joins the two.
    const Transcription joined =
        SpeakerLabels::renamed(renamed, QStringLiteral("Speaker 1"), QStringLiteral("Dr. Schäfer"));
    EXPECT_EQ(SpeakerLabels::speakers(joined), QStringList{"Dr. Schäfer"});
    // Nothing to rename to, or no such speaker: unchanged.
    EXPECT_EQ(SpeakerLabels::renamed(transcription, QStringLiteral("Speaker 1"), QStringLiteral("  ")), transcription);
    EXPECT_EQ(SpeakerLabels::renamed(transcription, QStringLiteral("Nobody"), QStringLiteral("X")), transcription);
}
