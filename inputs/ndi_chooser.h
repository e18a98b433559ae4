// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Input panel's NDI source chooser: the list of NDI sources, refreshed in
// the background every 2 s while the panel is shown, and the chosen name.
// Everything the panel needs is here, so that it only draws.
#pragma once

#include <functional>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "inputs/source.h"

namespace vdt {

inline constexpr const char* ndiLookingText = "Looking for NDI sources";
inline constexpr const char* ndiChooseText = "Choose an NDI source";

// Lives on the operator's thread.
class NdiChooser {
public:
    using Lister = std::function<std::vector<std::pair<std::string, std::string>>()>;
    static constexpr double refreshMs = 2000;

    explicit NdiChooser(Lister lister);
    NdiChooser();

    // Takes the names of a finished list; once per operator frame.
    void take();
    // While the panel is shown: starts a new list when none runs and the last
    // one started more than 2 s ago (the first at once).
    void refreshIfDue(double nowMs);
    // The name this computer's own NDI output is seen under while it runs, so
    // that it is not offered as an input; empty while it does not run.
    void hideOwnOutput(std::string networkName) { hidden = std::move(networkName); }

    bool listing() const { return task.valid(); }
    std::vector<std::string> names() const; // the list as offered
    const std::string& chosen() const { return choice; }
    void choose(int position);

    // The combo's closed text and its entries, made unique with "##" and the position.
    std::string closedText() const;
    std::vector<std::string> entries() const;
    bool canConnect() const;
    // What "Connect to NDI source" hands to startInput.
    InputChoice connectChoice() const { return {InputKind::Ndi, choice, choice, 0}; }

private:
    Lister lister;
    std::future<std::vector<std::string>> task;
    double lastStart = 0;
    bool started = false;
    std::vector<std::string> list;
    std::string hidden;
    std::string choice;
};

} // namespace vdt
