// Shared by the GPU tests: a real context on the machine's driver (llvmpipe
// without a graphics card), with Mesa's shader cache kept in the build tree.
#pragma once

#include <cstdlib>

namespace vdt::test {

inline void keepShaderCacheInBuild() {
    setenv("MESA_SHADER_CACHE_DIR", VDT_SHADER_CACHE, 0);
}

} // namespace vdt::test
