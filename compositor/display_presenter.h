// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The engine's side of the full-screen display output: the window surface
// that the finished picture is presented into, letterboxed, right after
// compositing. It knows the window only by its native handle; the window
// itself is made and destroyed by the operator's window system (app/).
// Used on the engine thread only, with the engine's context.
#pragma once

#include <memory>
#include <string>

#include "compositor/gpu_context.h"

namespace vdt {

class Compositor;
class RenderTarget;
class Texture;

inline constexpr const char* fullScreenFailure = "Could not open the full-screen output.";

class DisplayPresenter {
public:
    DisplayPresenter();
    ~DisplayPresenter();
    DisplayPresenter(const DisplayPresenter&) = delete;
    DisplayPresenter& operator=(const DisplayPresenter&) = delete;

    // Between frames, when another window is requested: lets go of the old
    // surface and makes one for `window` (empty: none). Returns the failure
    // text, empty on success; the window counts as current either way, so a
    // failed one is not tried again.
    std::string use(NativeWindow window, GpuContext& engine);
    NativeWindow current() const { return window; }
    bool drawing() const { return surface != nullptr; }
    int width() const { return surfaceWidth; }
    int height() const { return surfaceHeight; }

    // Clears the window's back buffer to black and draws the finished picture
    // letterboxed; the window surface stays current for `present`.
    void draw(Compositor& compositor, GpuContext& engine);
    // Presents without waiting for the vertical blank and makes the engine's
    // context current again without a surface.
    void present(GpuContext& engine);

private:
    void release(GpuContext& engine);

    std::unique_ptr<GpuSurface> surface;
    // The letterboxed picture is drawn here first and then copied into the
    // window: Mesa's gl_FragCoord does not always count rows from the bottom
    // in a window, while a copy between framebuffers keeps GL's orientation.
    std::unique_ptr<Texture> picture;
    std::unique_ptr<RenderTarget> target;
    NativeWindow window;
    int surfaceWidth = 1, surfaceHeight = 1;
};

} // namespace vdt
