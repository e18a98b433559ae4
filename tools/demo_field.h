// The demo pitch's true penalty area, for subcommands that set the field as
// an operator would have dragged its corners.
#pragma once

#include <opencv2/core.hpp>

#include "inputs/demo.h"
#include "tracking/field.h"

namespace vdt::tool {

// "Football penalty area, from the side": 16.5 m out from the goal line and
// 40.32 m along it.
inline constexpr float penaltyAreaWidth = 16.5f, penaltyAreaLength = 40.32f;

// The penalty spot in field metres: 11 m out from the goal line, halfway along.
inline constexpr float penaltySpotX = 16.5f - 11.0f, penaltySpotY = 40.32f / 2;

// The penalty area as the demo draws it, in demo ground metres: 16.5 m out
// from the goal line, from 13.825 m to 54.15 m along it. Corner 0 is the far
// left one as the demo camera sees it.
inline Corners penaltyAreaCorners(const DemoScene& scene, double seconds) {
    const cv::Point2d ground[4] = {{16.5, 13.825}, {0, 13.825}, {0, 54.15}, {16.5, 54.15}};
    cv::Matx33d toPicture = demoGroundToPicture(scene, seconds);
    Corners corners;
    for (int i = 0; i < 4; i++) {
        cv::Vec3d p = toPicture * cv::Vec3d(ground[i].x, ground[i].y, 1);
        corners[i] = cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2]));
    }
    return corners;
}

} // namespace vdt::tool
