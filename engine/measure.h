// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Scene measurement straight from a frame: the colour of a pixel, where the
// grass is, and the field and line colours inside the rectangle. Also the
// operator side's field rules that change the SceneSettings: resetting the
// corners, changing the rectangle's size and following a new scan.
#pragma once

#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "frame/frame.h"
#include "records/scene.h"

namespace vdt {

// Red, green and blue, 0 to 1; x and y are clamped into the picture.
std::array<float, 3> colourAt(const VideoFrame& frame, int x, int y);

// The main grass area, 320 columns wide (non-zero = grass); empty when the
// picture has no clear grass colour.
cv::Mat grassMask(const VideoFrame& frame);

// Writes `fieldColour`, `lineColour` and `colourMeasured` from the polygon (the
// frame's own pixels); false, changing nothing, when there was nothing to measure.
bool measureFieldColour(const VideoFrame& frame, const std::vector<cv::Point2f>& polygon, SceneSettings& settings);

// "Measure inside the rectangle": the corners carried into the current picture.
bool measureInsideRectangle(const VideoFrame& frame, const EngineStatus& status, SceneSettings& settings);

// "Reset the corners": only once a picture size is known.
void resetCorners(SceneSettings& settings, int frameWidth, int frameHeight);

// Keeps every graphic in its place relative to the rectangle when its size
// changes: x and width follow the width, y the length.
void keepGraphicsOnRectangle(std::vector<GraphicSettings>& graphics, float oldWidth, float oldLength, float newWidth,
                             float newLength);

// A new size of the rectangle, keeping the graphics where they are on it.
void setFieldSize(SceneSettings& settings, float width, float length);

// Takes over a new scan number from the engine. Returns true when the corners
// had to be reset, so that the field colour should be measured once the
// picture is tracked again.
bool followNewScan(SceneSettings& settings, const EngineStatus& status);

// Takes over a newly accepted lens fit while "Measure the lens curve while
// scanning" is ticked, when it saw more than one view pair and differs from
// the curve in force by more than 0.005; `fitsSeen` remembers the last fit acted on.
void followLensFit(SceneSettings& settings, const EngineStatus& status, bool measuring, uint64_t& fitsSeen);

} // namespace vdt
