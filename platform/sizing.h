// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Where the operator window opens and how small it may become, from the DPI
// scale and the work area of the main display.
#pragma once

#include "platform/window_system.h"

namespace vdt {

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// 1360 × 820 at 96 DPI, never larger than the work area, centred in it.
ScreenRect operatorWindowPlace(float scale, const ScreenRect& work);

// 1024 × 640 at 96 DPI: the smallest size at which the status bar, the
// on-air button, the side panel and the preview all fit.
WindowSize minimumWindowSize(float scale);

} // namespace vdt
