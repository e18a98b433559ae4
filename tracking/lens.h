// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The lens curve k: straight(p) = c + r0 * v * (1 + k |v|^2), with c the
// picture centre, r0 half the picture width and v = (p - c) / r0. It applies at
// whatever scale a picture has, always with that picture's own size.
#pragma once

#include <opencv2/core.hpp>

namespace vdt {

cv::Point2d straighten(cv::Point2d picturePoint, double k, cv::Size picture);

// The inverse, by Newton steps; never returns a negative radius.
cv::Point2d unstraighten(cv::Point2d straightPoint, double k, cv::Size picture);

// Remap tables giving, for every straight pixel, its picture position, in
// OpenCV's fixed-point form. Empty when k is 0.
struct LensMaps {
    cv::Mat positions;     // CV_16SC2
    cv::Mat interpolation; // CV_16UC1
    bool empty() const { return positions.empty(); }
};

LensMaps buildLensMaps(double k, cv::Size picture);

} // namespace vdt
