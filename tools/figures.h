// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Small statistics shared by the measuring subcommands.
#pragma once

#include <algorithm>
#include <vector>

namespace vdt::tool {

// The value at `share` (0 to 1) of the sorted values, nearest rank; 0 when empty.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty())
        return 0;
    size_t index = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(index), values.end());
    return values[index];
}

inline double mean(const std::vector<double>& values) {
    double sum = 0;
    for (double v : values)
        sum += v;
    return values.empty() ? 0 : sum / double(values.size());
}

} // namespace vdt::tool
