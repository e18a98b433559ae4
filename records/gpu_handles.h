// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Handles the GPU layer gives out and other folders keep as plain values: the
// engine's status carries them to the operator window, which draws by them.
#pragma once

#include <cstdint>

namespace vdt {

// A texture as another context of the share group names it: the operator
// window draws the engine's preview textures by it. The empty name is none.
struct SharedTexture {
    uint32_t name = 0;
    explicit operator bool() const { return name != 0; }
    bool operator==(const SharedTexture&) const = default;
};

// A window of the window system as the GPU layer draws into it: the X11
// `Window` (an XID). The empty handle is no window.
struct NativeWindow {
    unsigned long x11 = 0;
    explicit operator bool() const { return x11 != 0; }
    bool operator==(const NativeWindow&) const = default;
};

} // namespace vdt
