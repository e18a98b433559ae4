// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The background halves of opening and saving a setup. Each runs on a task of
// its own and touches only its own copies; the operator's thread applies an
// opened setup (app/setup_actions.h).
#pragma once

#include <future>
#include <memory>
#include <string>

#include "setup/setup_file.h"
#include "tracking/tracker.h"

namespace vdt {

namespace setupMessage {
inline constexpr const char* scanDamaged = "That setup is damaged, so nothing was changed.";
inline constexpr const char* engineSilent = "The setup could not be saved, because the video engine did not answer.";
} // namespace setupMessage

// The result of a background open.
struct OpenedSetup {
    std::string message; // empty on success
    Setup setup;
    // A fresh tracker with the stored scan restored into it; null when the
    // setup has no views. The engine takes it over as its own once a frame
    // of the scan's picture size comes.
    std::unique_ptr<Tracker> rebuiltTracker;
    std::string path;
};

OpenedSetup openSetup(const std::string& path);

// Waits at most `wait` for the engine's stored scan, puts it into the setup
// and writes the file; the writer's message, or the engine's silence.
std::string saveSetupTo(std::shared_ptr<Setup> setup, std::future<FieldMemory> memory, const std::string& path,
                        std::chrono::milliseconds wait = std::chrono::seconds(5));

} // namespace vdt
