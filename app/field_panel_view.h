// The Field tab's panel: scanning, the rectangle's size, the field colour and
// resetting the corners.
#pragma once

namespace vdt {

class App;

// The field colour measured in the newest picture, with the corners carried
// into it; false when there was no picture or nothing to measure.
bool measureFieldColourNow(App& app);

void drawFieldPanel(App& app);

} // namespace vdt
