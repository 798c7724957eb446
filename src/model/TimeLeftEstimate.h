#pragma once

#include <QList>

#include <chrono>
#include <optional>

// When a running task will end, as its row counts down to it. The pace of a
// run swings with the machine's load, and an estimate made afresh from each
// progress value jumped up and down with it (0:27, then 2:13), or stayed high
// after the pace picked up ("1:15 left" a second before the end). Here the
// pace is that of the last `paceWindow` and two rules hold:
//   - the time shown is never below what the remaining work needs at that
//     pace: when the countdown falls below it, it rises to it, no further;
//   - above it, the countdown runs on with the clock and glides down towards
//     it, half way every `glideHalfLife`.
// A first estimate is made once the run has moved 2 points in 2 seconds.
class TimeLeftEstimate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds paceWindow{10};
    static constexpr std::chrono::seconds glideHalfLife{2};

    // The task's progress value at `now`; nullopt when it is not running. A
    // value below the last starts a new run.
    void progressChanged(std::optional<double> value, Clock::time_point now);

    // When the run ends as shown; nullopt while there is no estimate.
    std::optional<Clock::time_point> endTime() const { return m_endTime; }
    // The whole seconds shown at `now` (counted up: 0.2 s left shows 0:01).
    std::optional<qint64> secondsLeft(Clock::time_point now) const;

private:
    struct Sample {
        double progress = 0;
        Clock::time_point at;
    };
    // The seconds the rest of the run needs at the pace of the samples kept.
    std::optional<double> neededAtCurrentPace() const;

    Sample m_start;
    QList<Sample> m_recent; // oldest first; one at most older than the window
    std::optional<Clock::time_point> m_endTime;
    bool m_running = false;
};
