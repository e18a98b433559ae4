// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/ndi_chooser.h"

#include <algorithm>
#include <chrono>

#include "ndi/ndi.h"

namespace vdt {

// Gathers NDI source names without holding up the operator's thread. refreshIfDue starts a listing
// in the background, take collects it once it is finished, and the other methods answer from that
// list less the hidden name. A finished listing holds back the next one until take has collected
// it.
NdiChooser::NdiChooser(Lister lister) : lister(std::move(lister)) {}

NdiChooser::NdiChooser() : NdiChooser(listNdiSources) {}

void NdiChooser::take() {
    // A zero wait only polls, so a slow listing does not hold up the frame.
    if (!task.valid() || task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    list = task.get();
}

void NdiChooser::refreshIfDue(double nowMs) {
    // After a start at 5000, 7000 is still too early and 7001 is due; `started` lets the first
    // through whatever the clock says.
    if (task.valid() || (started && nowMs - lastStart <= refreshMs))
        return;
    started = true;
    lastStart = nowMs;
    // The task works on its own copy of the lister and touches no member.
    task = std::async(std::launch::async, [lister = lister] {
        std::vector<std::string> names;
        for (auto& [name, address] : lister())
            names.push_back(name);
        return names;
    });
}

std::vector<std::string> NdiChooser::names() const {
    std::vector<std::string> shown;
    for (const std::string& name : list)
        if (hidden.empty() || name != hidden)
            shown.push_back(name);
    return shown;
}

// Counts positions in names(), so the hidden name takes none; one out of range, such as -1, keeps
// the earlier choice.
void NdiChooser::choose(int position) {
    std::vector<std::string> shown = names();
    if (position >= 0 && position < int(shown.size()))
        choice = shown[size_t(position)];
}

std::string NdiChooser::closedText() const {
    std::vector<std::string> shown = names();
    if (std::find(shown.begin(), shown.end(), choice) != shown.end())
        return choice;
    return shown.empty() ? ndiLookingText : ndiChooseText;
}

std::vector<std::string> NdiChooser::entries() const {
    std::vector<std::string> shown = names();
    for (size_t i = 0; i < shown.size(); i++)
        shown[i] += "##" + std::to_string(i);
    return shown;
}

// A choice outlives its source's absence from the list, and can be connected again once it is
// listed.
bool NdiChooser::canConnect() const {
    std::vector<std::string> shown = names();
    return !choice.empty() && std::find(shown.begin(), shown.end(), choice) != shown.end();
}

} // namespace vdt
