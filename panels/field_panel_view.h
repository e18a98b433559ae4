// The Field tab's panel: scanning, the rectangle's size, the field colour and
// resetting the corners.
#pragma once

namespace vdt {

struct OperatorView;

void drawFieldPanel(OperatorView& ui);

} // namespace vdt
