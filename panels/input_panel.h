// The Input panel: where the video comes from.
#pragma once

#include "session/input_choices.h"

namespace vdt {

struct OperatorView;

void drawInputPanel(OperatorView& ui);

} // namespace vdt
