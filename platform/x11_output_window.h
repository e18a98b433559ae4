// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A full-screen output window straight on X11, for programs that run without
// the SDL window system (verdanta-tool): the desktop's display and one
// borderless window covering an area of it. The GPU layer draws into the
// window through its `NativeWindow`.
#pragma once

#include <vector>

#include "compositor/gpu_context.h"
#include "outputs/display_output.h"

namespace vdt {

inline constexpr const char* outputWindowFailure = "Could not open the full-screen output window.";

// The X11 display named by $DISPLAY, opened for the process.
class X11Desktop {
public:
    // Throws a sentence when there is no X11 desktop.
    X11Desktop();
    ~X11Desktop();
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    NativeDisplay nativeDisplay() const { return display; }
    // The default screen as one primary monitor.
    std::vector<Monitor> monitors() const;

private:
    NativeDisplay display;
};

// A borderless window over `area`, shown at once, left alone by any window manager.
class X11OutputWindow {
public:
    X11OutputWindow(const X11Desktop& desktop, const DisplayArea& area);
    ~X11OutputWindow();
    X11OutputWindow(const X11OutputWindow&) = delete;
    X11OutputWindow& operator=(const X11OutputWindow&) = delete;

    NativeWindow nativeWindow() const { return window; }

private:
    NativeDisplay display;
    NativeWindow window;
};

} // namespace vdt
