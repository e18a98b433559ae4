// What the GPU layer's own files share and nothing else uses.
#pragma once

#include "compositor/gpu.h"

namespace vdt {

// The GL pixel format (GL_RED ...) of a texel layout, and its bytes a texel.
unsigned pixelFormat(TexelLayout layout);
int bytesPerTexel(TexelLayout layout);

} // namespace vdt
