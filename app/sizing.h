// Where the operator window opens and how small it may become, from the DPI
// scale and the work area of the main display.
#pragma once

#include "app/window_system.h"

namespace vdt {

struct WindowSize {
    int width = 0, height = 0;
    bool operator==(const WindowSize&) const = default;
};

// 1360 × 820 at 96 DPI, never larger than the work area, centred in it.
ScreenRect operatorWindowPlace(float scale, const ScreenRect& work);

// 980 × 620 at 96 DPI.
WindowSize minimumWindowSize(float scale);

} // namespace vdt
