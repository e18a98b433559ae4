// One pass of the operator window: take the engine's news, draw the layout and
// hand the operator's settings back to the engine.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/scene.h"

namespace vdt {

class App;

// How a picture of w × h is fitted, letterboxed, into an area: pixel (px, py)
// is shown at (x + k·(px + 0.5), y + k·(py + 0.5)).
struct PictureFit {
    double x = 0, y = 0, k = 0;
};
PictureFit fitPicture(double areaX, double areaY, double areaWidth, double areaHeight, int width, int height);

struct StatusValue {
    std::string text;
    uint32_t colour = 0; // 0xRRGGBB
};
// "Delay", "Speed", "Tracking" and "Output", in that order.
// `registered`: the tracker has registered a picture since the corners last
// moved; until then a tracked field reads "Fair".
std::array<StatusValue, 4> statusBarValues(bool hasSource, const EngineStatus& status, bool outputOn,
                                           bool registered = true);

// What the preview says while it has no picture to show.
std::string placeholderText(bool hasSource, const std::string& sourceStatus, const std::string& engineError);

void operatorFrame(App& app, float width, float height);

} // namespace vdt
