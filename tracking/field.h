// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The field model: the coordinate systems every stage shares, the calibration
// homography from the four corners, and the operator's rules for the corners
// and the rectangle's size.
//
// Ground metres: the rectangle runs (0, 0), (W, 0), (W, L), (0, L) for corners
// 0 to 3. Picture pixels have their centres on whole numbers. Straight pixels
// are picture pixels with the lens curve taken out. The reference picture is
// the first view of a scan; corners and view homographies live in its straight
// pixels at full resolution. The tracker itself works in processing pixels,
// reduced by s = min(1, 960 / width).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tracking/tracking_types.h"

namespace vdt {

using Corners = std::array<cv::Point2f, 4>;

cv::Matx33d toMatx(const Homography& h);
Homography toHomography(const cv::Matx33d& h);

// Divides by the bottom-right entry unless it is within 1e-12 of zero.
cv::Matx33d normalised(const cv::Matx33d& h);
cv::Point2d mapPoint(const cv::Matx33d& h, cv::Point2d p);

// The mean distance, over the picture's four corners, between where `a` and
// where `b` put them: how far a measured homography is from the true one.
double cornerError(const cv::Matx33d& a, const cv::Matx33d& b, cv::Size picture);

double processingScale(int fullWidth);
cv::Size processingSize(cv::Size full);
// S: full-resolution position x to s x + (s - 1) / 2, the same for y.
cv::Matx33d processingMatrix(double s);
// S^-1 H S, normalised: a processing-pixel homography at full resolution.
cv::Matx33d toFullResolution(const cv::Matx33d& h, double s);

// C: ground metres to reference straight pixels, exact through the four corners.
cv::Matx33d calibrationHomography(const Corners& corners, float width, float length);

// Ground-bound graphics are drawn only over a rectangle that has not collapsed
// and whose corners are expressed in the engine's current scan.
bool fieldUsable(const Corners& corners, uint64_t generation, uint64_t generationSeen);

// What "Reset the corners" writes for a picture of this size.
Corners defaultCorners(int width, int height);
inline constexpr float defaultFieldWidth = 20, defaultFieldLength = 12;

struct StandardSize {
    const char* name;
    float across;
    float away;
};
extern const std::array<StandardSize, 5> standardSizes;

// Carries corners from the old reference into the new one: through the
// restart homography (old straight pixels to current straight pixels), back to
// picture pixels with the old lens curve, straightened with the new one.
Corners carryCorners(const Corners& corners, const Homography& restart, double lensBefore, double lensNow,
                     cv::Size picture);

// Where the corners lie in the current picture's own pixels: T, then the
// lens curve taken back out.
std::vector<cv::Point2f> cornersInPicture(const Corners& corners, const Homography& tracking, double lens,
                                          cv::Size picture);

// The "Tracking" value of the status bar.
struct Grade {
    const char* text;
    uint32_t colour; // 0xRRGGBB
};
Grade trackingGrade(bool videoRunning, bool tracked, float quality);

// Texts of the Field panel.
inline constexpr const char* fieldHelpText =
    "Drag the four corners in the preview onto a rectangle you can see on the ground, such as the penalty area.";
inline constexpr const char* rescanLabel = "Scan the field from this picture";
inline constexpr const char* learningLabel = "Keep learning new views";
inline constexpr const char* sizeHeading = "Size of the rectangle";
inline constexpr const char* standardSizeLabel = "Choose a standard size";
inline constexpr const char* acrossFormat = "Across the picture: %.2f m";
inline constexpr const char* awayFormat = "Away from the camera: %.2f m";
inline constexpr float sizeDragSpeed = 0.1f, sizeMinimum = 0.1f, sizeMaximum = 500;
inline constexpr const char* colourHeading = "Field colour";
inline constexpr const char* measureColourLabel = "Measure inside the rectangle";
inline constexpr const char* colourHelpText =
    "Used to keep players in front of the graphic and to follow light and shadow.";
inline constexpr const char* resetCornersLabel = "Reset the corners";

// The Field panel's "Lens" section.
inline constexpr const char* lensHeading = "Lens";
inline constexpr const char* measureLensLabel = "Measure the lens curve while scanning";
inline constexpr const char* lensNotMeasuredText =
    "Not measured yet. Move the camera slowly from side to side while this page is open.";
inline constexpr const char* lensStraightText = "Measured: the picture is straight, so nothing needs correcting.";
inline constexpr const char* lensCorrectedText = "Measured and corrected.";
inline constexpr const char* lensCurveLabel = "Lens curve";
inline constexpr const char* lensCurveFormat = "%.0f%%";
inline constexpr float lensCurveLowest = -0.10f, lensCurveHighest = 0.30f;
inline constexpr const char* measureAgainLabel = "Measure again";
// The grey text under "Lens": whether an accepted fit exists, and what it left.
const char* lensStateText(int acceptedPairs, double lensNow);

// The Field panel's "Things that stand up" section.
inline constexpr const char* uprightHeading = "Things that stand up";
inline constexpr const char* postMatchingText =
    "While the camera is still, drag in the preview from the foot of the real post to its top.";
inline constexpr const char* postIdleText =
    "The four posts in the preview are as high as a football goal. If real "
    "goalposts look taller or lean differently, match the posts to one of them.";
inline constexpr const char* matchPostLabel = "Match a real post";
inline constexpr const char* cancelPostLabel = "Cancel";
inline constexpr const char* postHeightFormat = "Its height: %.2f m";
inline constexpr float postHeightSpeed = 0.01f, postHeightLowest = 0.3f, postHeightHighest = 30;
inline constexpr const char* heightCorrectionLabel = "Height correction";
inline constexpr float heightCorrectionLowest = 0.3f, heightCorrectionHighest = 3;
inline constexpr const char* leanCorrectionLabel = "Lean correction";
inline constexpr const char* leanFormat = "%.1f degrees";
inline constexpr float leanLowest = -30, leanHighest = 30;
inline constexpr const char* viewAngleLabel = "Angle of view";
inline constexpr const char* viewAngleSetFormat = "%.0f degrees";
inline constexpr const char* viewAngleWorkedOutFormat = "%.0f degrees, worked out";
inline constexpr float viewAngleHighest = 110;
// The angle the "Angle of view" slider shows: the set one, or the one worked
// out from the engine's smoothed view measure.
double shownViewAngle(float viewAngle, double viewMeasure);
std::string viewsStoredText(int views);

} // namespace vdt
