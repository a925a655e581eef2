#pragma once
// The middle of repeated measurements, as the benchmarks report them: a virtual machine's
// wake-up times drift from minute to minute, so one run can land anywhere in that spread.

#include <algorithm>
#include <vector>

// For an even count the upper of the two middle values, so the figure is one that was measured.
// 0 for no values.
inline double Median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The mean, beside the median: a few slow turns pull it up where the median does not move.
inline double Mean(const std::vector<double>& values) {
    if (values.empty()) {
        return 0;
    }
    double sum = 0;
    for (const double value : values) {
        sum += value;
    }
    return sum / static_cast<double>(values.size());
}
