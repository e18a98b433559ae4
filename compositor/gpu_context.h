// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The process's one EGL display and its OpenGL 4.5 core contexts. Every
// context shares objects with every other through a root context that is
// never made current, so a texture made on the engine's thread can be drawn
// directly by the operator window's context.
//
// Order of use:
//   1. useX11Display(display) when a window system exists, before any context
//      is made (without it the display is Mesa's surfaceless platform);
//   2. GpuContext objects, made and used on any thread;
//   3. shutdownGpu() once every context and surface is gone (the engine
//      thread joined, then the window's context), before the X11 display
//      itself is closed.
// `VDT_GPU` picks the first EGL device whose description contains it
// (EGL_EXT_device_enumeration); with X11 only where EGL_EXT_explicit_device
// lets the display take a device. Otherwise the default device is used.
#pragma once

#include <cstdint>
#include <string>

#include "records/gpu_handles.h"

namespace vdt {

// The window system's display as the GPU layer opens it: the X11 `Display*`.
struct NativeDisplay {
    void* x11 = nullptr;
};

// Hands over the window system's display. Throws when the GPU display was
// already opened without it, since contexts of two displays cannot share.
void useX11Display(NativeDisplay display);

// Terminates the EGL display. Contexts must all be destroyed first; a later
// context opens the display anew.
void shutdownGpu();

// Whether contexts draw through X11 (true) or surfaceless (false). Opens the
// display if needed; throws when no display or no OpenGL 4.5 is available.
bool gpuHasWindowSystem();

class GpuContext;

// An EGL window surface for an X11 window, drawn into with one context (for
// example the engine's context presenting to the full-screen window).
class GpuSurface {
public:
    GpuSurface(const GpuContext& context, NativeWindow window);
    ~GpuSurface();
    GpuSurface(const GpuSurface&) = delete;
    GpuSurface& operator=(const GpuSurface&) = delete;

    void* handle() const { return surface; }
    // The surface's current size in pixels.
    int width() const;
    int height() const;

private:
    void* surface = nullptr;
};

// One OpenGL 4.5 core context in the process's share group.
class GpuContext {
public:
    // A context that draws into textures only; it can later draw into window
    // surfaces of the default visual (GpuSurface).
    GpuContext();
    // A context for the X11 window, made with that window's config, with its
    // window surface.
    explicit GpuContext(NativeWindow window);
    ~GpuContext();
    GpuContext(const GpuContext&) = delete;
    GpuContext& operator=(const GpuContext&) = delete;

    // Makes the context current on the calling thread: with its own window
    // surface if it has one, else surfaceless.
    void makeCurrent();
    void makeCurrentSurfaceless();
    void makeCurrent(GpuSurface& surface);
    // Leaves the calling thread with no current context.
    static void releaseCurrent();

    // Present the window surface (its own, or the given one, which must be current).
    void swapBuffers();
    void swapBuffers(GpuSurface& surface);
    // Vertical blanks per swap for the surface that is current on this thread.
    void setSwapInterval(int interval);

    bool hasWindow() const { return windowSurface != nullptr; }
    void* handle() const { return context; }
    void* config() const { return eglConfig; }

private:
    void* context = nullptr;
    void* eglConfig = nullptr;
    void* windowSurface = nullptr;
};

// The description of the EGL device that `VDT_GPU` chose, empty when the
// default device is used. Opens the display if needed.
std::string gpuDeviceDescription();

} // namespace vdt
