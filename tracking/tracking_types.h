// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The records that leave the tracker: one frame's result, a lens fit and the
// stored scan that travels with a setup.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

namespace vdt {

using Homography = std::array<double, 9>; // row-major, acting on column vectors

inline constexpr Homography identityHomography() {
    return {1, 0, 0, 0, 1, 0, 0, 0, 1};
}

struct TrackResult {
    Homography homography = identityHomography();
    bool tracked = false;
    float quality = 0;
    int inliers = 0;
    int viewCount = 0;
    std::array<double, 2> angleFit = {0, 1000000};
    std::shared_ptr<const std::vector<Homography>> views;
    double totalMs = 0, preprocessMs = 0, warpMs = 0, flowMs = 0, homographyMs = 0;
};

struct LensFit {
    double k = 0;
    int pairs = 0;
    double errorBefore = 0;
    double errorAfter = 0;
};

struct StoredView {
    cv::Mat picture; // reduced grey picture
    cv::Mat ground;  // where features may be taken
    Homography homography = identityHomography();
};

struct FieldMemory {
    int pictureWidth = 0;
    int pictureHeight = 0;
    double lensCurve = 0;
    std::vector<StoredView> views;
};

} // namespace vdt
