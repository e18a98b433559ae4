// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The preview's geometry: where pictures, the ground and graphics appear on
// the screen, and what the pointer does to them.
//
// In this file, in order:
//   file-private helpers      picture points of a graphic, a solid's outline,
//                             the pointer's distance and angle from a centre
//   mappings                  pictureToScreen ... worldToScreen (screen <-> picture,
//                             straight, reference and ground coordinates)
//   shapes and hits           cornersAcceptable, handleNear, graphicShape,
//                             shapeContains, candidateAt, selectedPart
//   drags                     startDrag, wheelGraphic, endOfPress
//   corners                   cornerRefusal, cornerGrip (reaching a corner
//                             outside the picture)
//   the tabs' pointer work    fieldPointer (Field tab), graphicPointer (Graphic
//                             tab), publishHandles
#include "panels/preview_geometry.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "engine/arrange.h"
#include "panels/operator_frame.h"
#include "tracking/field.h"
#include "tracking/lens.h"

namespace vdt {

namespace {

// Converts points between the screen, the picture, its straight form without the lens curve, the
// tracked reference picture and the ground, and turns presses and drags into changed settings.
// previewScene gathers what a pass needs, and the mappings read it from there: a ground point goes
// through toFrame, the lens and the fit to the screen, and the way back undoes these in reverse.
// The pointer functions edit what the caller passes in and keep their drag in PreviewState.
// endOfPress runs before them and publishHandles after them, so that it stores the places the
// edits led to.
constexpr double radians = M_PI / 180.0;
constexpr double handleReach = 14; // × scale, pixels
constexpr double postReach = 8;    // × scale, pixels: a shorter post drag changes nothing

cv::Size pictureSize(const PreviewScene& view) {
    return {view.width, view.height};
}

// The point of a graphic's own picture (u, v) as the preview shows it.
cv::Point2d pictureAt(const PreviewScene& view, const GraphicShape& shape, double u, double v) {
    // The bend moves v by nothing in the middle and by its full amount at both sides: with a bend
    // of 0.1, the corner (0, 0) is mapped as (0, 0.1).
    cv::Point2d mapped = mapPoint(shape.toPicture, {u, v + 4 * shape.bend * (u - 0.5) * (u - 0.5)});
    // A screen graphic is laid out in the picture as seen and skips the lens. A flat one is laid
    // out in straight coordinates and needs the curve put on.
    return shape.kind == ShapeKind::Screen ? pictureToScreen(view, mapped) : straightToScreen(view, mapped);
}

// The (u, v) of the picture under a screen point, the bend taken back.
cv::Point2d pictureUnder(const PreviewScene& view, const GraphicShape& shape, cv::Point2d screen) {
    cv::Point2d seen = shape.kind == ShapeKind::Screen ? screenToPicture(view, screen) : screenToStraight(view, screen);
    cv::Point2d uv = mapPoint(shape.toPicture.inv(), seen);
    // The bend leaves u alone, so once u is known the same term can be subtracted from v.
    uv.y -= 4 * shape.bend * (uv.x - 0.5) * (uv.x - 0.5);
    return uv;
}

// 16 points along each edge of the picture, clockwise from (0, 0).
std::vector<cv::Point2d> pictureOutline(const PreviewScene& view, const GraphicShape& shape) {
    std::vector<cv::Point2d> outline;
    for (int edge = 0; edge < 4; edge++) {
        for (int i = 0; i < 16; i++) {
            // Stops at 15/16 because the corner itself is the first point of the next edge; the
            // closed outline has 64 points. Points along the edges let it follow the bend and the
            // lens curve.
            double t = i / 16.0;
            cv::Point2d uv[] = {{t, 0}, {1, t}, {1 - t, 1}, {0, 1 - t}};
            outline.push_back(pictureAt(view, shape, uv[edge].x, uv[edge].y));
        }
    }
    return outline;
}

// Drops the fourth component without dividing by it, which is right as long as `place` is affine.
cv::Vec3d throughPlace(const cv::Matx44d& place, double a, double b, double c) {
    cv::Vec4d p = place * cv::Vec4d(a, b, c, 1);
    return {p[0], p[1], p[2]};
}

// A standing, raised or model graphic: the hull of its projected box.
GraphicShape solidShape(const PreviewScene& view, const GraphicSettings& g, const GraphicInfo& info) {
    GraphicShape shape;
    cv::Matx44d place = solidPlace(g, info.aspect, 0, info.hasModel);
    // The solid's own coordinates: a picture's slab spans 0 to 1 in u, v and
    // t; a model spans its box about the ground point.
    auto own = [&](double u, double v, double t) {
        if (!info.hasModel)
            return throughPlace(place, u, v, t);
        // Width and depth are centred but the height is not: u from 0 to 1 gives minus half to
        // plus half the width, while t runs from 0 to the full height.
        return throughPlace(place, (u - 0.5) * info.box.width, (v - 0.5) * info.box.depth, t * info.box.height);
    };
    std::vector<cv::Point2f> box;
    for (int corner = 0; corner < 8; corner++) {
        // The three bits of the number choose u, v and t, so corner 5 is (1, 0, 1). A single
        // corner that cannot be projected gives up the whole shape, as a hull of the others would
        // be wrong.
        auto seen = worldToScreen(view, own(corner & 1, (corner >> 1) & 1, (corner >> 2) & 1));
        if (!seen)
            return {};
        box.emplace_back(float(seen->x), float(seen->y));
    }
    std::vector<cv::Point2f> hull;
    cv::convexHull(box, hull);
    // Picture corners: the picture's own plane, or a model's footprint.
    double depth = info.hasModel ? 0 : 0.5;
    cv::Point2d uv[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; i++) {
        auto seen = worldToScreen(view, own(uv[i].x, uv[i].y, depth));
        if (!seen)
            return {};
        shape.corners[size_t(i)] = *seen;
    }
    auto centre = worldToScreen(view, own(0.5, 0.5, 0.5));
    double theta = g.turn * radians;
    // The handle lies on the ground, 0.62 widths from the graphic's ground point in the direction
    // of its turn, which is 0.12 widths past the side. With a width of 2 and no turn it is 1.24
    // along x. A flat graphic has its handle at the same distance.
    auto handle =
        worldToScreen(view, {g.x + 0.62 * g.width * std::cos(theta), g.y + 0.62 * g.width * std::sin(theta), 0});
    auto foot = worldToScreen(view, {g.x, g.y, 0});
    if (!centre || !handle || !foot)
        return {};
    // Set after the last early return, so that a shape marked as solid has its points filled in.
    shape.kind = ShapeKind::Solid;
    for (const auto& p : hull)
        shape.outline.emplace_back(p.x, p.y);
    shape.centre = *centre;
    shape.turnable = true;
    shape.turnHandle = *handle;
    shape.turnFrom = *centre;
    shape.raised = g.aboveGround > 0;
    shape.raisedFoot = *foot;
    shape.groundCentre = *foot;
    return shape;
}

double pixelDistance(cv::Point2d a, cv::Point2d b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The pointer as fractions of the picture, as `screenX` and `screenY` are.
cv::Point2d screenFraction(const PreviewScene& view, cv::Point2d screen) {
    cv::Point2d p = screenToPicture(view, screen);
    // Pixel centres have whole coordinates, so the picture spans -0.5 to width - 0.5. The half
    // pixel makes its left edge 0 and its right edge 1.
    return {(p.x + 0.5) / view.width, (p.y + 0.5) / view.height};
}

// How far the pointer is from the graphic's centre, in the unit its size is
// measured in: the picture's width on the screen (the vertical scaled to
// it), metres on the ground, pixels for a solid.
std::optional<double> distanceFromCentre(const PreviewScene& view, const GraphicSettings& g, const GraphicShape& shape,
                                         cv::Point2d screen) {
    switch (shape.kind) {
    case ShapeKind::Screen: {
        cv::Point2d f = screenFraction(view, screen);
        // In a picture of 1920 by 1080, a vertical difference of 0.1 counts as 0.05625, so equal
        // pixel distances give equal values in both directions.
        return std::hypot(f.x - g.screenX, (f.y - g.screenY) * view.height / view.width);
    }
    case ShapeKind::Flat: {
        auto ground = groundUnder(view, screen);
        if (!ground)
            return std::nullopt;
        return std::hypot(ground->x - g.x, ground->y - g.y);
    }
    case ShapeKind::Solid:
        return pixelDistance(screen, shape.centre);
    case ShapeKind::Absent:
        break;
    }
    return std::nullopt;
}

// The angle is in radians, from the ground's x axis towards its y axis. There is none when the
// pointer is beyond the horizon.
std::optional<double> angleAround(const PreviewScene& view, const GraphicSettings& g, cv::Point2d screen) {
    auto ground = groundUnder(view, screen);
    if (!ground)
        return std::nullopt;
    return std::atan2(ground->y - g.y, ground->x - g.x);
}

} // namespace

PreviewScene previewScene(const SceneSettings& scene, const EngineStatus& status, double areaX, double areaY,
                          double areaWidth, double areaHeight) {
    PreviewScene view;
    view.width = status.frameWidth;
    view.height = status.frameHeight;
    PictureFit fit = fitPicture(areaX, areaY, areaWidth, areaHeight, view.width, view.height);
    view.x = fit.x;
    view.y = fit.y;
    view.k = fit.k;
    view.lens = status.lensNow;
    view.tracking = toMatx(status.tracking.homography);
    // A fit without size counts as not tracked, so code that relies on `tracked` or `fieldShown`
    // can divide by k.
    view.tracked = status.hasVideo && status.tracking.tracked && view.k > 0;
    view.fieldShown = view.tracked && fieldUsable(scene.corners, status.generation, scene.generationSeen);
    // The ground and camera parts keep their defaults from here on, so callers check fieldShown
    // before using the ground mappings.
    if (!view.fieldShown)
        return view;
    view.ground = calibrationHomography(scene.corners, scene.fieldWidth, scene.fieldLength);
    // Read from right to left: metres to the reference picture, then by the tracking to the
    // straight picture of the current frame.
    view.toFrame = normalised(view.tracking * view.ground);
    view.camera = cameraFromGround(view.ground, view.width, view.height, status.viewEstimate[0], scene.postHeight);
    // These two are set after the call because its result replaces the whole camera.
    view.camera.uprightConfidence = status.viewEstimate[1];
    view.camera.lean = scene.postLean;
    if (view.camera.valid)
        view.frameCamera = frameCamera(status.tracking.homography, view.camera, scene.postLean, status.viewEstimate[1]);
    return view;
}

cv::Point2d pictureToScreen(const PreviewScene& view, cv::Point2d picture) {
    // The half pixel moves from pixel centres to the picture's edge: with k = 0.5 and the picture
    // starting at 100, column 0 is centred at 100.25.
    return {view.x + view.k * (picture.x + 0.5), view.y + view.k * (picture.y + 0.5)};
}

cv::Point2d screenToPicture(const PreviewScene& view, cv::Point2d screen) {
    if (view.k <= 0)
        return {};
    return {(screen.x - view.x) / view.k - 0.5, (screen.y - view.y) / view.k - 0.5};
}

cv::Point2d straightToScreen(const PreviewScene& view, cv::Point2d straight) {
    return pictureToScreen(view, unstraighten(straight, view.lens, pictureSize(view)));
}

cv::Point2d screenToStraight(const PreviewScene& view, cv::Point2d screen) {
    return straighten(screenToPicture(view, screen), view.lens, pictureSize(view));
}

cv::Point2d referenceToScreen(const PreviewScene& view, cv::Point2d reference) {
    return straightToScreen(view, mapPoint(view.tracking, reference));
}

cv::Point2d screenToReference(const PreviewScene& view, cv::Point2d screen) {
    // The lens curve is taken back before the tracking, since the homography holds only for
    // straight coordinates.
    return mapPoint(view.tracking.inv(), screenToStraight(view, screen));
}

cv::Point2d groundToScreen(const PreviewScene& view, cv::Point2d metres) {
    return straightToScreen(view, mapPoint(view.toFrame, metres));
}

std::optional<cv::Point2d> groundUnder(const PreviewScene& view, cv::Point2d screen) {
    cv::Point2d straight = screenToStraight(view, screen);
    // Left undivided because the sign of q[2] tells the side of the horizon. Ground point (0, 0)
    // is corner 0, and its depth is toFrame(2, 2), so a visible point gives a positive product.
    // The negated test below refuses a NaN as well.
    cv::Vec3d q = view.toFrame.inv() * cv::Vec3d(straight.x, straight.y, 1);
    // The rectangle's corner 0 is in front of the camera; a ground point on
    // the other side of the horizon has the opposite depth.
    if (!(q[2] * view.toFrame(2, 2) > 1e-12))
        return std::nullopt;
    return cv::Point2d(q[0] / q[2], q[1] / q[2]);
}

std::optional<cv::Point2d> worldToScreen(const PreviewScene& view, const cv::Vec3d& metres) {
    if (!view.camera.valid)
        return std::nullopt;
    // The third component is the depth. Points at or behind the camera are refused, as dividing by
    // it would mirror them into the picture.
    cv::Vec3d p = view.frameCamera * cv::Vec4d(metres[0], metres[1], metres[2], 1);
    if (p[2] <= 1e-9)
        return std::nullopt;
    return straightToScreen(view, {p[0] / p[2], p[1] / p[2]});
}

// The corners must turn the same way at all four places, either clockwise or the other way, and
// enclose more than 100 square pixels. Crossed edges give turns of both signs, and three corners
// in a line give a zero that counts for neither. A square of 10 by 10 is just refused, one of 11
// by 11 passes.
bool cornersAcceptable(const Corners& corners) {
    int positive = 0, negative = 0;
    double twiceArea = 0;
    for (size_t i = 0; i < 4; i++) {
        cv::Point2d a = corners[i], b = corners[(i + 1) % 4], c = corners[(i + 2) % 4];
        double turn = (b - a).cross(c - b);
        positive += turn > 0;
        negative += turn < 0;
        // The shoelace sum: the cross products of neighbouring corners add up to twice the signed
        // area, hence the division by two and the absolute value below.
        twiceArea += a.cross(b);
    }
    return (positive == 4 || negative == 4) && std::abs(twiceArea) / 2 > 100;
}

const char* cornerRefusalText(CornerRefusal refusal) {
    switch (refusal) {
    case CornerRefusal::OutsidePicture:
        return "That corner is outside the picture, so the last good corners were kept.";
    case CornerRefusal::Folded:
        return "Those corners would fold the rectangle over itself, so the last good corners were kept.";
    case CornerRefusal::Horizon:
        return "Those corners would put the horizon across or below the rectangle, so the last good corners were "
               "kept.";
    case CornerRefusal::None:
        break;
    }
    return "";
}

bool horizonAboveCorners(const Corners& corners, int height) {
    // The rectangle's vanishing line: the picture of the ground's line at infinity.
    cv::Matx33d ground = calibrationHomography(corners, 1, 1);
    // A line is carried over by the inverse transpose of the matrix that carries points. The
    // result does not depend on the size given to the rectangle, so 1 by 1 is enough.
    cv::Vec3d horizon = ground.inv().t() * cv::Vec3d(0, 0, 1);
    double reach = 4.0 * std::max(height, 1); // a horizon further below than this is no horizon in sight
    for (const auto& corner : corners) {
        // The dot product's sign tells on which side of the horizon a point lies. The corner and a
        // point far below it, 4320 pixels for a height of 1080, must be on the same side;
        // otherwise the horizon runs between them or through one of them.
        double at = horizon.dot(cv::Vec3d(corner.x, corner.y, 1));
        double below = horizon.dot(cv::Vec3d(corner.x, corner.y + reach, 1));
        if (!std::isfinite(at) || at * below <= 0)
            return false;
    }
    return true;
}

namespace {

bool insidePicture(cv::Point2d picture, cv::Size size) {
    return picture.x >= -0.5 && picture.y >= -0.5 && picture.x <= size.width - 0.5 && picture.y <= size.height - 0.5;
}

} // namespace

CornerGrip cornerGrip(const PreviewScene& view, cv::Point2d reference, double inset) {
    CornerGrip grip;
    cv::Vec3d q = view.tracking * cv::Vec3d(reference.x, reference.y, 1);
    // A corner in front of the camera and inside the picture is its own grip, with atEdge left
    // unset. The inside test uses the point after the lens curve, as that is where it is seen.
    if (q[2] > 1e-12) {
        grip.at = straightToScreen(view, {q[0] / q[2], q[1] / q[2]});
        if (insidePicture(screenToPicture(view, grip.at), pictureSize(view)))
            return grip;
    }
    // The lens curve moves points along lines through the centre, so the
    // straight point gives the direction. Taken without the division, it
    // goes on smoothly for a corner that has passed behind the camera.
    cv::Point2d centre(0.5 * (view.width - 1), 0.5 * (view.height - 1));
    cv::Point2d towards(q[0] - centre.x * q[2], q[1] - centre.y * q[2]);
    double length = std::hypot(towards.x, towards.y);
    // A corner exactly at the centre, or a value that is not finite, gives no direction; the grip
    // then goes to the top edge.
    if (!(length > 0) || !std::isfinite(length))
        towards = {0, -1};
    else
        towards /= length;
    double halfWidth = std::max(0.5 * view.k * view.width - inset, 0.0);
    double halfHeight = std::max(0.5 * view.k * view.height - inset, 0.0);
    // The ray from the centre leaves the inset rectangle at the nearer of two crossings. With half
    // sizes of 300 and 200 and the direction (0.6, 0.8) these are at 500 and 250, so the grip sits
    // 250 out. A ray along one axis does not meet the sides parallel to it, hence the infinity.
    double reach = std::min(std::abs(towards.x) > 1e-12 ? halfWidth / std::abs(towards.x) : INFINITY,
                            std::abs(towards.y) > 1e-12 ? halfHeight / std::abs(towards.y) : INFINITY);
    grip.at = pictureToScreen(view, centre) + reach * towards;
    grip.atEdge = true;
    grip.towards = towards;
    return grip;
}

// Leaving the picture is refused only for a corner that was inside, so one already outside can
// still be moved. The horizon is tested last because it inverts a homography made from the
// corners, which needs a proper quadrilateral.
CornerRefusal cornerRefusal(const Corners& moved, cv::Point2d picture, cv::Size pictureSize, bool wasInside) {
    if (wasInside && !insidePicture(picture, pictureSize))
        return CornerRefusal::OutsidePicture;
    if (!cornersAcceptable(moved))
        return CornerRefusal::Folded;
    if (!horizonAboveCorners(moved, pictureSize.height))
        return CornerRefusal::Horizon;
    return CornerRefusal::None;
}

// Takes the last point in reach, not the nearest: corner handles are drawn in ascending order, so
// the last one lies on top where they overlap.
int handleNear(const cv::Point2d* points, int count, cv::Point2d pointer, double radius) {
    for (int i = count - 1; i >= 0; i--)
        if (pixelDistance(points[i], pointer) <= radius)
            return i;
    return -1;
}

GraphicShape graphicShape(const PreviewScene& view, const GraphicSettings& g, const GraphicInfo& info) {
    if (view.k <= 0)
        return {};
    GraphicShape shape;
    if (g.onScreen) {
        double w = view.width, h = view.height;
        // screenWidth is a fraction of the picture's width: 0.25 of 1920 is 480 across, and with
        // an aspect of 2 that is 240 down.
        double across = g.screenWidth * w, down = across / info.aspect;
        shape.kind = ShapeKind::Screen;
        shape.toPicture = {across, 0, w * g.screenX - across / 2 - 0.5, 0, down, h * g.screenY - down / 2 - 0.5, 0,
                           0,      1};
    } else {
        if (!view.fieldShown)
            return {};
        // Anything that rises from the ground needs the camera to show its height; the ground
        // homography alone can place only what lies flat.
        bool solid = info.hasModel || g.standAngle > 0 || g.thickness > 0 || g.aboveGround > 0;
        if (solid && view.camera.valid)
            return solidShape(view, g, info);
        // A model has no flat form to fall back on, so without a camera it is left out.
        if (info.hasModel)
            return {};
        // Lying flat, or a standing picture while no camera can be made.
        double w = g.width, h = g.width / info.aspect;
        double theta = g.turn * radians;
        double c = std::cos(theta), s = std::sin(theta);
        // Scales the unit square to metres, turns it and shifts it so that (0.5, 0.5) lands on
        // (g.x, g.y) for every turn.
        cv::Matx33d toGround(c * w, -s * h, g.x - 0.5 * c * w + 0.5 * s * h, //
                             s * w, c * h, g.y - 0.5 * s * w - 0.5 * c * h,  //
                             0, 0, 1);
        shape.kind = ShapeKind::Flat;
        shape.toPicture = view.toFrame * toGround;
        shape.bend = g.bend;
        shape.turnable = true;
        // Outside the right side, level with the middle, so that it keeps clear of the corner
        // handles. turnFrom is the nearest point of the side, where the connecting line starts.
        shape.turnHandle = pictureAt(view, shape, 1.12, 0.5);
        shape.turnFrom = pictureAt(view, shape, 1, 0.5);
        shape.groundCentre = groundToScreen(view, {g.x, g.y});
    }
    shape.outline = pictureOutline(view, shape);
    cv::Point2d uv[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (size_t i = 0; i < 4; i++)
        shape.corners[i] = pictureAt(view, shape, uv[i].x, uv[i].y);
    shape.centre = pictureAt(view, shape, 0.5, 0.5);
    // A screen graphic has no ground point, so its centre stands in.
    if (shape.kind == ShapeKind::Screen)
        shape.groundCentre = shape.centre;
    return shape;
}

bool shapeContains(const PreviewScene& view, const GraphicShape& shape, cv::Point2d screen) {
    switch (shape.kind) {
    case ShapeKind::Screen:
    case ShapeKind::Flat: {
        // Tested in the graphic's own coordinates, where the bend, the turn and the perspective
        // are undone and a comparison with 0 and 1 is enough.
        cv::Point2d uv = pictureUnder(view, shape, screen);
        return uv.x >= 0 && uv.x <= 1 && uv.y >= 0 && uv.y <= 1;
    }
    case ShapeKind::Solid: {
        std::vector<cv::Point2f> hull;
        for (const auto& p : shape.outline)
            hull.emplace_back(float(p.x), float(p.y));
        // The hull's edge gives 0 and counts as a hit.
        return cv::pointPolygonTest(hull, cv::Point2f(float(screen.x), float(screen.y)), false) >= 0;
    }
    case ShapeKind::Absent:
        break;
    }
    return false;
}

// The last shape under the pointer wins, except that a ground graphic does not replace a screen
// graphic already found. With a screen graphic at 0 and a flat one at 1, both hit, the result is
// 0; another screen graphic at 2 would give 2.
int candidateAt(const PreviewScene& view, const std::vector<GraphicShape>& shapes, cv::Point2d screen) {
    int found = -1;
    for (size_t i = 0; i < shapes.size(); i++) {
        if (!shapeContains(view, shapes[i], screen))
            continue;
        if (found >= 0 && shapes[size_t(found)].kind == ShapeKind::Screen && shapes[i].kind != ShapeKind::Screen)
            continue;
        found = int(i);
    }
    return found;
}

// Handles come before the body, which they overlap, and the turn handle before the corners. The
// result serves as the drag mode: 0 to 3 is a corner and resizes.
int selectedPart(const PreviewScene& view, const GraphicShape& shape, cv::Point2d screen, double scale) {
    if (shape.kind == ShapeKind::Absent)
        return -1;
    double reach = handleReach * scale;
    if (shape.turnable && pixelDistance(shape.turnHandle, screen) <= reach)
        return DragTurn;
    int corner = handleNear(shape.corners.data(), 4, screen, reach);
    if (corner >= 0)
        return corner;
    return shapeContains(view, shape, screen) ? DragMove : -1;
}

// Keeps the values from the moment of the press. The drag functions work from these on each pass,
// so a turn or a resize does not build up rounding errors.
DragStart startDrag(const PreviewScene& view, const GraphicSettings& g, const GraphicShape& shape, cv::Point2d screen) {
    DragStart start;
    start.turn = g.turn;
    start.size = g.onScreen ? g.screenWidth : g.width;
    start.distance = distanceFromCentre(view, g, shape, screen).value_or(0);
    start.angle = angleAround(view, g, screen).value_or(0);
    switch (shape.kind) {
    case ShapeKind::Screen:
        // The pointer's distance from the graphic's place, so that it does not jump to the pointer
        // when grabbed. The unit follows the kind: fractions here, metres for a flat graphic,
        // pixels for a solid.
        start.offset = screenFraction(view, screen) - cv::Point2d(g.screenX, g.screenY);
        break;
    case ShapeKind::Flat:
        if (auto ground = groundUnder(view, screen))
            start.offset = *ground - cv::Point2d(g.x, g.y);
        break;
    case ShapeKind::Solid:
        start.offset = screen - shape.groundCentre;
        break;
    case ShapeKind::Absent:
        break;
    }
    return start;
}

void moveGraphic(const PreviewScene& view, GraphicSettings& g, const GraphicShape& shape, const DragStart& start,
                 cv::Point2d screen) {
    switch (shape.kind) {
    case ShapeKind::Screen: {
        cv::Point2d at = screenFraction(view, screen) - start.offset;
        // The centre is held inside the picture, while the graphic's sides may reach beyond it.
        g.screenX = float(std::clamp(at.x, 0.0, 1.0));
        g.screenY = float(std::clamp(at.y, 0.0, 1.0));
        break;
    }
    case ShapeKind::Flat:
        if (auto ground = groundUnder(view, screen)) {
            g.x = float(ground->x - start.offset.x);
            g.y = float(ground->y - start.offset.y);
        }
        break;
    case ShapeKind::Solid:
        // Near the horizon the ground point runs away; a standing graphic
        // does not follow it there.
        if (auto ground = groundUnder(view, screen - start.offset)) {
            // Compared with the place from the pass before, not with the start of the drag, so a
            // long way can still be covered in smaller steps.
            if (std::hypot(ground->x - g.x, ground->y - g.y) <= 60) {
                g.x = float(ground->x);
                g.y = float(ground->y);
            }
        }
        break;
    case ShapeKind::Absent:
        break;
    }
}

void turnGraphic(const PreviewScene& view, GraphicSettings& g, const GraphicShape& shape, const DragStart& start,
                 cv::Point2d screen) {
    if (shape.kind == ShapeKind::Screen || shape.kind == ShapeKind::Absent)
        return;
    // The remainder takes the short way round: from 170 to -170 degrees the difference is -340,
    // which becomes a turn of 20.
    if (auto angle = angleAround(view, g, screen))
        g.turn = float(start.turn + std::remainder(*angle - start.angle, 2 * M_PI) / radians);
}

void resizeGraphic(const PreviewScene& view, GraphicSettings& g, const GraphicShape& shape, const DragStart& start,
                   cv::Point2d screen) {
    auto distance = distanceFromCentre(view, g, shape, screen);
    if (!distance)
        return;
    // The size grows in proportion to the pointer's distance from the centre: a width of 10
    // grabbed at 4 and pulled to 6 becomes 15. The lower bound keeps a press right on the centre
    // from dividing by zero.
    double size = start.size * (*distance / std::max(start.distance, 1e-6));
    if (g.onScreen)
        g.screenWidth = float(std::clamp(size, 0.02, 2.0));
    else
        g.width = float(std::clamp(size, 0.05, 500.0));
}

void wheelGraphic(GraphicSettings& g, float notches, bool ctrl) {
    // A screen graphic cannot be turned, so for it the wheel resizes even with Ctrl held.
    if (ctrl && !g.onScreen) {
        g.turn += 2 * notches;
        return;
    }
    // As a power, a notch up and a notch down cancel out unless a limit was reached. Three notches
    // up give a factor of about 1.16.
    double factor = std::pow(1.05, double(notches));
    if (g.onScreen)
        g.screenWidth = float(std::clamp(g.screenWidth * factor, 0.02, 2.0));
    else
        g.width = float(std::clamp(g.width * factor, 0.05, 500.0));
}

void endOfPress(PreviewState& state, const PointerInput& input, Tab tab) {
    // The second half clears a drag whose release was not seen, for instance when the button was
    // not drawn in that pass.
    if (input.released || (!input.held && !input.pressed && state.dragMode != DragNone)) {
        // The post tool is good for one drag and disarms itself afterwards. Changing to another
        // tab disarms it too.
        if (state.dragMode == DragPost)
            state.postTool = false;
        state.dragMode = DragNone;
    }
    if (tab != Tab::Field)
        state.postTool = false;
}

void fieldPointer(PreviewState& state, const PreviewScene& view, Corners& corners, const PointerInput& input,
                  double scale) {
    state.hovered = -1;
    bool dragging = state.dragMode >= 0 && state.dragMode < 4;
    // The message of a refused drag goes once the corners it kept change, or after a while.
    if (!(input.held && dragging) && state.refusal != CornerRefusal::None &&
        (corners != state.refusedWith || input.timeMs >= state.refusalUntil))
        state.refusal = CornerRefusal::None;
    if (!view.fieldShown)
        return;
    // Worked out from the corners before this pass's move, both for finding the grip under the
    // pointer and for knowing whether the dragged one was inside.
    CornerGrip grips[4];
    cv::Point2d seen[4];
    for (size_t i = 0; i < 4; i++) {
        grips[i] = cornerGrip(view, corners[i], gripInset * scale);
        seen[i] = grips[i].at;
    }
    int near = input.hovered ? handleNear(seen, 4, input.position, handleReach * scale) : -1;
    if (input.pressed) {
        // A press while the post tool is armed belongs to the post tool.
        if (state.postTool)
            return;
        state.dragMode = near;
        if (near >= 0)
            state.refusal = CornerRefusal::None;
    }
    dragging = state.dragMode >= 0 && state.dragMode < 4;
    if (input.held && dragging) {
        // The move is tried on a copy and taken over as a whole, so a refused position leaves the
        // last good corners in place.
        Corners moved = corners;
        cv::Point2d to = screenToReference(view, input.position);
        moved[size_t(state.dragMode)] = cv::Point2f(float(to.x), float(to.y));
        bool wasInside = !grips[size_t(state.dragMode)].atEdge;
        CornerRefusal refusal =
            cornerRefusal(moved, screenToPicture(view, input.position), pictureSize(view), wasInside);
        if (refusal == CornerRefusal::None)
            corners = moved;
        // Written on each pass of the drag, also when nothing is refused, so the message goes as
        // soon as the pointer is back at an acceptable place.
        state.refusal = refusal;
        // The kept corners and the deadline let a later pass decide when the message has served
        // its purpose.
        state.refusedWith = corners;
        state.refusalUntil = input.timeMs + refusalShownMs;
    }
    state.hovered = dragging ? state.dragMode : near;
}

void postPointer(PreviewState& state, const PreviewScene& view, SceneSettings& scene, const PointerInput& input,
                 double scale) {
    if (!state.postTool || !view.fieldShown)
        return;
    if (input.pressed && input.hovered) {
        // The post stands where the press met the ground. A press beyond the horizon starts no
        // drag, and the tool stays armed.
        auto foot = groundUnder(view, input.position);
        if (!foot)
            return;
        state.dragMode = DragPost;
        state.postFoot = {foot->x, foot->y};
    }
    if (!input.held || state.dragMode != DragPost)
        return;
    cv::Point2d foot(state.postFoot[0], state.postFoot[1]);
    // Until the pointer is this far from the foot, the height and lean stay untouched, so a mere
    // click changes nothing.
    if (cv::norm(input.position - groundToScreen(view, foot)) <= postReach * scale)
        return;
    PostFrame frame{{view.width, view.height},
                    view.camera.viewMeasure,
                    view.camera.uprightConfidence,
                    view.ground,
                    toHomography(view.tracking)};
    // The pointer is handed over in straight coordinates, to match homographies that know nothing
    // of the lens.
    matchPost(frame, foot, state.postHeightSetting, screenToStraight(view, input.position), scene.postHeight,
              scene.postLean);
}

// Gives a value only while a post is being dragged, so drawField and publishHandles use it as
// their test for that as well.
std::optional<cv::Point2d> postTop(const PreviewState& state, const PreviewScene& view) {
    if (state.dragMode != DragPost || !view.fieldShown)
        return std::nullopt;
    return worldToScreen(view, {state.postFoot[0], state.postFoot[1], state.postHeightSetting});
}

void graphicPointer(PreviewState& state, const PreviewScene& view, std::vector<GraphicSettings>& graphics,
                    const std::vector<GraphicShape>& shapes, size_t& selected, const PointerInput& input,
                    double scale) {
    state.hovered = -1;
    // Shapes and graphics are matched by index, so lists of different length are left alone.
    if (graphics.empty() || shapes.size() != graphics.size())
        return;
    selected = std::min(selected, graphics.size() - 1);
    // A selection changed elsewhere, as in the Graphics panel, brings the handles back after a
    // click beside the graphics had hidden them.
    if (selected != state.lastSelected)
        state.deselected = false;
    int part = input.hovered && !state.deselected ? selectedPart(view, shapes[selected], input.position, scale) : -1;
    if (input.pressed) {
        // Other graphics are considered only when the press missed the selected one, so a selected
        // graphic lying under another can still be dragged.
        int candidate = part < 0 ? candidateAt(view, shapes, input.position) : -1;
        if (candidate >= 0) {
            selected = size_t(candidate);
            part = DragMove;
            state.deselected = false;
        } else if (part < 0) {
            // A press on empty picture hides the handles but leaves the selected index as it is.
            state.deselected = true;
        }
        state.dragMode = part;
        if (part >= 0)
            state.drag = startDrag(view, graphics[selected], shapes[selected], input.position);
    }
    // Taken after the press was handled, so a graphic just selected is the one that is dragged in
    // this pass.
    GraphicSettings& g = graphics[selected];
    const GraphicShape& shape = shapes[selected];
    if (input.held) {
        if (state.dragMode == DragMove)
            moveGraphic(view, g, shape, state.drag, input.position);
        else if (state.dragMode == DragTurn)
            turnGraphic(view, g, shape, state.drag, input.position);
        else if (state.dragMode >= 0 && state.dragMode < 4)
            resizeGraphic(view, g, shape, state.drag, input.position);
    }
    if (input.wheel != 0 && input.hovered && !state.deselected && shapeContains(view, shape, input.position))
        wheelGraphic(g, input.wheel, input.ctrl);
    // A drag keeps its own part lit even when the pointer passes over another one.
    state.hovered = state.dragMode != DragNone ? state.dragMode : part;
    state.lastSelected = selected;
}

void publishHandles(PreviewState& state, const PreviewScene& view, const Corners& corners,
                    const std::vector<GraphicShape>& shapes, size_t selected) {
    auto& handles = state.handles;
    // Kept for work between passes, such as placing a graphic that was just added.
    state.view = view;
    // A slot that has no source in this pass keeps its earlier value, here and below.
    if (view.fieldShown)
        for (size_t i = 0; i < 4; i++)
            handles[i] = referenceToScreen(view, corners[i]);
    if (selected < shapes.size() && shapes[selected].kind != ShapeKind::Absent) {
        const GraphicShape& shape = shapes[selected];
        if (shape.turnable)
            handles[4] = shape.turnHandle;
        handles[5] = shape.centre;
        // Corner 2 is the picture's (1, 1), one of the four that resize.
        handles[6] = shape.corners[2];
    }
    if (!shapes.empty() && shapes[0].kind != ShapeKind::Absent)
        handles[7] = shapes[0].centre;
    // The post's top while one is dragged out; otherwise where the tool starts.
    if (auto top = postTop(state, view))
        handles[8] = *top;
    else if (view.k > 0)
        handles[8] = pictureToScreen(view, {0.5 * view.width, 0.65 * view.height});
}

} // namespace vdt
