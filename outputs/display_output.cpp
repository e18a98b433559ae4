// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/display_output.h"

#include <cstdio>

namespace vdt {

// Turns monitors into the operator's list of named displays, keeps the chosen index inside it, and
// derives the combo text and the single start/stop button from that list and the output window's
// state.
std::string displayName(int position, long width, long height, bool primary) {
    char text[96];
    std::snprintf(text, sizeof text, "Display %d  (%ld x %ld)%s", position, width, height, primary ? "  main" : "");
    return text;
}

void listDisplays(std::vector<Display>& displays, int& chosen, const std::vector<Monitor>& monitors) {
    displays.clear();
    for (const Monitor& monitor : monitors)
        displays.push_back(
            {displayName(int(displays.size()) + 1, monitor.area.width(), monitor.area.height(), monitor.primary),
             monitor.area});
    // With two displays left, index 2 falls back to 0; an empty list also gives 0, so the index
    // must still be checked before use.
    if (chosen < 0 || chosen >= int(displays.size()))
        chosen = 0;
}

DisplaySection displaySection(const std::vector<Display>& displays, int chosen, bool windowOpen, bool closePending) {
    DisplaySection section;
    bool valid = chosen >= 0 && chosen < int(displays.size());
    section.comboText = valid ? displays[size_t(chosen)].name : panel::noDisplays;
    if (windowOpen) {
        section.button = panel::stopFullScreen;
        // While a close is pending the button keeps its stop text but is disabled.
        section.buttonEnabled = !closePending;
        section.stops = true;
    } else {
        section.button = panel::startFullScreen;
        section.buttonEnabled = !displays.empty();
        section.highlighted = true;
    }
    return section;
}

} // namespace vdt
