#include "TimeText.h"

#include <cmath>

namespace {

QString twoDigits(double value)
{
    return QString::number(static_cast<long long>(value)).rightJustified(2, QLatin1Char('0'));
}

} // namespace

QString timestampText(std::int64_t ticks)
{
    const double s = std::floor(double(ticks) / 100);
    const double h = std::floor(s / 3600);
    const double r = std::fmod(s, 3600);
    const double m = std::floor(r / 60);
    const double c = std::floor(std::fmod(r, 60));
    return twoDigits(h) + u':' + twoDigits(m) + u':' + twoDigits(c);
}

QString millisecondSuffix(std::int64_t ticks)
{
    const double ms = std::floor(std::fmod(double(ticks), 100)) * 10;
    return u'.' + QString::number(static_cast<long long>(ms)).rightJustified(3, QLatin1Char('0'));
}

QString durationText(double seconds)
{
    const double h = std::floor(seconds / 3600);
    const double r = std::fmod(seconds, 3600);
    const double m = std::floor(r / 60);
    const double c = std::floor(std::fmod(r, 60));
    if (h == 0)
        return twoDigits(m) + u':' + twoDigits(c);
    return twoDigits(h) + u':' + twoDigits(m) + u':' + twoDigits(c);
}
