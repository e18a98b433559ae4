// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator window's look: measures scaled by the DPI scale, and colours.
#pragma once

#include <cstdint>

struct ImVec4;

namespace vdt {

// An opaque colour from a 0xRRGGBB triplet, with an alpha from 0 to 255.
uint32_t rgb(uint32_t triplet, uint32_t alpha = 0xFF);
ImVec4 rgbF(uint32_t triplet, uint32_t alpha = 0xFF);

// Sets the toolkit's style for `scale`; run again when the scale changes.
void applyStyle(float scale);

} // namespace vdt
