#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "model/TimeLeftEstimate.h"

using namespace std::chrono_literals;
using Clock = TimeLeftEstimate::Clock;

namespace {

struct Sample {
    double second;
    std::optional<double> progress;
};

struct TimeLeftCase {
    const char *rule;
    std::vector<Sample> samples;
    double askedAt; // seconds from the start
    std::optional<qint64> shown;
};

Clock::time_point at(Clock::time_point start, double second)
{
    return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(second));
}

} // namespace

// Each case feeds the progress values of one task and asks what its row shows.
TEST(TimeLeftEstimateTest, ShowsWhatTheRulesSay)
{
    const std::vector<TimeLeftCase> cases = {
        {"nothing before 2 seconds have passed", {{0, 0.1}, {1.5, 0.13}}, 1.5, std::nullopt},
        {"nothing before 2 points have been made", {{0, 0.1}, {3, 0.11}}, 3, std::nullopt},
        {"the first estimate: the rest at the pace so far", {{0, 0.1}, {4, 0.14}}, 4, 86},
        {"between values the count runs with the clock", {{0, 0.1}, {4, 0.14}}, 10, 80},
        {"and stops at zero", {{0, 0.1}, {4, 0.14}}, 200, 0},
        {"a part of a second left counts as a second", {{0, 0.1}, {4, 0.14}}, 89.5, 1},
        // 90 s shown at 10 s; then 2 points in the last 10 s need 440 s for
        // the 88 left: the count (80) rises to that, not beyond.
        {"below what the current pace needs it rises to that", {{0, 0}, {10, 0.1}, {20, 0.12}}, 20, 440},
        // 90 s shown at 10 s, counted down to 88; at the pace since the start
        // (16 points in 12 s) 63 s are needed: half the difference goes in 2 s.
        {"above what is needed it glides down, half way in 2 s", {{0, 0}, {10, 0.1}, {12, 0.16}}, 12, 76},
        // A slow start (240 s shown at 60 s), then 40 points in 10 s: the
        // count comes down to 17 s within those 10 s, where the average pace
        // since the start would still say 47.
        {"a pace that picks up brings the count down soon", {{0, 0}, {60, 0.2}, {70, 0.6}}, 70, 17},
        {"the pace is that of the last 10 seconds", {{0, 0}, {10, 0.5}, {20, 0.6}, {30, 0.7}}, 30, 30},
        {"a value long after the last: the pace over that time", {{0, 0}, {4, 0.04}, {100, 0.5}}, 100, 105},
        {"a lower value starts a new run, which waits again", {{0, 0.5}, {10, 0.8}, {11, 0.1}}, 11, std::nullopt},
        {"the new run's own pace", {{0, 0.5}, {10, 0.8}, {11, 0.1}, {14, 0.2}}, 14, 24},
        {"done: nothing", {{0, 0}, {10, 0.5}, {11, 1.0}}, 11, std::nullopt},
        {"no longer running: nothing", {{0, 0}, {10, 0.5}, {11, std::nullopt}}, 11, std::nullopt},
        {"running again: a new run", {{0, 0}, {10, 0.5}, {11, std::nullopt}, {12, 0.6}, {15, 0.7}}, 15, 9},
    };
    for (const TimeLeftCase &c : cases) {
        SCOPED_TRACE(c.rule);
        TimeLeftEstimate estimate;
        const Clock::time_point start = Clock::now();
        for (const Sample &sample : c.samples)
            estimate.progressChanged(sample.progress, at(start, sample.second));
        EXPECT_EQ(estimate.secondsLeft(at(start, c.askedAt)), c.shown) << c.rule;
    }
}

// Under a load that halves and doubles the pace every few seconds, the time
// shown follows the clock closely: it never rises by more than the current
// pace asks, and never lies below it.
TEST(TimeLeftEstimateTest, AVaryingLoadMovesTheCountLittle)
{
    TimeLeftEstimate estimate;
    const Clock::time_point start = Clock::now();
    double progress = 0;
    std::optional<qint64> previous;
    double previousSecond = 0;
    int rises = 0;
    for (int second = 1; second <= 120; ++second) {
        const double pace = (second / 5) % 2 == 0 ? 0.01 : 0.005; // per second
        progress += pace;
        if (progress >= 1)
            break;
        estimate.progressChanged(progress, at(start, second));
        const std::optional<qint64> shown = estimate.secondsLeft(at(start, second));
        if (previous && shown) {
            const double counted = double(*previous) - (second - previousSecond);
            if (*shown > counted + 1)
                ++rises;
            // Never more than twice the clock's count, the pace's own swing.
            EXPECT_LE(*shown, 2 * counted + 2) << "at " << second << " s";
        }
        if (shown) {
            previous = shown;
            previousSecond = second;
        }
    }
    ASSERT_TRUE(previous.has_value());
    EXPECT_LE(rises, 12) << "it rose at most once for each slow stretch";
}
