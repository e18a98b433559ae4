// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Graphic arrangement: from the field homography to a camera, and from each
// graphic's settings to the draw items the compositor consumes.
//
// In this file, in order:
//   file-private helpers      the orthogonality measure, camera centre and
//                             projection, and one maker per kind of item
//                             (flatItem, screenItem, standingItem, shadowItem)
//   the view measure          normalisingMatrix, rectangleEstimate, combinedViewMeasure
//   cameras                   cameraFromGround, frameCamera
//   per-graphic motion        advanceSpin, lightDirection, solidPlace
//   counting                  countItems
//   Arrangement               placeField, arrange (the frame's items, in drawing order)
#include "engine/arrange.h"

#include <algorithm>
#include <cmath>

#include "records/scene.h"

namespace vdt {

namespace {

// Turns one frame's tracking result and scene settings into a sorted list of draw items. Each
// frame, placeField must run first: it leaves the ground homography, the smoothed view measure and
// the camera in the shared geometry. Then arrange adds the fades and the light and has
// arrangeGraphics make the items from that geometry. The view measure x, tan² of half the
// horizontal angle of view, links the steps: it is estimated from the corners and the tracker,
// blended with a prior, smoothed, and then fixes the direction and length of the camera's vertical
// axis.
constexpr double degrees = M_PI / 180.0;
// Counts as a third measurement beside the tracker's fit and the rectangle's. 0.08 is a half angle
// of about 15.8 degrees; the spread of 0.15 gives it a weight of about 44, so a sharp measurement
// outvotes it easily.
const Estimate viewPrior{0.08, 0.15};

bool allFinite(const double* values, int count) {
    for (int i = 0; i < count; i++)
        if (!std::isfinite(values[i]))
            return false;
    return true;
}

// Orthogonality of the rectangle's sides seen by a pinhole camera with square
// pixels and the principal point at the centre: for ground -> normalised
// homography columns c1, c2, (c1x c2x + c1y c2y) x + c1z c2z = 0.
bool orthogonalityMeasure(const Corners& corners, int width, int height, double* measure) {
    cv::Matx33d h = normalised(normalisingMatrix(width, height) * calibrationHomography(corners, 1, 1));
    double across = h(0, 0) * h(0, 1) + h(1, 0) * h(1, 1);
    double depth = h(2, 0) * h(2, 1);
    // In a head-on view one side runs level, so c1 = (a, 0, 0) and c2 = (0, b, c): both products
    // are zero and any angle of view fits. The test turns this case away before the division.
    if (!allFinite(h.val, 9) || std::abs(across) < 1e-12)
        return false;
    *measure = -depth / across;
    return std::isfinite(*measure);
}

cv::Vec3d column(const cv::Matx33d& m, int c) {
    return {m(0, c), m(1, c), m(2, c)};
}

double determinant(const cv::Vec3d& a, const cv::Vec3d& b, const cv::Vec3d& c) {
    return a.dot(b.cross(c));
}

// The camera centre: [c1 c2 v] (X, Y, Z) = -c3, by Cramer's rule.
cv::Vec3d cameraCentre(const cv::Vec3d& c1, const cv::Vec3d& c2, const cv::Vec3d& v, const cv::Vec3d& c3) {
    // When the three columns are linearly dependent d is 0 and the result isn't finite;
    // cameraFromGround catches that through its valid flag.
    double d = determinant(c1, c2, v);
    return cv::Vec3d(determinant(-c3, c2, v), determinant(c1, -c3, v), determinant(c1, c2, -c3)) * (1.0 / d);
}

// The result is homogeneous: its third value is the depth, which must be checked to be above zero
// before pixel() divides by it.
cv::Vec3d project(const cv::Matx34d& camera, const cv::Vec3d& point) {
    return camera * cv::Vec4d(point[0], point[1], point[2], 1);
}

std::array<double, 2> pixel(const cv::Vec3d& p) {
    return {p[0] / p[2], p[1] / p[2]};
}

template <int R, int C> std::array<double, R * C> toArray(const cv::Matx<double, R, C>& m) {
    std::array<double, R * C> out;
    std::copy(m.val, m.val + R * C, out.begin());
    return out;
}

std::array<float, 12> lookValues(const Look& look) {
    return {look.strength, look.matchWhite, look.brightness,   look.contrast,      look.saturation,  look.hue,
            look.warmth,   look.sharpness,  look.edgeSoftness, look.groundTexture, look.followLight, look.grain};
}

cv::Matx44d turnAndMove(double theta, double x, double y, double z) {
    double c = std::cos(theta), s = std::sin(theta);
    return {c, -s, 0, x, s, c, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

// Places the unit square on the ground, turned about its centre, then carries it into the picture.
// With width 4, aspect 2, no turn and the centre at (10, 5), u from 0 to 1 covers x 8 to 12 and v
// covers y 4 to 6. Only the tracking and graphic fades count here, not the on-air fade.
DrawItem flatItem(const GraphicSettings& g, const GraphicFrame& f, const FrameGeometry& geometry) {
    double w = g.width, h = g.width / f.aspect;
    double theta = (g.turn + f.spinDegrees) * degrees;
    double c = std::cos(theta), s = std::sin(theta);
    cv::Matx33d toGround(c * w, -s * h, g.x - 0.5 * c * w + 0.5 * s * h, //
                         s * w, c * h, g.y - 0.5 * s * w - 0.5 * c * h,  //
                         0, 0, 1);
    DrawItem item;
    item.id = g.id;
    item.toPicture = toArray(geometry.toFrame * toGround);
    item.look = lookValues(g.look);
    item.playersInFront = g.look.playersInFront;
    item.keyTolerance = g.look.keyTolerance;
    item.keySoftness = g.look.keySoftness;
    item.alpha = geometry.trackingFade * f.fade;
    item.bend = g.bend;
    return item;
}

DrawItem screenItem(const GraphicSettings& g, const GraphicFrame& f, const FrameGeometry& geometry) {
    double w = geometry.width, h = geometry.height;
    double across = g.screenWidth * w, down = across / f.aspect;
    DrawItem item;
    item.id = g.id;
    // Maps the unit square to pixels, with screenX and screenY giving its centre as shares of the
    // picture. The 0.5 is there because whole numbers are pixel centres: at width 1920,
    // screenWidth 0.25 and screenX 0.5 the item runs from 719.5 to 1199.5, centred on 959.5 as in
    // normalisingMatrix.
    item.toPicture = {across, 0, w * g.screenX - across / 2 - 0.5, 0, down, h * g.screenY - down / 2 - 0.5, 0, 0, 1};
    item.look = lookValues(g.look);
    item.playersInFront = g.look.playersInFront;
    item.keyTolerance = g.look.keyTolerance;
    item.keySoftness = g.look.keySoftness;
    item.alpha = f.fade * geometry.onAirFade;
    item.onScreen = true;
    return item;
}

// Where a standing graphic meets the ground, and how wide half a person is
// there, for judging who stands in front of it.
void workOutFoot(DrawItem& item, const GraphicSettings& g, const cv::Matx44d& place, bool isModel,
                 const FrameGeometry& geometry) {
    const auto& eye = geometry.camera.eye;
    cv::Vec2d toCentre(g.x - eye[0], g.y - eye[1]);
    // The unit direction from the camera's ground point to the graphic; its perpendicular,
    // `across`, is sideways as the viewer sees it. The lower bound avoids a division by zero when
    // the camera is straight above the graphic.
    cv::Vec2d d = toCentre * (1.0 / std::max(cv::norm(toCentre), 1e-6));
    cv::Vec2d across(-d[1], d[0]);

    cv::Vec3d ends[2];
    // A model has no known bottom edge, so its foot is taken as a line of the graphic's width
    // square to the view. A picture uses its real lower edge: v = 1 in solidPlace's units, halfway
    // through the thickness.
    if (isModel) {
        for (int i = 0; i < 2; i++) {
            double side = i == 0 ? -0.5 : 0.5;
            ends[i] = {g.x + side * g.width * across[0], g.y + side * g.width * across[1], 0};
        }
    } else {
        for (int i = 0; i < 2; i++) {
            cv::Vec4d corner = place * cv::Vec4d(i, 1, 0.5, 1);
            ends[i] = {corner[0], corner[1], corner[2]};
        }
    }
    cv::Vec3d centre(g.x, g.y, 0);
    cv::Vec3d beside(g.x - 0.45 * across[0], g.y - 0.45 * across[1], 0);
    cv::Vec3d seen[4] = {project(geometry.frameCamera, ends[0]), project(geometry.frameCamera, ends[1]),
                         project(geometry.frameCamera, centre), project(geometry.frameCamera, beside)};
    // A point at or behind the camera has no usable pixel position. One such point is enough to
    // give up judging by position, and the graphic is then drawn with no players in front.
    for (auto& p : seen) {
        if (p[2] <= 1e-9) {
            item.standWidth = 0;
            item.playersInFront = false;
            return;
        }
    }
    auto left = pixel(seen[0]), right = pixel(seen[1]);
    // The ends swap sides in the picture when the graphic is seen from behind, so they are ordered
    // here to keep footLeft the one with the smaller x.
    if (right[0] < left[0])
        std::swap(left, right);
    item.footLeft = left;
    item.footRight = right;
    auto a = pixel(seen[2]), b = pixel(seen[3]);
    item.standWidth = std::hypot(a[0] - b[0], a[1] - b[1]);
}

DrawItem standingItem(const GraphicSettings& g, const GraphicFrame& f, const FrameGeometry& geometry) {
    cv::Matx44d place = solidPlace(g, f.aspect, f.spinDegrees, f.hasModel);
    DrawItem item;
    item.id = g.id;
    item.kind = DrawStanding;
    item.look = lookValues(g.look);
    item.playersInFront = g.look.playersInFront;
    // Standing items take a key tolerance half as wide again as the setting; shadowItem, which
    // starts from a copy of this item, puts the plain setting back.
    item.keyTolerance = g.look.keyTolerance * 1.5f;
    item.keySoftness = g.look.keySoftness;
    item.alpha = geometry.trackingFade * f.fade;
    item.solid.toPicture = toArray(geometry.frameCamera);
    item.solid.eye = geometry.camera.eye;
    item.solid.place = toArray(place);
    item.solid.light = geometry.light;
    item.solid.isPicture = !f.hasModel;
    item.solid.thick = f.solidReady && g.thickness > 0;
    // Models and pictures raised by more than 15 degrees follow the graphic's `players` choice.
    // Lower ones keep the playersInFront of their look, as flat items do. The foot is worked out
    // only where players are judged by position.
    if (f.hasModel || g.standAngle > 15) {
        item.playersInFront = g.players != PlayersBehind;
        if (g.players == PlayersByPosition)
            workOutFoot(item, g, place, f.hasModel, geometry);
    }
    return item;
}

// Starts as a copy of the standing item, so the solid, the light, the foot and the fade stay the
// same for both. Only the kind, the ground homography, the look and the key tolerance change: the
// look is a default one whose strength is the graphic's own times its shadow setting.
DrawItem shadowItem(const DrawItem& standing, const GraphicSettings& g, const FrameGeometry& geometry) {
    DrawItem item = standing;
    item.kind = DrawShadow;
    item.toPicture = toArray(geometry.toFrame);
    Look look;
    look.strength = g.look.strength * g.shadow;
    look.matchWhite = 0;
    item.look = lookValues(look);
    item.keyTolerance = g.look.keyTolerance;
    item.keySoftness = g.look.keySoftness;
    return item;
}

// Places 3 and 7 of the row-major matrix are the x and y where the solid's own origin lands: the
// base point of a model, a corner of a picture. The graphic's height above the ground is left out,
// and only the camera's height counts vertically.
double groundDistance(const DrawItem& item) {
    const auto& eye = item.solid.eye;
    return std::sqrt(std::pow(item.solid.place[3] - eye[0], 2) + std::pow(item.solid.place[7] - eye[1], 2) +
                     eye[2] * eye[2]);
}

// Brings an angle set by hand into the unit of the estimates: 60 degrees gives tan² 30 = 1/3.
double viewAngleMeasure(double angleDegrees) {
    return std::pow(std::tan(angleDegrees / 2 * degrees), 2);
}

} // namespace

cv::Matx33d normalisingMatrix(int width, int height) {
    // Both axes are divided by half the width, so square pixels stay square. At width 1920 the
    // column 959.5 becomes 0 and the picture's outer edges, -0.5 and 1919.5, become -1 and 1.
    double half = width / 2.0;
    return {1 / half, 0, -(width - 1) / 2.0 / half, 0, 1 / half, -(height - 1) / 2.0 / half, 0, 0, 1};
}

// When the measure can't be had, the default Estimate comes back; its spread of 1e6 gives it
// practically no weight in combinedViewMeasure. The value may be negative for corners that fit no
// real camera, and is clamped only after combining.
Estimate rectangleEstimate(const Corners& corners, int width, int height) {
    double value;
    if (!orthogonalityMeasure(corners, width, height, &value))
        return {};
    // Each coordinate moved both ways; the central differences add as independent errors.
    double step = 0.0015 * width, sum = 0;
    for (int i = 0; i < 8; i++) {
        double ends[2];
        for (int side = 0; side < 2; side++) {
            Corners moved = corners;
            float& coordinate = i % 2 == 0 ? moved[i / 2].x : moved[i / 2].y;
            coordinate += float(side == 0 ? step : -step);
            if (!orthogonalityMeasure(moved, width, height, &ends[side]))
                return {};
        }
        // Half the difference is the change caused by moving one coordinate by one step, 2.88
        // pixels at width 1920. The squares of the eight changes add up to the variance.
        sum += std::pow((ends[0] - ends[1]) / 2, 2);
    }
    return {value, std::max(std::sqrt(sum), 1e-9)};
}

double combinedViewMeasure(const Estimate& trackerFit, const Estimate& rectangle) {
    double weighted = 0, weights = 0;
    // A tracker fit of 0.12 with spread 0.05 weighs 400. With a failed rectangle and the prior's
    // 0.08 at weight 44.4, the mean is (48 + 3.56) / 444.4 = 0.116. The floor on the spread keeps
    // the weight finite.
    for (const Estimate& e : {trackerFit, rectangle, viewPrior}) {
        double spread = std::max(e.spread, 1e-9);
        double weight = 1 / (spread * spread);
        weighted += e.value * weight;
        weights += weight;
    }
    return std::max(weighted / weights, 0.0);
}

double uprightConfidence(const cv::Matx33d& ground, int width, int height, double viewMeasure,
                         const std::vector<Homography>& views) {
    if (views.size() < 2)
        return 0;
    Camera camera = cameraFromGround(ground, width, height, viewMeasure, 1);
    cv::Matx34d projection(camera.projection.data());
    double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    double sum = 0, sumSquares = 0;
    for (const auto& view : views) {
        cv::Matx34d p = toMatx(view) * projection;
        // Which way a vertical line through the principal point runs upwards.
        double dx = p(0, 2) - cx * p(2, 2), dy = p(1, 2) - cy * p(2, 2);
        // Zero means straight up in the picture, as y grows downwards; positive means leaning to
        // the right. A height scale of 1 is enough for the camera above, since a positive scale
        // doesn't change this direction.
        double angle = std::atan2(dx, -dy) / degrees;
        sum += angle;
        sumSquares += angle * angle;
    }
    double n = double(views.size());
    // The variance of the angles in square degrees; the clamp removes a tiny negative left by
    // rounding. A standard deviation of 0.5 degrees gives 0.25 and so a result of one half, while
    // 1 degree already gives 0.94.
    double s = std::max(sumSquares / n - std::pow(sum / n, 2), 0.0);
    return s * s / (s * s + 0.0625);
}

// Builds the missing vertical column of the projection from the two ground columns. With focal
// length f = 1 / sqrt(x) in normalised units, the vertical is the cross product of the two ground
// directions, carried back into the picture. The columns c1, c2 and c3 stay as they are, so points
// at height 0 land where the ground homography puts them.
Camera cameraFromGround(const cv::Matx33d& ground, int width, int height, double x, double heightScale) {
    Camera camera;
    camera.frameSize = {width, height};
    camera.viewMeasure = x;
    cv::Matx33d hn = normalised(normalisingMatrix(width, height) * ground);
    cv::Vec3d c1 = column(hn, 0), c2 = column(hn, 1), c3 = column(hn, 2);

    double rootX = std::sqrt(std::max(x, 0.0));
    double turning = c1[0] * c2[1] - c1[1] * c2[0];
    cv::Vec3d v(c1[1] * c2[2] - c1[2] * c2[1], c1[2] * c2[0] - c1[0] * c2[2], x * turning);
    double metricLength = std::sqrt(v[0] * v[0] + v[1] * v[1] + std::pow(rootX * turning, 2));

    // The ground direction parallel to the horizon has no depth change, so its
    // image length needs no view measure.
    cv::Vec2d along(hn(2, 1), -hn(2, 0));
    // Both entries vanish when the camera looks straight down: depth is then the same everywhere
    // and any ground direction serves.
    if (cv::norm(along) < 1e-9)
        along = {1, 0};
    along *= 1.0 / cv::norm(along);
    cv::Vec3d flat = along[0] * c1 + along[1] * c2;
    double flatLength = std::hypot(flat[0], flat[1]);

    // Makes one metre up as long as one metre on the ground, since both lengths carry the same
    // factor f, then applies the height scale.
    v *= flatLength * heightScale / metricLength;
    cv::Vec3d eye = cameraCentre(c1, c2, v, c3);
    // The sign of the cross product depends on the handedness of the ground axes. Turning the
    // column and the eye's height round together keeps their product, so the eye still solves its
    // equation and ends up above the ground.
    if (eye[2] < 0) {
        v = -v;
        eye[2] = -eye[2];
    }
    cv::Matx34d columns(c1[0], c2[0], v[0], c3[0], c1[1], c2[1], v[1], c3[1], c1[2], c2[2], v[2], c3[2]);
    cv::Matx34d projection = normalisingMatrix(width, height).inv() * columns;
    camera.projection = toArray(projection);
    camera.eye = {eye[0], eye[1], eye[2]};
    camera.valid = allFinite(projection.val, 12) && allFinite(eye.val, 3) && eye[2] > 0;
    return camera;
}

cv::Matx34d frameCamera(const Homography& tracking, const Camera& camera, double lean, double upright) {
    cv::Matx34d p = toMatx(tracking) * cv::Matx34d(camera.projection.data());
    double cx = (camera.frameSize[0] - 1) / 2.0, cy = (camera.frameSize[1] - 1) / 2.0;
    // Changes only the sideways part of the vertical column, so the ground stays locked to the
    // tracking. At the principal point the sideways run dx becomes dx (1 - upright) - tan(lean)
    // dy. With upright 1 and lean 0 verticals there are drawn straight up; a positive lean tips
    // them to the right, as dy is negative upwards.
    p(0, 2) -= std::tan(lean * degrees) * (p(1, 2) - cy * p(2, 2)) + (p(0, 2) - cx * p(2, 2)) * upright;
    return p;
}

double advanceSpin(double angle, float turnsAMinute, double dtMs) {
    // One turn a minute is 360 / 60000 = 0.006 degrees a millisecond, so 2 turns a minute add 0.48
    // degrees in 40 ms. A stopped graphic eases back to its set turn with a time constant of 250
    // ms, by the shorter way because the angle stays within 180 degrees of zero.
    if (turnsAMinute != 0)
        angle += turnsAMinute * 0.006 * dtMs;
    else
        angle *= std::exp(-dtMs / 250);
    return std::remainder(angle, 360.0);
}

std::array<double, 3> lightDirection(float lightFrom, float lightHeight) {
    // The light is kept at least 5 degrees up, so the z of this unit vector never falls below
    // about 0.087 and the direction is never level with the ground.
    double elevation = std::clamp(double(lightHeight), 5.0, 90.0) * degrees;
    double direction = lightFrom * degrees;
    return {std::cos(direction) * std::cos(elevation), std::sin(direction) * std::cos(elevation), std::sin(elevation)};
}

cv::Matx44d solidPlace(const GraphicSettings& g, double aspect, double spinDegrees, bool isModel) {
    cv::Matx44d move = turnAndMove((g.turn + spinDegrees) * degrees, g.x, g.y, g.aboveGround);
    double w = g.width;
    if (isModel)
        return move * cv::Matx44d(w, 0, 0, 0, 0, w, 0, 0, 0, 0, w, 0, 0, 0, 0, 1);
    double beta = std::clamp(double(g.standAngle), 0.0, 90.0) * degrees;
    double tall = w / aspect, d = g.thickness;
    double cb = std::cos(beta), sb = std::sin(beta);
    // Unit coordinates are across, down the picture and through the thickness. At 0 degrees the
    // picture lies as flatItem lays it. At 90, with width 4, aspect 2 and thickness 0.2, it spans
    // x -2 to 2 and y -0.1 to 0.1, its top row is 2 m up and its bottom row on the ground. The
    // slab is shaped first, then turned and moved.
    cv::Matx44d slab(w, 0, 0, -w / 2,                                       //
                     0, cb * tall, sb * d, -0.5 * cb * tall - 0.5 * sb * d, //
                     0, -sb * tall, cb * d, sb * tall,                      //
                     0, 0, 0, 1);
    return move * slab;
}

std::vector<DrawItem> arrangeGraphics(const std::vector<GraphicSettings>& graphics,
                                      const std::vector<GraphicFrame>& frames, const FrameGeometry& geometry) {
    std::vector<DrawItem> flat, shadows, standing, screen;
    std::vector<double> standingDistance;
    for (size_t i = 0; i < graphics.size() && i < frames.size(); i++) {
        const GraphicSettings& g = graphics[i];
        const GraphicFrame& f = frames[i];
        // Screen graphics are dealt with before the field tests, so they still appear when there
        // is no usable field.
        if (g.onScreen) {
            if (f.fade * geometry.onAirFade > 0)
                screen.push_back(screenItem(g, f, geometry));
            continue;
        }
        if (!geometry.fieldUsable || geometry.trackingFade * f.fade <= 0)
            continue;
        bool solid = f.hasModel || g.standAngle > 0 || g.thickness > 0 || g.aboveGround > 0;
        // Without a valid camera a solid picture falls back to lying flat, which needs the
        // homography alone; a model has no flat form and is left out.
        if (solid && geometry.camera.valid) {
            DrawItem item = standingItem(g, f, geometry);
            if (g.shadow > 0)
                shadows.push_back(shadowItem(item, g, geometry));
            double distance = groundDistance(item);
            // Both lists stay sorted farthest first and must be changed at the same index. Into
            // 30, 20 a distance of 25 goes between them, and a second 20 goes last, so equal
            // distances keep the order of the settings.
            auto at = std::upper_bound(standingDistance.begin(), standingDistance.end(), distance, std::greater<>());
            standing.insert(standing.begin() + (at - standingDistance.begin()), item);
            standingDistance.insert(at, distance);
        } else if (!f.hasModel) {
            flat.push_back(flatItem(g, f, geometry));
        }
    }
    std::vector<DrawItem> items = std::move(flat);
    for (auto* list : {&shadows, &standing, &screen})
        items.insert(items.end(), list->begin(), list->end());
    return items;
}

std::array<int32_t, 4> countItems(const std::vector<DrawItem>& items) {
    std::array<int32_t, 4> counts{};
    // The kind serves as an index, so onScreen is tested first: screenItem sets no kind of its
    // own.
    for (const auto& item : items)
        counts[item.onScreen ? 3 : item.kind]++;
    return counts;
}

void Arrangement::placeField(const SceneSettings& scene, bool usable, uint64_t generation, const TrackResult& track,
                             int width, int height, double dtMs) {
    geometry.fieldUsable = usable;
    geometry.width = width;
    geometry.height = height;
    geometry.toFrame = toMatx(track.homography);
    geometry.camera = Camera{};
    geometry.camera.frameSize = {width, height};
    // The camera has just been reset and the homography is the tracking's alone. The smoothed
    // values and the last valid eye stay as they were for when the field returns.
    if (!usable)
        return;

    cv::Matx33d ground = calibrationHomography(scene.corners, scene.fieldWidth, scene.fieldLength);
    geometry.toFrame = toMatx(track.homography) * ground;

    // A negative angle asks for the estimate; resetCorners in the measuring code sets -1 for this.
    bool automatic = scene.viewAngle < 0;
    double x = automatic ? combinedViewMeasure({track.angleFit[0], track.angleFit[1]},
                                               rectangleEstimate(scene.corners, width, height))
                         : viewAngleMeasure(scene.viewAngle);
    double y = 0;
    if (track.viewCount > 1 && track.views)
        y = uprightConfidence(ground, width, height, x, *track.views);
    if (automatic)
        x *= 1 - y;

    // A step of 40 ms moves the estimate about 2.6 percent of the way. On the first usable frame
    // or after a new generation a is 1, so the new values are taken at once instead of drifting
    // from those of another scan.
    double a = 1 - std::exp(-dtMs / 1500);
    if (!smoothed || generation != smoothedGeneration)
        a = 1;
    smoothed = true;
    smoothedGeneration = generation;
    // An angle set by hand takes effect without smoothing; the upright confidence is smoothed in
    // either case.
    viewEstimate[0] = automatic ? viewEstimate[0] + a * (x - viewEstimate[0]) : x;
    viewEstimate[1] += a * (y - viewEstimate[1]);

    Camera camera = cameraFromGround(ground, width, height, viewEstimate[0], scene.postHeight);
    camera.uprightConfidence = viewEstimate[1];
    camera.lean = scene.postLean;
    geometry.camera = camera;
    geometry.frameCamera = frameCamera(track.homography, camera, camera.lean, camera.uprightConfidence);
    if (camera.valid)
        eye = camera.eye;
}

void Arrangement::arrange(const SceneSettings& scene, const std::vector<GraphicFrame>& frames, float trackingFade,
                          float onAirFade) {
    // Relies on the field, size and camera that placeField left for this same frame, and replaces
    // the previous frame's items entirely.
    geometry.trackingFade = trackingFade;
    geometry.onAirFade = onAirFade;
    geometry.light = lightDirection(scene.lightFrom, scene.lightHeight);
    items = arrangeGraphics(scene.graphics, frames, geometry);
}

} // namespace vdt
