// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Opening and saving setups from the operator's side: starting the background
// tasks, taking their results once a frame, applying an opened setup and
// following the engine's verdict on its stored views. All on the operator's
// thread; the background halves are in setup/open_save.h.
#pragma once

#include <string>

#include "setup/open_save.h"

namespace vdt {

struct SessionState;

inline constexpr const char* setupFilterName = "Verdanta setup";
inline constexpr const char* setupFilterPatterns = "*.vdt";

// The save dialog's proposal: the file name of `setupPath`, or "My setup.vdt".
std::string proposedSetupName(const std::string& setupPath);

// A chosen save path with ".vdt" added when the name has no extension.
std::string withSetupExtension(const std::string& path);

// True while an open or a save runs, or the operator is asked whether to
// replace a setup; the buttons and shortcuts wait for all of these.
bool setupBusy(const SessionState& app);

// Starts opening `path`, unless an open is pending.
void openSetupFile(SessionState& app, const std::string& path);
// Starts saving the current setup to `path`.
void saveSetup(SessionState& app, const std::string& path);
void applyOpened(SessionState& app, OpenedSetup opened);

// Ctrl+S: saves again under the setup's name; false when it has none yet,
// so that the window asks where it goes. Nothing while a setup task runs.
bool saveSetupAgain(SessionState& app);

// The save dialog's answer. The dialog asks before replacing only the name
// as typed, so a name that gains ".vdt" here and then names a setup already
// there waits for the operator's answer in `SessionState::replaceQuestion`.
void saveChosenPath(SessionState& app, const std::string& chosen);
// "Replace" saves over that setup; "Keep it" leaves it and saves nothing.
void answerReplaceQuestion(SessionState& app, bool replace);

// Operator-frame steps: a finished save or open, and the engine's verdict on
// an opened setup's stored views.
void takeSetupResults(SessionState& app);
void followOpenedViews(SessionState& app);

} // namespace vdt
