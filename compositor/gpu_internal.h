// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the GPU layer's own files share and nothing else uses.
#pragma once

#include "compositor/gpu.h"

namespace vdt {

// The GL pixel format (GL_RED ...) of a texel layout.
unsigned pixelFormat(TexelLayout layout);

} // namespace vdt
