// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The preview's geometry and rules, apart from drawing: where picture, field
// and graphic points appear in the preview area, what the pointer is over,
// and how a press, a drag or the wheel changes the corners and the graphics.
// Everything is worked out from the status the engine published for the
// picture on screen, so that the overlay and the picture match.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <opencv2/core.hpp>

#include "engine/posts.h"
#include "graphics/graphic.h"
#include "records/camera.h"
#include "records/scene.h"
#include "session/tab.h"
#include "tracking/field.h"

namespace vdt {

// The picture on screen and the field homographies of its frame.
struct PreviewScene {
    double x = 0, y = 0, k = 0;                // picture pixel (px, py) shows at (x + k·(px + 0.5), y + k·(py + 0.5))
    int width = 0, height = 0;                 // picture pixels
    double lens = 0;                           // lens curve in force for this frame
    cv::Matx33d tracking = cv::Matx33d::eye(); // reference straight pixels to this frame's
    bool tracked = false;
    bool fieldShown = false;                  // tracked over a usable rectangle
    cv::Matx33d ground = cv::Matx33d::eye();  // metres to reference straight pixels
    cv::Matx33d toFrame = cv::Matx33d::eye(); // metres to this frame's straight pixels
    Camera camera;
    cv::Matx34d frameCamera = cv::Matx34d::zeros(); // metres to this frame's straight pixels
};

// `areaX`, `areaY`, `areaWidth`, `areaHeight`: the preview area on screen.
PreviewScene previewScene(const SceneSettings& scene, const EngineStatus& status, double areaX, double areaY,
                          double areaWidth, double areaHeight);

cv::Point2d pictureToScreen(const PreviewScene& view, cv::Point2d picture);
cv::Point2d screenToPicture(const PreviewScene& view, cv::Point2d screen);
// Straight pixels of this frame (the lens curve taken out).
cv::Point2d straightToScreen(const PreviewScene& view, cv::Point2d straight);
cv::Point2d screenToStraight(const PreviewScene& view, cv::Point2d screen);
// Reference straight pixels, where the corners live.
cv::Point2d referenceToScreen(const PreviewScene& view, cv::Point2d reference);
cv::Point2d screenToReference(const PreviewScene& view, cv::Point2d screen);
cv::Point2d groundToScreen(const PreviewScene& view, cv::Point2d metres);
// Empty where the pointer is above the horizon.
std::optional<cv::Point2d> groundUnder(const PreviewScene& view, cv::Point2d screen);
// Through the camera; empty for a point behind it.
std::optional<cv::Point2d> worldToScreen(const PreviewScene& view, const cv::Vec3d& metres);

// Corners that are still a convex quadrilateral of more than 100 square pixels.
bool cornersAcceptable(const Corners& corners);

// Why a corner's move was refused; the last good corners stay.
enum class CornerRefusal { None, OutsidePicture, Folded, Horizon };
const char* cornerRefusalText(CornerRefusal refusal);

// Whether the ground's horizon, as the corners' rectangle sees it, runs
// clear above all four corners of a picture `height` pixels high.
bool horizonAboveCorners(const Corners& corners, int height);

// Why corners moved by a pointer at `picture` (pixels of the picture) are
// refused, or None. A corner that was inside the picture (`wasInside`) may
// not be dragged out of it; one the camera has already left outside may
// move there.
CornerRefusal cornerRefusal(const Corners& moved, cv::Point2d picture, cv::Size pictureSize, bool wasInside = true);

// Where a field corner is grabbed: the corner itself while the picture shows
// it; otherwise a handle `inset` pixels inside the picture's edge, on the line
// from the picture's centre towards the corner, pointing at it, so that a
// corner the camera has left can still be reached.
struct CornerGrip {
    cv::Point2d at;
    bool atEdge = false;
    cv::Point2d towards; // unit direction on screen from `at` to the corner, at the edge
};
CornerGrip cornerGrip(const PreviewScene& view, cv::Point2d reference, double inset);
inline constexpr double gripInset = 16; // × scale, pixels

// How long a refused corner drag's message stays once the drag is let go,
// unless the corners change before.
inline constexpr double refusalShownMs = 6000;

// The handle within `radius` of the pointer; among several the highest-numbered.
// -1 when there is none.
int handleNear(const cv::Point2d* points, int count, cv::Point2d pointer, double radius);

// A 3D model's extents in its own units: its footprint, centred on the
// ground point, and its height above the ground.
struct ModelBox {
    double width = 1, depth = 1, height = 1;
};

// What the preview needs to know of one graphic beside its settings.
struct GraphicInfo {
    double aspect = 1; // picture width / height
    bool hasModel = false;
    ModelBox box;
};

enum class ShapeKind { Absent, Screen, Flat, Solid };

// One graphic as the preview shows it, all points on screen.
struct GraphicShape {
    ShapeKind kind = ShapeKind::Absent;
    cv::Matx33d toPicture = cv::Matx33d::eye(); // (u, v, 1) to picture pixels (screen) or straight pixels (flat)
    double bend = 0;
    std::vector<cv::Point2d> outline;     // closed; for a solid the hull of its projected box
    std::array<cv::Point2d, 4> corners{}; // the picture's (0, 0), (1, 0), (1, 1), (0, 1)
    cv::Point2d centre;                   // (0.5, 0.5)
    bool turnable = false;
    cv::Point2d turnHandle, turnFrom; // the handle and where its line starts
    bool raised = false;
    cv::Point2d raisedFoot;   // the ground under a raised graphic's centre
    cv::Point2d groundCentre; // (x, y) on the ground: what a solid is moved by
};

// Graphics on the screen always; graphics on the ground only while the field is shown.
GraphicShape graphicShape(const PreviewScene& view, const GraphicSettings& graphic, const GraphicInfo& info);

bool shapeContains(const PreviewScene& view, const GraphicShape& shape, cv::Point2d screen);

// The graphic under the pointer: later ones replace earlier ones, but never a
// screen graphic by one on the ground. -1 when there is none.
int candidateAt(const PreviewScene& view, const std::vector<GraphicShape>& shapes, cv::Point2d screen);

// What the pointer is over on the selected graphic: 4 the turn handle, 0 to 3
// a corner, 5 the body, -1 nothing.
int selectedPart(const PreviewScene& view, const GraphicShape& shape, cv::Point2d screen, double scale);

enum DragMode : int32_t {
    DragNone = -1,
    DragTurn = 4,
    DragMove = 5,
    DragPost = 8,
};

// What a drag remembers from its press.
struct DragStart {
    cv::Point2d offset; // pointer less the dragged thing, in the unit its move works in
    float turn = 0;
    float size = 0;      // width, or screen width
    double distance = 0; // pointer from the centre, for resizing
    double angle = 0;    // pointer around the centre, radians, for turning
};

DragStart startDrag(const PreviewScene& view, const GraphicSettings& graphic, const GraphicShape& shape,
                    cv::Point2d screen);

void moveGraphic(const PreviewScene& view, GraphicSettings& graphic, const GraphicShape& shape, const DragStart& start,
                 cv::Point2d screen);
void turnGraphic(const PreviewScene& view, GraphicSettings& graphic, const GraphicShape& shape, const DragStart& start,
                 cv::Point2d screen);
void resizeGraphic(const PreviewScene& view, GraphicSettings& graphic, const GraphicShape& shape,
                   const DragStart& start, cv::Point2d screen);

// n notches of the wheel over the selected graphic's body.
void wheelGraphic(GraphicSettings& graphic, float notches, bool ctrl);

// The pointer as one operator frame sees it over the preview.
struct PointerInput {
    cv::Point2d position;
    bool hovered = false;  // over the preview
    bool pressed = false;  // pressed on it this frame
    bool held = false;     // a press that began on it is still down
    bool released = false; // that press ended this frame
    float wheel = 0;       // notches
    bool ctrl = false;
    double timeMs = 0; // nowMs() of the frame
};

// The preview's own state between operator frames.
struct PreviewState {
    int32_t dragMode = DragNone;
    DragStart drag;
    bool postTool = false;
    std::array<double, 2> postFoot{};
    float postHeightSetting = 2.44f;
    // 0 to 3 the field corners, 4 the turn handle, 5 the selected graphic's
    // centre, 6 its resize corner, 7 the first graphic's centre, 8 the post's top.
    std::array<cv::Point2d, 9> handles{};
    PreviewScene view; // the mapping the handles were last published with
    int hovered = -1;  // what the pointer was over in the last frame, for drawing
    // Of the last corner drag: shown while it lasts, then for refusalShownMs
    // or until the corners change or the next press.
    CornerRefusal refusal = CornerRefusal::None;
    Corners refusedWith{}; // the corners kept when the drag was let go
    double refusalUntil = 0;
    // A click on empty pitch put the selected graphic's handles away, until
    // a graphic is selected again in the preview or the list.
    bool deselected = false;
    size_t lastSelected = 0;
    // Whether the panel and the preview show no graphic as selected.
    bool selectionHidden(size_t selected) const { return deselected && selected == lastSelected; }
};

// The Field tab: pressing near a corner, or near the grip at the picture's
// edge of a corner outside it, and dragging it.
void fieldPointer(PreviewState& state, const PreviewScene& view, Corners& corners, const PointerInput& input,
                  double scale);

// The Field tab's post tool: a press on the ground marks the post's foot, and
// dragging from there to the real post's top, once more than 8·s pixels away,
// works out the height and lean corrections.
void postPointer(PreviewState& state, const PreviewScene& view, SceneSettings& scene, const PointerInput& input,
                 double scale);

// Where the measured post's top shows while it is being dragged out.
std::optional<cv::Point2d> postTop(const PreviewState& state, const PreviewScene& view);

// The Graphic tab: selection, move, turn, resize and the wheel.
void graphicPointer(PreviewState& state, const PreviewScene& view, std::vector<GraphicSettings>& graphics,
                    const std::vector<GraphicShape>& shapes, size_t& selected, const PointerInput& input, double scale);

// Handles 0 to 8 where this frame shows them; those that are not shown keep
// their last place.
void publishHandles(PreviewState& state, const PreviewScene& view, const Corners& corners,
                    const std::vector<GraphicShape>& shapes, size_t selected);

// Called once a frame before either tab's pointer handling: a release ends
// the drag, and leaving the Field tab disarms the post tool.
void endOfPress(PreviewState& state, const PointerInput& input, Tab tab);

} // namespace vdt
