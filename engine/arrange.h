// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Graphic arrangement: from the field rectangle, the tracking homography and
// every graphic's settings to the camera and the draw items of one frame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/draw_item.h"
#include "graphics/graphic.h"
#include "records/camera.h"
#include "tracking/field.h"
#include "tracking/tracking_types.h"

namespace vdt {

struct SceneSettings;

// A value with its uncertainty in the same unit.
struct Estimate {
    double value = 0;
    double spread = 1e6;
};

// Pixels to coordinates centred on the picture and divided by half its width.
cv::Matx33d normalisingMatrix(int width, int height);

// tan² of half the horizontal angle of view that makes the corners a true
// rectangle, with its spread under small moves of the corners.
Estimate rectangleEstimate(const Corners& corners, int width, int height);

// The inverse-variance mean of the tracker's fit, the rectangle estimate and
// a fixed prior, at least 0.
double combinedViewMeasure(const Estimate& trackerFit, const Estimate& rectangle);

// How far the views disagree about which way is up, 0 to 1; 0 with fewer
// than two views.
double uprightConfidence(const cv::Matx33d& ground, int width, int height, double viewMeasure,
                         const std::vector<Homography>& views);

// The pinhole camera that sees the ground as `ground` does, for the view
// measure x and a scale on heights.
Camera cameraFromGround(const cv::Matx33d& ground, int width, int height, double viewMeasure, double heightScale);

// The camera for one frame (tracking homography times the projection), with
// its vertical leaned by `lean` degrees and drawn upright by `upright`.
cv::Matx34d frameCamera(const Homography& tracking, const Camera& camera, double lean, double upright);

// The spin angle after dt ms, in degrees between -180 and 180.
double advanceSpin(double degrees, float turnsAMinute, double dtMs);

// The direction towards the light for all graphics, z up.
std::array<double, 3> lightDirection(float lightFrom, float lightHeight);

// The solid's own units to metres, 4 x 4 row-major.
cv::Matx44d solidPlace(const GraphicSettings& graphic, double aspect, double spinDegrees, bool isModel);

// What the engine knows of one graphic this frame, beside its settings.
struct GraphicFrame {
    float fade = 0;
    double aspect = 1; // picture width / height
    double spinDegrees = 0;
    bool hasModel = false;
    bool solidReady = false; // the picture's own solid exists
};

// The frame's geometry shared by all graphics.
struct FrameGeometry {
    bool fieldUsable = false;
    cv::Matx33d toFrame = cv::Matx33d::eye(); // metres to this frame's straight pixels
    Camera camera;
    cv::Matx34d frameCamera;
    int width = 0, height = 0;
    float trackingFade = 0, onAirFade = 0;
    std::array<double, 3> light{};
};

// Draw items in drawing order: flat ground items, shadows, standing items
// farthest first, screen items. `frames` runs beside `graphics`.
std::vector<DrawItem> arrangeGraphics(const std::vector<GraphicSettings>& graphics,
                                      const std::vector<GraphicFrame>& frames, const FrameGeometry& geometry);

// Number of items of each path: flat, shadow, standing, screen.
std::array<int32_t, 4> countItems(const std::vector<DrawItem>& items);

// The engine's arrangement state from frame to frame.
class Arrangement {
public:
    // The field homography, the smoothed view measure and the camera.
    void placeField(const SceneSettings& scene, bool usable, uint64_t generation, const TrackResult& track, int width,
                    int height, double dtMs);
    void arrange(const SceneSettings& scene, const std::vector<GraphicFrame>& frames, float trackingFade,
                 float onAirFade);

    FrameGeometry geometry;
    std::array<double, 2> viewEstimate = {0, 0}; // smoothed view measure and upright confidence
    std::array<double, 3> eye{};                 // last valid camera position, for the shadow pass
    std::vector<DrawItem> items;                 // this frame's, in drawing order, for the draw step

private:
    bool smoothed = false;
    uint64_t smoothedGeneration = 0;
};

} // namespace vdt
