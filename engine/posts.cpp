// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "engine/posts.h"

#include <algorithm>
#include <cmath>

#include "engine/arrange.h"

namespace vdt {

// Projects the foot through the frame's camera, solves for the factor on `b` that puts the post's
// top on row `top.y`, then for the lean that brings it to column `top.x`.
bool matchPost(const PostFrame& frame, cv::Point2d foot, double b, cv::Point2d top, float& postHeight,
               float& postLean) {
    Camera camera = cameraFromGround(frame.ground, frame.frame.width, frame.frame.height, frame.viewMeasure, 1);
    if (!camera.valid || !(b > 0))
        return false;
    cv::Matx34d P = vdt::frameCamera(frame.tracking, camera, 0, frame.upright);
    cv::Vec3d seen = P * cv::Vec4d(foot.x, foot.y, 0, 1);
    double X = seen[0], Y = seen[1], W = seen[2];
    double xt = top.x, yt = top.y, cy = (frame.frame.height - 1) / 2.0;
    double g = (P(1, 2) - yt * P(2, 2)) * b;
    double h = cy * P(2, 2) - P(1, 2);
    // Both are divisors below.
    if (std::abs(h) < 1e-12 || std::abs(g) < 1e-12)
        return false;
    double f = (yt * W - Y) / g;
    if (!(f > 0.05))
        return false;
    // The sideways gap left at the solved height gives the lean's tangent, so this needs `f`
    // before it is clamped.
    double lean = std::atan(((xt * W - X) / b - (P(0, 2) - xt * P(2, 2)) * f) / h / f) * 180 / M_PI;
    // A factor of 0.07 passes the test above but is stored as 0.1.
    postHeight = float(std::clamp(f, 0.1, 10.0));
    postLean = float(std::clamp(lean, -60.0, 60.0));
    return true;
}

} // namespace vdt
