// The Graphic tab's panel: the list of graphics, their buttons and every
// setting of the selected graphic.
#pragma once

#include "session/graphic_operations.h"

namespace vdt {

struct OperatorView;

void drawGraphicsPanel(OperatorView& ui);

} // namespace vdt
