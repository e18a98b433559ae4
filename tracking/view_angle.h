// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The angle of view from the stored views: a camera that only pans and tilts
// about a fixed point maps one view into another by a homography whose shape
// reveals tan² of half its horizontal angle of view.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

namespace vdt {

// (value, spread) of tan²(half the horizontal angle of view) over the views'
// homographies from the reference (processing pixels of a w × h picture);
// (0, 1 000 000) without a usable fit.
std::array<double, 2> angleOfViewFit(const std::vector<cv::Matx33d>& views, cv::Size picture);

} // namespace vdt
