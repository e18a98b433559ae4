// The Graphic tab's panel: the list of graphics, their buttons and every
// setting of the selected graphic.
#pragma once

#include "graphics/graphic_list.h"

namespace vdt {

class App;

// The graphic operations' way into the engine.
GraphicHooks graphicHooks(App& app);

// "Add a scoreboard": a new board on top, its match clock started first when
// asked, or the graphic message saying why not.
void addBoard(App& app, bool startClockNow = false);
// The list's checkbox: shows or hides a graphic; an animation that stopped
// at its end starts again when shown.
void showGraphic(App& app, size_t index, bool shown);
// The Score panel's edits of the scoreboard at `index`, handed to its view and,
// when the picture's size changes, to the engine.
void editBoard(App& app, size_t index, const BoardSettings& board);

void drawGraphicsPanel(App& app);

} // namespace vdt
