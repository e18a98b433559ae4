// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/display_presenter.h"

#include <algorithm>
#include <exception>

#include "compositor/compositor.h"
#include "compositor/gpu.h"
#include "compositor/gpu_pass.h"
#include "frame/log.h"

namespace vdt {

// Both are defined here because the header only declares Texture and RenderTarget, and unique_ptr
// needs the complete types to delete them.
DisplayPresenter::DisplayPresenter() = default;
DisplayPresenter::~DisplayPresenter() = default;

void DisplayPresenter::release(GpuContext& engine) {
    // The window surface may still be current, so the context leaves it before it is destroyed.
    // The framebuffer goes before the texture attached to it.
    engine.makeCurrentSurfaceless();
    target.reset();
    picture.reset();
    surface.reset();
}

std::string DisplayPresenter::use(NativeWindow newWindow, GpuContext& engine) {
    engine.makeCurrentSurfaceless();
    flushGpu();
    release(engine);
    window = newWindow;
    if (!newWindow)
        return "";
    try {
        surface = std::make_unique<GpuSurface>(engine, newWindow);
        engine.makeCurrent(*surface);
        // EGL applies the interval to the surface that is current, so this has to follow
        // makeCurrent.
        engine.setSwapInterval(0);
        // Texture storage with a side of 0 is a GL error, so such a side counts as 1.
        surfaceWidth = std::max(1, surface->width());
        surfaceHeight = std::max(1, surface->height());
        engine.makeCurrentSurfaceless();
        picture = std::make_unique<Texture>("Full-screen picture", surfaceWidth, surfaceHeight, TextureFormat::RGBA8);
        target = std::make_unique<RenderTarget>("Full-screen picture", *picture);
        return "";
    } catch (const std::exception& failure) {
        logLine("gpu", std::string("Full-screen output: ") + failure.what());
        // Drops whatever was already made, so that drawing() is false and draw and present do
        // nothing.
        release(engine);
        return fullScreenFailure;
    }
}

void DisplayPresenter::draw(Compositor& compositor, GpuContext& engine) {
    if (!surface)
        return;
    // Rows bottom-up in the texture, as the window's rows are.
    compositor.blit(*target, surfaceWidth, surfaceHeight, true);
    engine.makeCurrent(*surface);
    PixelArea whole{0, 0, surfaceWidth, surfaceHeight};
    copyToWindow(*target, whole, whole);
}

void DisplayPresenter::present(GpuContext& engine) {
    if (!surface)
        return;
    engine.swapBuffers(*surface);
    engine.makeCurrentSurfaceless();
}

} // namespace vdt
