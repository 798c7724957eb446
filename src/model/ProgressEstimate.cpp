#include "ProgressEstimate.h"

#include <cmath>

void ProgressEstimate::progressChanged(std::optional<double> value, Clock::time_point now)
{
    if (!value) {
        m_anchor.reset();
        return;
    }
    if (!m_anchor || *value < m_anchor->progress)
        m_anchor = Anchor{*value, now};
}

std::optional<qint64> ProgressEstimate::secondsLeft(double x, Clock::time_point now) const
{
    if (!m_anchor)
        return std::nullopt;
    const double elapsed = std::chrono::duration<double>(now - m_anchor->date).count();
    const double done = x - m_anchor->progress;
    if (!(done >= 0.02 && elapsed >= 2 && x < 1))
        return std::nullopt;
    const double remaining = (1 - x) / (done / elapsed);
    return std::max<qint64>(0, std::llround(remaining));
}

QString ProgressEstimate::countdownText(qint64 seconds)
{
    seconds = std::max<qint64>(0, seconds);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    const QString ss = QString::number(s).rightJustified(2, QLatin1Char('0'));
    if (h > 0)
        return QString::number(h) + u':' + QString::number(m).rightJustified(2, QLatin1Char('0')) + u':' + ss;
    return QString::number(m) + u':' + ss;
}

int ProgressEstimate::percent(double x)
{
    return int(std::lround(x * 100));
}
