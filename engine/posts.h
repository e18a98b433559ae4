// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// "Match a real post": the height and lean corrections that make a post of
// known height, standing on a ground point, reach a top the operator dragged
// out in the picture.
#pragma once

#include <opencv2/core.hpp>

#include "tracking/tracking_types.h"

namespace vdt {

// What the frame's camera is built from, as the arrangement builds it.
struct PostFrame {
    cv::Size frame;                             // picture pixels
    double viewMeasure = 0;                     // tan² of half the horizontal angle of view
    double upright = 0;                         // upright confidence of the frame's camera
    cv::Matx33d ground = cv::Matx33d::eye();    // metres to reference straight pixels
    Homography tracking = identityHomography(); // reference to this frame's straight pixels
};

// Sets `postHeight` (0.1 to 10) and `postLean` (degrees, -60 to 60) and
// returns true; false, changing nothing, when the camera cannot be made, the
// height is not positive or the drawn post is under 5 % of the expected one.
bool matchPost(const PostFrame& frame, cv::Point2d foot, double height, cv::Point2d top, float& postHeight,
               float& postLean);

} // namespace vdt
