// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operations on the graphics that the Graphics panel, the remote control
// and the command line share: the engine's hooks, the scoreboard, showing a
// graphic.
#pragma once

#include <cstddef>

#include "graphics/graphic_list.h"
#include "graphics/moving.h"

namespace vdt {

struct SessionState;

// The graphic operations' way into the engine.
GraphicHooks graphicHooks(SessionState& app);

// "Add a scoreboard": a new board on top, its match clock started first when
// asked, or the graphic message saying why not.
void addBoard(SessionState& app, bool startClockNow = false);
// The list's checkbox: shows or hides a graphic; an animation that stopped
// at its end starts again when shown.
void showGraphic(SessionState& app, size_t index, bool shown);
// The Score panel's edits of the scoreboard at `index`, handed to its view and,
// when the picture's size changes, to the engine.
void editBoard(SessionState& app, size_t index, const BoardSettings& board);

// The animation a graphic plays, if it is one.
Animation* animationOf(const GraphicContent& content);

} // namespace vdt
