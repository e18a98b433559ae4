// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The program's start-up, the operator window's main loop and the order of
// shut-down.
#pragma once

#include <string>

namespace vdt {

// Runs the operator window with the whole command line; returns the exit
// code. Start-up failures are shown in a message box and give 1.
int run(const std::string& commandLine);

// Ends the main loop as closing the window does; safe in a signal handler.
void requestStop();

} // namespace vdt
