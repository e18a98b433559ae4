// The Graphic tab's panel: the list of graphics, their buttons and every
// setting of the selected graphic.
#pragma once

#include "graphics/graphic_list.h"

namespace vdt {

class App;

// The graphic operations' way into the engine.
GraphicHooks graphicHooks(App& app);

void drawGraphicsPanel(App& app);

} // namespace vdt
