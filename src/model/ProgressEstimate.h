#pragma once

#include <QString>

#include <chrono>
#include <optional>

// The time-left estimate of a running task: the average speed since the first
// progress value of the current run, shown once at least 2 points of progress
// and 2 seconds lie behind it, and never at 100 %.
class ProgressEstimate {
public:
    using Clock = std::chrono::steady_clock;

    struct Anchor {
        double progress = 0;
        Clock::time_point date;
        friend bool operator==(const Anchor &, const Anchor &) = default;
    };

    // Called whenever the task's progress value changes; nullopt when the task
    // is not in progress. Progress that falls back starts a new estimate.
    void progressChanged(std::optional<double> value, Clock::time_point now);

    // Seconds left at progress x, rounded to whole seconds; nullopt while there
    // is no estimate yet.
    std::optional<qint64> secondsLeft(double x, Clock::time_point now) const;

    const std::optional<Anchor> &anchor() const { return m_anchor; }

    // "m:ss", or "h:mm:ss" from one hour on.
    static QString countdownText(qint64 seconds);
    // Progress as a whole percent.
    static int percent(double x);

private:
    std::optional<Anchor> m_anchor;
};
