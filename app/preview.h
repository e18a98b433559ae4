// The overlays of the preview and the pointer's work on them: the field's
// corners on the Field tab, the graphics' outlines and handles on the Graphic
// tab.
#pragma once

#include <vector>

#include "app/preview_geometry.h"

struct ImVec2;

namespace vdt {

class App;

// Every graphic as this frame's picture shows it, in the order of the scene.
std::vector<GraphicShape> graphicShapes(const App& app, const PreviewScene& view);

// Moves and if need be shrinks the selected ground graphic, just added, so
// that the picture on screen shows it whole: to the ground under the lower
// middle of the picture when it is not in sight where its rule put it.
void placeNewGraphicInView(App& app);

// Runs right after the preview's invisible button, whose hovered and held
// states drive it; `at` and `size` are the preview area.
void previewOverlay(App& app, ImVec2 at, ImVec2 size);

} // namespace vdt
