#pragma once

#include <QString>

#include <cstdint>

// "HH:MM:SS" of a tick count; hundredths dropped, hours not capped.
QString timestampText(std::int64_t ticks);
// ".mmm" of a tick count; the last digit is always 0.
QString millisecondSuffix(std::int64_t ticks);
// "MM:SS", or "HH:MM:SS" from one hour on, of a number of seconds.
QString durationText(double seconds);
