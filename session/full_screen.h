// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator's side of the full-screen display output: the display list,
// the chosen display, the output window and a pending close. The window comes
// from the window system the program runs on, through `FullScreenWindows`,
// and is handed to the engine by its native handle; it goes only once the
// engine has let go of it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "compositor/gpu_context.h"
#include "outputs/display_output.h"

namespace vdt {

// One full-screen output window, shown while the object lives.
class FullScreenWindow {
public:
    virtual ~FullScreenWindow() = default;
    virtual NativeWindow nativeWindow() const = 0;
};

// What the window system offers the full-screen output: the operator window's
// SDL desktop in the program, a bare X11 window in verdanta-tool.
class FullScreenWindows {
public:
    virtual ~FullScreenWindows() = default;
    // The monitors in the system's order; the first is the primary one.
    virtual std::vector<Monitor> monitors() = 0;
    // Throws the operator's sentence when the window cannot be made.
    virtual std::unique_ptr<FullScreenWindow> open(const DisplayArea& area) = 0;
};

class FullScreenOutput {
public:
    // `windows` may be null: there is then no display to choose.
    // `handToEngine` asks the engine to draw into a window (empty: none).
    FullScreenOutput(FullScreenWindows* windows, std::function<void(NativeWindow)> handToEngine);

    std::vector<Display> displays;
    int display = 0;
    std::unique_ptr<FullScreenWindow> outputWindow;
    bool outputCloseRequested = false;

    void refreshDisplays();
    // Throws the operator's sentence when the window cannot be made.
    void open();
    void close();
    // Once per operator frame, with the window the engine reports it draws into.
    void finishClose(NativeWindow engineWindow);
    DisplaySection section() const;

private:
    FullScreenWindows* windows;
    std::function<void(NativeWindow)> handToEngine;
};

} // namespace vdt
