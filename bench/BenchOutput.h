#pragma once

// What the benchmark programs print: medians, one "LABEL SECONDS" a line.

#include <algorithm>
#include <cstdio>
#include <vector>

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

inline void print(const char *label, double seconds)
{
    std::printf("%s %.6f\n", label, seconds);
    std::fflush(stdout);
}
