// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The overlays of the preview and the pointer's work on them: the field's
// corners on the Field tab, the graphics' outlines and handles on the Graphic
// tab.
#pragma once

#include <vector>

#include "panels/preview_geometry.h"

struct ImVec2;

namespace vdt {

struct OperatorView;

// Every graphic as this frame's picture shows it, in the order of the scene.
std::vector<GraphicShape> graphicShapes(const OperatorView& ui, const PreviewScene& view);

// Moves and if need be shrinks the selected ground graphic, just added, so
// that the picture on screen shows it whole: to the ground under the lower
// middle of the picture when it is not in sight where its rule put it.
void placeNewGraphicInView(OperatorView& ui);

// Runs right after the preview's invisible button, whose hovered and held
// states drive it; `at` and `size` are the preview area.
void previewOverlay(OperatorView& ui, ImVec2 at, ImVec2 size);

} // namespace vdt
