// The Graphic tab's panel: the list of graphics, their buttons and every
// setting of the selected graphic.
#pragma once

#include "graphics/graphic_list.h"

namespace vdt {

class App;

// The graphic operations' way into the engine.
GraphicHooks graphicHooks(App& app);

void drawGraphicsPanel(App& app);

// "Add a scoreboard", with its match clock started first when asked; the
// board's picture is drawn and posted to the engine.
void addScoreboardNow(App& app, bool startClockNow);

} // namespace vdt
