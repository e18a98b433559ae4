// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The full-screen output on the operator window's SDL desktop: the
// session's `FullScreenWindows`, and the output window's own events.
#pragma once

#include "platform/window_system.h"
#include "session/full_screen.h"

namespace vdt {

class SdlFullScreenWindows : public FullScreenWindows {
public:
    std::vector<Monitor> monitors() override;
    std::unique_ptr<FullScreenWindow> open(const DisplayArea& area) override;
    // Events of the output window while it is open; true when consumed.
    // Esc and its close request set `closeAsked`.
    bool handleEvent(const SDL_Event& event, bool& closeAsked);
    // The SDL id of the open window; 0 for none.
    unsigned shownId() const { return shown ? shown->id() : 0; }

private:
    class Shown;
    OutputWindow* shown = nullptr; // the open window, owned by the session
};

} // namespace vdt
