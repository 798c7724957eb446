#include "TimeLeftEstimate.h"

#include <algorithm>
#include <cmath>

namespace {

double seconds(TimeLeftEstimate::Clock::duration span)
{
    return std::chrono::duration<double>(span).count();
}

} // namespace

void TimeLeftEstimate::progressChanged(std::optional<double> value, Clock::time_point now)
{
    if (!value || *value >= 1) {
        m_running = false;
        m_recent.clear();
        m_endTime.reset();
        return;
    }
    if (!m_running || *value < m_recent.last().progress) {
        m_running = true;
        m_start = Sample{*value, now};
        m_recent = {m_start};
        m_endTime.reset();
        return;
    }
    m_recent.append(Sample{*value, now});
    // One sample at least a window old measures the pace; older ones go.
    while (m_recent.size() > 2 && now - m_recent.at(1).at >= paceWindow)
        m_recent.removeFirst();

    const std::optional<double> needed = neededAtCurrentPace();
    if (!needed)
        return;
    const double counted = m_endTime ? std::max(0.0, seconds(*m_endTime - now)) : 0;
    double shown = *needed;
    if (m_endTime && counted > *needed) {
        const double sinceLast = seconds(now - m_recent.at(m_recent.size() - 2).at);
        const double kept = std::exp2(-sinceLast / double(glideHalfLife.count()));
        shown = *needed + (counted - *needed) * kept;
    }
    m_endTime = now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(shown));
}

std::optional<double> TimeLeftEstimate::neededAtCurrentPace() const
{
    const Sample &last = m_recent.last();
    if (last.progress - m_start.progress < 0.02 || last.at - m_start.at < std::chrono::seconds(2))
        return std::nullopt;
    const Sample &from = m_recent.first();
    const double done = last.progress - from.progress;
    const double span = seconds(last.at - from.at);
    if (done <= 0 || span <= 0)
        return std::nullopt;
    return (1 - last.progress) * span / done;
}

std::optional<qint64> TimeLeftEstimate::secondsLeft(Clock::time_point now) const
{
    if (!m_endTime)
        return std::nullopt;
    const double left = seconds(*m_endTime - now);
    // Up to the next whole second, but not for the rounding of the sums.
    return left > 1e-6 ? qint64(std::ceil(left - 1e-6)) : 0;
}
