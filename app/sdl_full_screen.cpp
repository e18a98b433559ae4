// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "app/sdl_full_screen.h"

namespace vdt {

// Ties the window's life to the object handed to the session, and lends its address to the owner
// for events. The owner must outlive it.
class SdlFullScreenWindows::Shown : public FullScreenWindow {
public:
    Shown(SdlFullScreenWindows& owner, const DisplayArea& area) : owner(owner), window(area) { owner.shown = &window; }
    // Runs before `window` is destroyed, so the owner's pointer is cleared first.
    ~Shown() override { owner.shown = nullptr; }
    NativeWindow nativeWindow() const override { return window.nativeWindow(); }

private:
    SdlFullScreenWindows& owner;
    OutputWindow window;
};

std::vector<Monitor> SdlFullScreenWindows::monitors() {
    return systemMonitors();
}

std::unique_ptr<FullScreenWindow> SdlFullScreenWindows::open(const DisplayArea& area) {
    return std::make_unique<Shown>(*this, area);
}

bool SdlFullScreenWindows::handleEvent(const SDL_Event& event, bool& closeAsked) {
    // Without an open window, nothing is consumed and `closeAsked` stays unchanged.
    return shown && shown->handleEvent(event, closeAsked);
}

} // namespace vdt
