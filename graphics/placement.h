// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The rules that place graphics: their kinds, the settings a new, copied or
// re-loaded graphic gets, screen corners and the look's reset values.
#pragma once

#include <cstddef>

#include <opencv2/core.hpp>

#include "graphics/graphic.h"

namespace vdt {

constexpr size_t maxGraphics = 8;
constexpr float flatStrength = 0.88f; // a graphic lying flat on the ground
constexpr float otherStrength = 1.0f; // standing, raised, a model or on the screen

// The field rectangle's two extents in metres.
struct FieldSize {
    float width = 20;
    float length = 12;
};

enum class Placement { Lying, Standing, Screen };

Placement placementOf(const GraphicSettings& graphic);

// Not on the screen, no model, and neither standing, thick nor raised.
bool liesFlat(const GraphicSettings& graphic, bool hasModel);

// "Lying on the ground", "Standing up" or "Fixed on the screen" chosen in the panel.
void choosePlacement(GraphicSettings& graphic, Placement placement);

// After a pass of the panel: a strength still at the old kind's default takes
// the new kind's default when the graphic went between lying flat and not.
void strengthFollowsKind(GraphicSettings& graphic, bool wasFlat, bool hasModel);

enum class ScreenCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// Width / height of the output picture; 16:9 while no frame size is known.
double outputAspect(int frameWidth, int frameHeight);

void placeInCorner(GraphicSettings& graphic, ScreenCorner corner, double outputAspect, const cv::Mat& picture);

// "Centre in the rectangle".
void centreInRectangle(GraphicSettings& graphic, const FieldSize& field);

// "Lean back": 90 - standAngle, 0 to 80 degrees.
float leanBack(const GraphicSettings& graphic);
void setLeanBack(GraphicSettings& graphic, float degrees);

// Moves the graphic by 1.1 widths along its turned x axis, towards the
// rectangle's middle.
void placeBeside(GraphicSettings& graphic, const FieldSize& field);

// The first graphic's defaults (id 0).
GraphicSettings firstGraphicSettings();

// Settings for a graphic added from a file, from the selected graphic's.
GraphicSettings newGraphicSettings(const GraphicSettings& selected, bool selectedHasModel, bool newHasModel,
                                   const FieldSize& field);

GraphicSettings copiedSettings(const GraphicSettings& selected, const FieldSize& field);

// The selected graphic's settings when its content is replaced.
void applyReplace(GraphicSettings& graphic, bool newHasModel, bool oldHasModel);

GraphicSettings scoreboardSettings(const FieldSize& field);

// The reset value of `strength`, which depends on how the graphic lies.
float resetStrength(const GraphicSettings& graphic, bool hasModel);

// "Reset the look".
void resetLook(GraphicSettings& graphic, bool hasModel);

// Thickness is offered to animations only when they are nowhere see-through.
// The answer is kept for the picture last examined.
class SeeThroughCheck {
public:
    bool thicknessOffered(const GraphicContent& content);

private:
    cv::Mat examined; // held, so that its memory cannot come back as another picture
    bool answer = true;
};

} // namespace vdt
