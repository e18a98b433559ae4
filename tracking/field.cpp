// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/field.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <opencv2/imgproc.hpp>

#include "tracking/lens.h"

namespace vdt {

namespace {

// Shoelace formula: half the sum of the cross products of neighbouring corners. The sign only
// tells which way round the corners run. For (0, 0), (4, 0), (4, 5), (0, 5) the terms are 0, 20,
// 20 and 0, so the area is 20. A rectangle dragged into a bow tie has lobes of opposite sign that
// cancel, so it counts as collapsed too.
double signedArea(const Corners& corners) {
    double twice = 0;
    for (size_t i = 0; i < 4; i++) {
        const cv::Point2f& a = corners[i];
        const cv::Point2f& b = corners[(i + 1) % 4];
        twice += double(a.x) * b.y - double(b.x) * a.y;
    }
    return twice / 2;
}

} // namespace

cv::Matx33d toMatx(const Homography& h) {
    return cv::Matx33d(h.data());
}

Homography toHomography(const cv::Matx33d& h) {
    Homography out;
    for (int i = 0; i < 9; i++)
        out[size_t(i)] = h.val[i];
    return out;
}

cv::Matx33d normalised(const cv::Matx33d& h) {
    if (std::abs(h(2, 2)) > 1e-12)
        return h * (1.0 / h(2, 2));
    // The scale of a homography is free, so the matrix maps points the same way undivided;
    // dividing by an entry this small would only blow up the others.
    return h;
}

cv::Point2d mapPoint(const cv::Matx33d& h, cv::Point2d p) {
    cv::Vec3d q = h * cv::Vec3d(p.x, p.y, 1);
    return {q[0] / q[2], q[1] / q[2]};
}

double cornerError(const cv::Matx33d& a, const cv::Matx33d& b, cv::Size picture) {
    double w = picture.width, h = picture.height, sum = 0;
    for (auto& p : {cv::Point2d(0, 0), cv::Point2d(w, 0), cv::Point2d(w, h), cv::Point2d(0, h)})
        sum += cv::norm(mapPoint(a, p) - mapPoint(b, p));
    return sum / 4;
}

double processingScale(int fullWidth) {
    // Pictures are never enlarged: a width of 1920 gives 0.5, a width of 640 gives 1, and so does
    // a width of zero or less.
    return fullWidth > 0 ? std::min(1.0, 960.0 / fullWidth) : 1.0;
}

cv::Size processingSize(cv::Size full) {
    double s = processingScale(full.width);
    return {int(std::lround(s * full.width)), int(std::lround(s * full.height))};
}

cv::Matx33d processingMatrix(double s) {
    // The offset comes from pixel centres lying on whole numbers. With s = 0.5, full pixels 0 and
    // 1 share processing pixel 0; their common middle 0.5 maps to 0.25 - 0.25 = 0. Without the
    // offset everything would sit a quarter of a pixel off.
    return cv::Matx33d(s, 0, s / 2 - 0.5, 0, s, s / 2 - 0.5, 0, 0, 1);
}

cv::Matx33d toFullResolution(const cv::Matx33d& h, double s) {
    cv::Matx33d S = processingMatrix(s);
    // Read from the right: a full-resolution point goes down to processing pixels, through H, and
    // back up.
    return normalised(S.inv() * h * S);
}

cv::Matx33d calibrationHomography(const Corners& corners, float width, float length) {
    // Same order as corners 0 to 3; the transform pairs them by index.
    cv::Point2f ground[4] = {{0, 0}, {width, 0}, {width, length}, {0, length}};
    cv::Mat C = cv::getPerspectiveTransform(ground, corners.data());
    return normalised(cv::Matx33d(C));
}

bool fieldUsable(const Corners& corners, uint64_t generation, uint64_t generationSeen) {
    // The area is in square pixels and taken without its sign, so corners in either direction
    // pass. A differing generation means that the corners were set against another scan's
    // reference, where their numbers mean a different place.
    return std::abs(signedArea(corners)) > 16 && generation == generationSeen;
}

Corners defaultCorners(int width, int height) {
    float w = float(width), h = float(height);
    return {cv::Point2f(0.3f * w, 0.48f * h), cv::Point2f(0.7f * w, 0.48f * h), cv::Point2f(0.8f * w, 0.8f * h),
            cv::Point2f(0.2f * w, 0.8f * h)};
}

const std::array<StandardSize, 5> standardSizes = {{
    {"Football penalty area, from the side", 16.5f, 40.32f},
    {"Football penalty area, from behind the goal", 40.32f, 16.5f},
    {"Football goal area, from the side", 5.5f, 18.32f},
    {"Tennis court, from the end", 10.97f, 23.77f},
    {"Basketball court, from the side", 28, 15},
}};

Corners carryCorners(const Corners& corners, const Homography& restart, double lensBefore, double lensNow,
                     cv::Size picture) {
    cv::Matx33d T = toMatx(restart);
    Corners carried;
    for (size_t i = 0; i < 4; i++) {
        cv::Point2d current = mapPoint(T, corners[i]);
        // The restart homography ends in pixels straightened with the old curve, so the old curve
        // has to be taken out before the new one is put in. Using lensNow for both would cancel
        // out and lose the change of curve.
        cv::Point2d seen = unstraighten(current, lensBefore, picture);
        carried[i] = cv::Point2f(straighten(seen, lensNow, picture));
    }
    return carried;
}

std::vector<cv::Point2f> cornersInPicture(const Corners& corners, const Homography& tracking, double lens,
                                          cv::Size picture) {
    cv::Matx33d T = toMatx(tracking);
    std::vector<cv::Point2f> seen;
    // Corners outside the picture are kept, so the result has four points in corner order.
    for (auto& corner : corners)
        seen.emplace_back(unstraighten(mapPoint(T, corner), lens, picture));
    return seen;
}

Grade trackingGrade(bool videoRunning, bool tracked, float quality) {
    // The order matters: tracked and quality count only while video runs, and quality only while
    // tracked. A quality of exactly 0.35 is still "Fair".
    if (!videoRunning)
        return {"-", 0xEBEEF2};
    if (!tracked)
        return {"Lost", 0xE84848};
    if (quality > 0.35f)
        return {"Good", 0x2EC48E};
    return {"Fair", 0xF0B040};
}

std::string viewsStoredText(int views) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "Then move the camera slowly over the area you will show. New views are stored as you go: %d so far.",
                  views);
    return text;
}

const char* lensStateText(int acceptedPairs, double lensNow) {
    if (acceptedPairs <= 1)
        return lensNotMeasuredText;
    // At the middle of the left or right edge, k = 0.005 moves a point by 0.5 % of half the width,
    // 4.8 pixels in a picture 1920 wide.
    return std::abs(lensNow) < 0.005 ? lensStraightText : lensCorrectedText;
}

double shownViewAngle(float viewAngle, double viewMeasure) {
    // A negative setting stands for "work it out"; zero and above is shown as set.
    if (viewAngle >= 0)
        return viewAngle;
    // The measure is used as the squared tangent of half the angle: 0.25 gives atan(0.5) = 26.6
    // degrees, shown as about 53. A negative measure is raised to 0, as its root would not be a
    // number.
    return 2 * std::atan(std::sqrt(std::max(viewMeasure, 0.0))) * 180 / M_PI;
}

} // namespace vdt
