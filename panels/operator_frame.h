// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One pass of the operator window: take the engine's news, draw the layout and
// hand the operator's settings back to the engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "session/status_bar.h"

namespace vdt {

struct OperatorView;

// How a picture of w × h is fitted, letterboxed, into an area: pixel (px, py)
// is shown at (x + k·(px + 0.5), y + k·(py + 0.5)).
struct PictureFit {
    double x = 0, y = 0, k = 0;
};
PictureFit fitPicture(double areaX, double areaY, double areaWidth, double areaHeight, int width, int height);

// What the preview says while it has no picture to show.
std::string placeholderText(bool hasSource, const std::string& sourceStatus, const std::string& engineError);

void operatorFrame(OperatorView& ui, float width, float height);

} // namespace vdt
