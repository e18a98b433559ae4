// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Measuring the lens curve: pairs of stored views that overlap by a fair
// pan, tracked point to point, and the curve that lets one homography explain
// each pair best.
#pragma once

#include <atomic>
#include <vector>

#include <opencv2/core.hpp>

#include "tracking/tracking_types.h"

namespace vdt {

// A copy of one stored view, as the measurement works on it.
struct LensView {
    cv::Mat picture;        // straightened with the curve in force, processing pixels
    cv::Matx33d homography; // reference to this view
    std::vector<cv::Point2f> trackPoints;
};

// Points of one view pair, both taken back to the camera's own picture.
struct LensPairSet {
    std::vector<cv::Point2f> from, to;
};

// At most 8 sets, from the last views back, each of at least 50 pairs.
std::vector<LensPairSet> collectLensPairs(const std::vector<LensView>& views, double lensInForce);

// Root mean square, in processing pixels, of how far one homography per set
// misses its pairs once both sides are straightened with `k`; each miss
// counts at most 2 pixels.
double lensCurveError(const std::vector<LensPairSet>& sets, double k, cv::Size picture);

// The sampled curve with the smallest error, refined by a parabola, when it
// lowers the error below 95 % of the curve in force; otherwise that curve.
LensFit chooseLensCurve(const std::vector<LensPairSet>& sets, double lensInForce, cv::Size picture,
                        const std::atomic<bool>& cancelled);

// The whole measurement over copies of the views.
LensFit measureLensCurve(const std::vector<LensView>& views, double lensInForce, const std::atomic<bool>& cancelled);

} // namespace vdt
