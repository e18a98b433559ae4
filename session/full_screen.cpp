// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/full_screen.h"

#include <utility>

namespace vdt {

// Shows one full-screen window and closes it in two steps. open makes the window and hands its
// handle to the engine; close hands over an empty handle and sets outputCloseRequested;
// finishClose destroys the window later.
FullScreenOutput::FullScreenOutput(FullScreenWindows* windows, std::function<void(NativeWindow)> handToEngine)
    : windows(windows), handToEngine(std::move(handToEngine)) {}

void FullScreenOutput::refreshDisplays() {
    listDisplays(displays, display, windows ? windows->monitors() : std::vector<Monitor>{});
}

void FullScreenOutput::open() {
    // A window still waiting for finishClose counts as open, so no second one is made beside it.
    if (outputWindow || displays.empty() || !windows)
        return;
    outputWindow = windows->open(displays[size_t(display)].area);
    handToEngine(outputWindow->nativeWindow());
}

void FullScreenOutput::close() {
    if (!outputWindow || outputCloseRequested)
        return;
    handToEngine(NativeWindow{});
    outputCloseRequested = true;
}

void FullScreenOutput::finishClose(NativeWindow engineWindow) {
    // A non-empty handle means the engine still draws into a window, so ours has to stay.
    if (!outputCloseRequested || engineWindow)
        return;
    outputWindow.reset();
    outputCloseRequested = false;
}

DisplaySection FullScreenOutput::section() const {
    return displaySection(displays, display, outputWindow != nullptr, outputCloseRequested);
}

} // namespace vdt
