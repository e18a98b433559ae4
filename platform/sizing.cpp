// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "platform/sizing.h"

#include <algorithm>
#include <cmath>

namespace vdt {

// Scales the 96 DPI sizes to pixels. At 1.5 the window would be 2040 × 1230; a 1920 × 1040 work
// area cuts it to that size, leaving no margin to centre.
ScreenRect operatorWindowPlace(float scale, const ScreenRect& work) {
    int width = std::min(int(std::lround(1360 * scale)), work.width);
    int height = std::min(int(std::lround(820 * scale)), work.height);
    return {work.x + (work.width - width) / 2, work.y + (work.height - height) / 2, width, height};
}

WindowSize minimumWindowSize(float scale) {
    return {int(std::lround(1024 * scale)), int(std::lround(640 * scale))};
}

} // namespace vdt
