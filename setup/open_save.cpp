// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "setup/open_save.h"

#include "frame/log.h"

namespace vdt {

// Turns a setup file into a setup with a ready tracker, and joins a setup with the engine's views
// to write it out. Opening restores the views only after the file was read without a message;
// saving waits for the views first, so a silent engine leaves the old file as it was. Both report
// by message, and an empty one means success.
OpenedSetup openSetup(const std::string& path) {
    OpenedSetup opened;
    opened.path = path;
    opened.message = readSetupFile(path, opened.setup);
    if (!opened.message.empty() || opened.setup.scan.views.empty())
        return opened;
    auto rebuilt = std::make_unique<Tracker>();
    if (!rebuilt->restoreMemory(opened.setup.scan)) {
        logLine("setup", path + ": its stored views do not fit its picture size.");
        opened.message = setupMessage::scanDamaged;
        return opened;
    }
    opened.rebuiltTracker = std::move(rebuilt);
    opened.setup.scan = FieldMemory{}; // the tracker holds the views now
    return opened;
}

std::string saveSetupTo(std::shared_ptr<Setup> setup, std::future<FieldMemory> memory, const std::string& path,
                        std::chrono::milliseconds wait) {
    try {
        if (!memory.valid() || memory.wait_for(wait) != std::future_status::ready) {
            logLine("setup", "The engine did not hand over its stored views in time.");
            return setupMessage::engineSilent;
        }
        // An engine that drops its promise makes get() throw future_error, answered below like a
        // timeout.
        setup->scan = memory.get();
    } catch (const std::future_error& failure) {
        logLine("setup", std::string("The engine went before it handed over its stored views: ") + failure.what());
        return setupMessage::engineSilent;
    }
    return writeSetupFile(*setup, path);
}

} // namespace vdt
