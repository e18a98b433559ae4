// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The full-screen display output, operator's side without the window system:
// the monitor list and what the Output panel's display section shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdt {

// A monitor's rectangle in desktop coordinates.
struct DisplayArea {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
    bool operator==(const DisplayArea&) const = default;
};

struct Display {
    std::string name;
    DisplayArea area;
};

// A monitor as the window system lists it.
struct Monitor {
    DisplayArea area;
    bool primary = false;
};

// "Display 2  (2560 x 1440)  main".
std::string displayName(int position, long width, long height, bool primary);

// Fills `displays` from the monitors in the system's order; a choice that no
// longer exists becomes the first display.
void listDisplays(std::vector<Display>& displays, int& chosen, const std::vector<Monitor>& monitors);

namespace panel {
inline constexpr const char* outputTitle = "Output";
inline constexpr const char* escHint = "Press Esc on the output to close it.";
inline constexpr const char* refreshDisplays = "Refresh displays";
inline constexpr const char* noDisplays = "No displays";
inline constexpr const char* startFullScreen = "Start full-screen output";
inline constexpr const char* stopFullScreen = "Stop full-screen output";
} // namespace panel

// The display section's combo and button for the current state.
struct DisplaySection {
    std::string comboText;
    std::string button;
    bool buttonEnabled = true;
    bool highlighted = false; // the Start button is
    bool stops = false;       // the button closes the output
};
DisplaySection displaySection(const std::vector<Display>& displays, int chosen, bool windowOpen, bool closePending);

} // namespace vdt
