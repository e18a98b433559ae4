// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the program remembers from one run to the next, in
// $XDG_CONFIG_HOME/verdanta/remembered (~/.config/verdanta/ without it): the
// setups opened or saved lately, which the side bar offers, the stream
// addresses last used, the output ports and the operator window's place.
// Never a secret: addresses are kept with their passwords and passphrases
// taken out. Read once at start; written whole to a ".part" file renamed over
// the old one, a moment after each change and at quit. On the operator's thread.
#pragma once

#include <string>
#include <vector>

namespace vdt {

struct SessionState;

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const WindowPlace&) const = default;
};

struct Remembered {
    std::vector<std::string> recentSetups;    // newest first
    std::vector<std::string> streamAddresses; // newest first, without secrets
    int srtPort = 0, rtspPort = 0;            // 0: none yet
    WindowPlace window;                       // its frame's place; empty: none yet
    bool operator==(const Remembered&) const = default;
};

inline constexpr size_t rememberedListLength = 8;

// The folder, or "" when neither XDG_CONFIG_HOME nor HOME is set.
std::string rememberedFolder();

// What `folder` holds; nothing of a missing or broken file, and of a broken
// line nothing but that line.
Remembered readRemembered(const std::string& folder);
// "" or the operator's sentence; the technical cause goes to the log.
std::string writeRemembered(const std::string& folder, const Remembered& remembered);

// `entry` first in `list`, once, the list cut to its length; an empty entry or
// one with a line break changes nothing.
void putFirst(std::vector<std::string>& list, const std::string& entry);

// Where a remembered window goes among the displays' work areas: on the one
// it overlaps most (else the first), no smaller than the least size, no
// larger than that area and moved wholly inside it. Empty when nothing was
// remembered.
WindowPlace placeOnScreen(const WindowPlace& remembered, const std::vector<WindowPlace>& areas, int leastWidth,
                          int leastHeight);

// The session's side of it.
struct RememberedState {
    std::string folder; // "" until the window starts remembering: tools and tests keep nothing
    Remembered kept;    // as it is now
    Remembered written; // as the file has it
    double changedMs = 0;
    std::string problem; // the last write's sentence, said once
};

// Reads the file and fills the Input panel's stream address (when empty)
// and the outputs' ports from it.
void startRemembering(SessionState& app, const std::string& folder);
// Once a pass: the running stream's address and the ports; written a second
// after the last change.
void followRemembered(SessionState& app);
// A setup that was opened or saved.
void rememberSetup(SessionState& app, const std::string& path);
// The window's place, at quit; written at once with everything else.
void rememberWindow(SessionState& app, const WindowPlace& place);
void writeRememberedNow(SessionState& app);
// The recent setups that are still there, newest first.
std::vector<std::string> recentSetups(const SessionState& app);

} // namespace vdt
