// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "engine/arrange.h"
#include "engine/pipeline.h"
#include "inputs/demo.h"

using namespace vdt;

namespace {

// Checks the arithmetic that places graphics in the picture: flat and screen mappings, spin,
// standing solids, the angle of view, the rebuilt camera, its upright correction and the drawing
// order. Expected values come from small geometries that can be worked by hand, or from the demo
// scene, whose true camera is known. The helpers build those inputs and project points by dividing
// by the last coordinate, so that results can be compared as pixels or metres. Most tests call the
// functions directly; the last one runs the whole engine on demo video and reads the same results
// from its status.
cv::Point2d apply(const std::array<double, 9>& h, double u, double v) {
    double x = h[0] * u + h[1] * v + h[2], y = h[3] * u + h[4] * v + h[5], w = h[6] * u + h[7] * v + h[8];
    return {x / w, y / w};
}

// The point is given in ground metres with its height. The sign of the depth is not looked at, so
// a point behind the camera yields a pixel too.
cv::Point2d apply(const cv::Matx34d& p, double x, double y, double z) {
    cv::Vec3d q = p * cv::Vec4d(x, y, z, 1);
    return {q[0] / q[2], q[1] / q[2]};
}

// The demo's penalty area as drawn (16.5 m out from the goal line, 40.325 m
// along it) seen by the demo camera at time t, corner 0 far left.
struct DemoField {
    DemoScene scene;
    Corners corners;
    cv::Matx33d groundToPicture;
    cv::Matx33d fieldToGround; // penalty-area metres to demo ground metres
    // The squared tangent of half the horizontal angle of view, which is half the picture width
    // over the focal length, squared.
    double trueViewMeasure;

    explicit DemoField(double t) {
        scene.pictureWidth = 1280;
        scene.pictureHeight = 720;
        // Turns x round and shifts y: with a depth of 16.5, field x = 0 lands on ground x = 16.5
        // and field x = 16.5 on ground x = 0.
        fieldToGround = cv::Matx33d(-1, 0, demoPenaltyAreaDepth, 0, 1, demoPenaltyAreaFrom, 0, 0, 1);
        groundToPicture = demoGroundToPicture(scene, t);
        corners = demoPenaltyArea(scene, t);
        // Has to follow the demo camera's own zoom. At t = 0 the focal length is 1.55 * 1280 =
        // 1984 pixels and the measure (640 / 1984)^2, about 0.104.
        double f = (1.55 + 0.35 * std::sin(0.37 * t)) * 1280;
        trueViewMeasure = std::pow(640 / f, 2);
    }
    // A field point (penalty-area metres, height) as the demo camera sees it.
    cv::Point2d truePixel(double x, double y, double z, double t) const {
        // Only the ground position goes through the field matrix; the height is the same in both
        // systems and is passed on as it is.
        cv::Vec3d ground = fieldToGround * cv::Vec3d(x, y, 1);
        return apply(demoProjection(scene, t), ground[0], ground[1], z);
    }
};

GraphicSettings flatGraphic(double x, double y, double width) {
    GraphicSettings g;
    g.x = float(x);
    g.y = float(y);
    g.width = float(width);
    return g;
}

FrameGeometry plainGeometry() {
    // The ground-to-frame matrix is left as it is by default, so flat items come out in ground
    // metres. Both fades are 1 because a fade of 0 leaves items out.
    FrameGeometry geometry;
    geometry.fieldUsable = true;
    geometry.width = 1920;
    geometry.height = 1080;
    geometry.trackingFade = 1;
    geometry.onAirFade = 1;
    return geometry;
}

// A camera standing at (10, -30, 12) looking across the ground towards +y.
FrameGeometry cameraGeometry() {
    FrameGeometry geometry = plainGeometry();
    // Pixel centres lie at whole numbers, so the middle of 1920 x 1080 is (959.5, 539.5). The tilt
    // is in radians, about 20 degrees downwards.
    double f = 1500, cx = 959.5, cy = 539.5, tilt = 0.35;
    cv::Matx33d k(f, 0, cx, 0, f, cy, 0, 0, 1);
    // The rows are the picture's right, its downward direction and the line of sight, in ground
    // axes. The last, (0, cos, -sin), looks along +y and down.
    cv::Matx33d r(1, 0, 0, 0, -std::sin(tilt), -std::cos(tilt), 0, std::cos(tilt), -std::sin(tilt));
    cv::Vec3d centre(10, -30, 12);
    cv::Vec3d t = -(r * centre);
    cv::Matx34d rt(r(0, 0), r(0, 1), r(0, 2), t[0], r(1, 0), r(1, 1), r(1, 2), t[1], r(2, 0), r(2, 1), r(2, 2), t[2]);
    geometry.frameCamera = k * rt;
    // On the ground the height is 0, so the ground homography is the camera matrix without its
    // third column. Taking it from there keeps flat and standing items in agreement.
    geometry.toFrame = cv::Matx33d(geometry.frameCamera(0, 0), geometry.frameCamera(0, 1), geometry.frameCamera(0, 3),
                                   geometry.frameCamera(1, 0), geometry.frameCamera(1, 1), geometry.frameCamera(1, 3),
                                   geometry.frameCamera(2, 0), geometry.frameCamera(2, 1), geometry.frameCamera(2, 3));
    geometry.camera.valid = true;
    geometry.camera.eye = {10, -30, 12};
    geometry.camera.frameSize = {1920, 1080};
    geometry.light = lightDirection(-40, 50);
    return geometry;
}

GraphicFrame shownFrame(double aspect = 1) {
    GraphicFrame f;
    f.fade = 1;
    // The aspect is width over height: a graphic 10 wide with aspect 2 is 5 high.
    f.aspect = aspect;
    return f;
}

} // namespace

TEST(FlatAndScreenItems, WorkedExamplesMapExactly) {
    GraphicSettings ground = flatGraphic(10, 6, 10);
    std::vector<DrawItem> items = arrangeGraphics({ground}, {shownFrame(2)}, plainGeometry());
    ASSERT_EQ(items.size(), 1u);
    // Centre (10, 6), width 10 and height 5 give x from 5 to 15 and y from 3.5 to 8.5.
    EXPECT_NEAR(apply(items[0].toPicture, 0, 0).x, 5, 1e-9);
    EXPECT_NEAR(apply(items[0].toPicture, 0, 0).y, 3.5, 1e-9);
    EXPECT_NEAR(apply(items[0].toPicture, 1, 1).x, 15, 1e-9);
    EXPECT_NEAR(apply(items[0].toPicture, 1, 1).y, 8.5, 1e-9);
    EXPECT_EQ(items[0].kind, DrawFlat);
    EXPECT_FALSE(items[0].onScreen);

    GraphicSettings screen;
    screen.onScreen = true;
    screen.screenWidth = 0.3f;
    screen.screenX = 0.5f;
    items = arrangeGraphics({screen}, {shownFrame(2)}, plainGeometry());
    ASSERT_EQ(items.size(), 1u);
    // The width is 0.3 * 1920 = 576 pixels about the centre 959.5, so the left edge lies at 959.5
    // - 288 = 671.5. The tolerance is wider than above because 0.3 is stored as a float.
    EXPECT_NEAR(apply(items[0].toPicture, 0, 0).x, 671.5, 1e-4);
    EXPECT_NEAR(apply(items[0].toPicture, 1, 0).x - apply(items[0].toPicture, 0, 0).x, 576, 1e-4);
    EXPECT_NEAR(apply(items[0].toPicture, 0, 1).y - apply(items[0].toPicture, 0, 0).y, 288, 1e-4);
    EXPECT_TRUE(items[0].onScreen);
    EXPECT_EQ(items[0].bend, 0);
}

TEST(FlatAndScreenItems, TurnAndSpinTurnTheGraphicAboutItsCentre) {
    GraphicSettings g = flatGraphic(10, 6, 4);
    g.turn = 60;
    GraphicFrame f = shownFrame(1);
    f.spinDegrees = 30;
    auto items = arrangeGraphics({g}, {f}, plainGeometry());
    ASSERT_EQ(items.size(), 1u);
    cv::Point2d centre = apply(items[0].toPicture, 0.5, 0.5);
    // Half the width of 4, from the centre to the right edge, so its length must be 2.
    cv::Point2d alongU = apply(items[0].toPicture, 1, 0.5) - centre;
    EXPECT_NEAR(centre.x, 10, 1e-9);
    EXPECT_NEAR(centre.y, 6, 1e-9);
    EXPECT_NEAR(alongU.x, 0, 1e-9) << "turned by 90 degrees in all, u runs along y";
    EXPECT_NEAR(alongU.y, 2, 1e-9);
}

TEST(Spin, AdvancesEasesBackAndWraps) {
    // The speed is in turns a minute: 10 of them are 60 degrees a second, or 2.4 degrees in 40 ms.
    EXPECT_NEAR(advanceSpin(0, 10, 40), 2.4, 1e-12);
    // Without a speed the angle decays towards 0 with a time constant of 250 ms, so after 250 * ln
    // 2 ms half of the 10 degrees is left.
    EXPECT_NEAR(advanceSpin(10, 0, 250 * std::log(2.0)), 5, 1e-9) << "half-life of about 173 ms";
    // 179 + 2.4 = 181.4 passes the half turn and becomes 181.4 - 360 = -178.6; the next line is
    // the mirror case.
    EXPECT_NEAR(advanceSpin(179, 10, 40), -178.6, 1e-9);
    EXPECT_NEAR(advanceSpin(-179, -10, 40), 178.6, 1e-9);
}

TEST(Solids, LightAndStandAngleAreClamped) {
    // A light 2 degrees above the horizon is raised to 5, so both directions must agree in each
    // component.
    auto low = lightDirection(-40, 2), five = lightDirection(-40, 5);
    for (int i = 0; i < 3; i++)
        EXPECT_DOUBLE_EQ(low[i], five[i]);
    auto up = lightDirection(0, 90);
    EXPECT_NEAR(up[2], 1, 1e-12);

    GraphicSettings g = flatGraphic(3, 4, 2);
    g.standAngle = 120;
    GraphicSettings straight = g;
    straight.standAngle = 90;
    // An angle of 120 is cut to 90, which must give exactly the same matrix.
    EXPECT_EQ(solidPlace(g, 2, 0, false), solidPlace(straight, 2, 0, false));
}

TEST(Solids, AStandingPictureRisesFromItsBottomEdgeOverItsCentre) {
    GraphicSettings g = flatGraphic(3, 4, 2);
    g.standAngle = 90;
    g.aboveGround = 0.5f;
    cv::Matx44d place = solidPlace(g, 2, 0, false);
    // The unit box has u to the right, v down the picture and the thickness third, with 0.5 as its
    // middle. So v = 1 is the bottom edge, which starts at x = 3 - 1 = 2 and stays over y = 4.
    cv::Vec4d bottomLeft = place * cv::Vec4d(0, 1, 0.5, 1), top = place * cv::Vec4d(0.5, 0, 0.5, 1);
    EXPECT_NEAR(bottomLeft[0], 2, 1e-12);
    EXPECT_NEAR(bottomLeft[1], 4, 1e-12);
    EXPECT_NEAR(bottomLeft[2], 0.5, 1e-12);
    EXPECT_NEAR(top[2], 1.5, 1e-12) << "1 m tall picture raised by 0.5 m";

    cv::Matx44d model = solidPlace(g, 2, 0, true);
    // The diagonal holds the scale and the last column the offset, so the height above the ground
    // must appear there unscaled.
    EXPECT_NEAR(model(0, 0), 2, 1e-12) << "a model is scaled by its width";
    EXPECT_NEAR(model(2, 3), 0.5, 1e-12);
}

TEST(ViewMeasure, FixedAngleAndInverseVarianceMean) {
    DemoField field(0);
    SceneSettings scene;
    scene.corners = field.corners;
    scene.fieldWidth = 16.5f;
    scene.fieldLength = 40.325f;
    scene.viewAngle = 60;
    Arrangement arrangement;
    arrangement.placeField(scene, true, 1, TrackResult{}, 1280, 720, 0);
    // A fixed angle goes round the estimation: 60 degrees give tan(30)^2 = 1/3.
    EXPECT_NEAR(arrangement.viewEstimate[0], 1.0 / 3, 1e-12);

    EXPECT_NEAR(combinedViewMeasure({0.2, 0.01}, {}), 0.2, 1e-3) << "a tight tracker fit wins";
    EXPECT_NEAR(combinedViewMeasure({0, 1e6}, {}), 0.08, 1e-9) << "only the prior";
    // The weights are one over the spread squared. A spread of 0.15 equals the prior's, so 0.1 and
    // the prior's 0.08 meet at 0.09. An empty second estimate adds nothing.
    EXPECT_NEAR(combinedViewMeasure({0.1, 0.15}, {}), 0.09, 1e-9) << "equal spreads: the plain mean";
    // The tight spread pulls the mean close to -5, and the result is then cut to 0.
    EXPECT_EQ(combinedViewMeasure({-5, 0.01}, {}), 0) << "never below 0";
}

TEST(ViewMeasure, TheRectangleEstimateFindsTheDemoCamerasAngle) {
    for (double t : {0.5, 3.0, 7.5}) {
        DemoField field(t);
        Estimate e = rectangleEstimate(field.corners, 1280, 720);
        EXPECT_NEAR(e.value, field.trueViewMeasure, 0.02 * field.trueViewMeasure) << "t = " << t;
        EXPECT_GT(e.spread, 0);
        EXPECT_LT(e.spread, 1) << "t = " << t;
    }
    EXPECT_GT(rectangleEstimate(DemoField(0).corners, 1280, 720).spread, 1)
        << "with no pan the goal line is parallel to the picture and tells nothing";
    // Opposite sides stay parallel in the picture, so there is no vanishing point to work from.
    // The spread of 1e6 gives the estimate practically no weight in the mean.
    Corners square = {cv::Point2f(100, 100), {300, 100}, {300, 300}, {100, 300}};
    EXPECT_EQ(rectangleEstimate(square, 1280, 720).spread, 1e6) << "seen face-on, no angle follows";
    // All four corners lie at (0, 0); this must end in the same huge spread, not in a division by
    // zero.
    Corners collapsed{};
    EXPECT_EQ(rectangleEstimate(collapsed, 1280, 720).spread, 1e6);
}

TEST(CameraFromGround, RebuildsTheDemoCamera) {
    for (double t : {0.0, 4.0, 9.0}) {
        DemoField field(t);
        // Maps field metres to demo ground metres and then to pixels, so the rebuilt camera is
        // expressed in field metres.
        cv::Matx33d g = field.groundToPicture * field.fieldToGround;
        Camera camera = cameraFromGround(g, 1280, 720, field.trueViewMeasure, 1);
        ASSERT_TRUE(camera.valid) << "t = " << t;
        // The demo camera stands at (22, 96) on its own ground, 19 m up. The inverse moves it into
        // field metres; with a depth of 16.5 its x becomes 16.5 - 22 = -5.5.
        cv::Vec3d trueEye = field.fieldToGround.inv() * cv::Vec3d(22, 96, 1);
        EXPECT_NEAR(camera.eye[0], trueEye[0], 0.05) << "t = " << t;
        EXPECT_NEAR(camera.eye[1], trueEye[1], 0.05) << "t = " << t;
        EXPECT_NEAR(camera.eye[2], 19, 0.05) << "t = " << t;

        cv::Matx34d projection(camera.projection.data());
        // All three points are above the ground. The homography alone says nothing about height,
        // so they test the rebuilt vertical column.
        for (cv::Vec3d point : {cv::Vec3d(5, 8, 2), cv::Vec3d(30, 2, 6), cv::Vec3d(20, 15, 12)}) {
            cv::Point2d seen = apply(projection, point[0], point[1], point[2]);
            cv::Point2d truth = field.truePixel(point[0], point[1], point[2], t);
            EXPECT_LT(cv::norm(seen - truth), 1.0) << "t = " << t << " point " << point;
        }
    }
}

TEST(CameraFromGround, HeightScaleAndFailures) {
    DemoField field(0);
    cv::Matx33d g = field.groundToPicture * field.fieldToGround;
    Camera normal = cameraFromGround(g, 1280, 720, field.trueViewMeasure, 1);
    Camera taller = cameraFromGround(g, 1280, 720, field.trueViewMeasure, 2);
    cv::Point2d foot = apply(cv::Matx34d(normal.projection.data()), 10, 8, 0);
    cv::Point2d top = apply(cv::Matx34d(normal.projection.data()), 10, 8, 2);
    cv::Point2d tallTop = apply(cv::Matx34d(taller.projection.data()), 10, 8, 1);
    EXPECT_LT(cv::norm(top - tallTop), 0.05) << "a height scale of 2 makes 1 m look like 2 m";
    // The foot is on the ground, where the height scale must change nothing.
    EXPECT_LT(cv::norm(apply(cv::Matx34d(taller.projection.data()), 10, 8, 0) - foot), 1e-6);

    // A measure of 0 would need an endless focal length, and the zero matrix has no inverse. Both
    // must give an invalid camera.
    EXPECT_FALSE(cameraFromGround(cv::Matx33d::eye(), 1280, 720, 0, 1).valid);
    EXPECT_FALSE(cameraFromGround(cv::Matx33d::zeros(), 1280, 720, 0.1, 1).valid);
}

TEST(CameraFromGround, LeanAndUprightMoveOnlyTheVertical) {
    DemoField field(2);
    cv::Matx33d g = field.groundToPicture * field.fieldToGround;
    Camera camera = cameraFromGround(g, 1280, 720, field.trueViewMeasure, 1);
    Homography identity = identityHomography();
    cv::Matx34d plain = frameCamera(identity, camera, 0, 0);
    // With no motion, lean or upright correction the camera must pass through unchanged, to the
    // last bit.
    EXPECT_EQ(plain, cv::Matx34d(camera.projection.data()));

    cv::Matx34d upright = frameCamera(identity, camera, 0, 1);
    // The third column is the vanishing point of all verticals. Its x over its w must be 639.5,
    // the picture's middle column, for them to stand straight.
    EXPECT_NEAR(upright(0, 2), 639.5 * upright(2, 2), 1e-9) << "verticals through the centre stand straight";
    cv::Matx34d leaned = frameCamera(identity, camera, 10, 1);
    // The lean swings that vanishing point about the picture centre: its sideways offset is
    // -tan(10 degrees), about -0.18, times its vertical offset.
    EXPECT_NEAR(leaned(0, 2) - 639.5 * leaned(2, 2), -std::tan(10 * M_PI / 180) * (leaned(1, 2) - 359.5 * leaned(2, 2)),
                1e-9);
    // These columns carry the ground, so points at height 0 keep their pixels whatever the lean.
    for (int c : {0, 1, 3})
        for (int r = 0; r < 3; r++)
            EXPECT_EQ(leaned(r, c), plain(r, c));
}

TEST(UprightConfidence, GrowsWhenTheViewsDisagreeAboutUp) {
    DemoField field(0);
    cv::Matx33d g = field.groundToPicture * field.fieldToGround;
    Homography identity = identityHomography();
    // A single view has nothing to disagree with, so the confidence is exactly 0; three equal
    // views have a variance of 0.
    EXPECT_EQ(uprightConfidence(g, 1280, 720, 0.1, {identity}), 0);
    EXPECT_NEAR(uprightConfidence(g, 1280, 720, 0.1, {identity, identity, identity}), 0, 1e-12);

    // The same picture rolled about its centre by a few degrees each way.
    auto rolled = [](double degreesRoll) {
        double a = degreesRoll * M_PI / 180, c = std::cos(a), s = std::sin(a);
        cv::Matx33d move(1, 0, 639.5, 0, 1, 359.5, 0, 0, 1);
        // Moves the centre to the origin, turns and moves back, so the roll leaves the picture's
        // middle in place.
        cv::Matx33d h = move * cv::Matx33d(c, -s, 0, s, c, 0, 0, 0, 1) * move.inv();
        Homography out;
        std::copy(h.val, h.val + 9, out.begin());
        return out;
    };
    double small = uprightConfidence(g, 1280, 720, 0.1, {rolled(-0.3), rolled(0.3)});
    double large = uprightConfidence(g, 1280, 720, 0.1, {rolled(-3), rolled(3)});
    EXPECT_GT(small, 0);
    EXPECT_LT(small, large);
    // The confidence is the variance squared over itself plus 0.0625. For 3 degrees that is 81 /
    // 81.0625; for 0.3 degrees the variance is 0.09 and the result only about 0.11.
    EXPECT_NEAR(large, 81.0 / (81.0 + 0.0625), 1e-3) << "angles of +-3 degrees have a variance of 9";
}

TEST(Smoothing, StartsAtTheFirstValueAndRestartsWithTheGeneration) {
    DemoField field(0);
    SceneSettings scene;
    scene.corners = field.corners;
    // A negative angle asks for the estimate, where 60 in the earlier test was used as given.
    scene.viewAngle = -1;
    TrackResult track;
    Arrangement arrangement;
    arrangement.placeField(scene, true, 1, track, 1280, 720, 0);
    double first = arrangement.viewEstimate[0];
    EXPECT_GT(first, 0);

    track.angleFit = {first + 1, 0.001}; // the tracker now claims a much larger value
    arrangement.placeField(scene, true, 1, track, 1280, 720, 40);
    // The share of the way covered in 40 ms with a time constant of 1500 ms, about 0.026. The
    // estimate moves by that part of its distance to the new combined value.
    double a = 1 - std::exp(-40.0 / 1500);
    EXPECT_NEAR(arrangement.viewEstimate[0],
                first +
                    a * (combinedViewMeasure({first + 1, 0.001}, rectangleEstimate(field.corners, 1280, 720)) - first),
                1e-12);
    // The same track and time as before, but with another generation, so the smoothing has to
    // start over.
    arrangement.placeField(scene, true, 2, track, 1280, 720, 40);
    EXPECT_NEAR(arrangement.viewEstimate[0], first + 1, 1e-3) << "a new scan takes the value at once";
}

TEST(DrawingOrder, FlatThenShadowsThenStandingFarthestFirstThenScreen) {
    FrameGeometry geometry = cameraGeometry();
    auto standing = [](uint64_t id, double y) {
        GraphicSettings g = flatGraphic(10, y, 2);
        g.id = id;
        g.standAngle = 90;
        return g;
    };
    GraphicSettings screen;
    screen.id = 1;
    screen.onScreen = true;
    GraphicSettings flat = flatGraphic(10, 5, 3);
    flat.id = 2;
    // Seen from y = -30 these stand 32 and 50 away along y. The twins are equally far, so they
    // must keep the order in which they were given.
    GraphicSettings nearOne = standing(3, 2), farOne = standing(4, 20), farTwin = standing(5, 20);
    // Takes one shadow away, so the three standing graphics are expected with only two.
    nearOne.shadow = 0;
    std::vector<GraphicSettings> graphics = {screen, nearOne, farOne, flat, farTwin};
    std::vector<GraphicFrame> frames(graphics.size(), shownFrame(2));

    auto items = arrangeGraphics(graphics, frames, geometry);
    std::vector<std::pair<uint64_t, int>> order;
    // A screen item is listed as 3 whatever its kind, which matches its place in the counts
    // checked below.
    for (auto& item : items)
        order.emplace_back(item.id, item.onScreen ? 3 : item.kind);
    std::vector<std::pair<uint64_t, int>> expected = {
        {2, DrawFlat},     {4, DrawShadow},   {5, DrawShadow}, {4, DrawStanding},
        {5, DrawStanding}, {3, DrawStanding}, {1, 3}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(countItems(items), (std::array<int32_t, 4>{1, 2, 3, 1}));
}

TEST(DrawingOrder, WhatIsLeftOutAndWhatFallsBackToFlat) {
    FrameGeometry noCamera = cameraGeometry();
    noCamera.camera.valid = false;
    GraphicSettings standing = flatGraphic(10, 5, 2);
    standing.standAngle = 60;
    GraphicFrame model = shownFrame(2);
    model.hasModel = true;

    struct Case {
        const char* what;
        FrameGeometry geometry;
        GraphicFrame frame;
        size_t items;
        int kind;
    } cases[] = {
        {"standing picture without a camera lies flat", noCamera, shownFrame(2), 1, DrawFlat},
        {"model without a camera is not drawn", noCamera, model, 0, 0},
        {"model with a camera stands, with its shadow", cameraGeometry(), model, 2, DrawShadow},
    };
    for (auto& c : cases) {
        auto items = arrangeGraphics({standing}, {c.frame}, c.geometry);
        ASSERT_EQ(items.size(), c.items) << c.what;
        // Where nothing is drawn there is no first item to look at, and the kind in that row is
        // not used.
        if (c.items > 0) {
            EXPECT_EQ(items[0].kind, c.kind) << c.what;
        }
    }

    FrameGeometry faded = cameraGeometry();
    // Removes the standing graphic together with its shadow, so one item must remain.
    faded.trackingFade = 0;
    GraphicSettings screen;
    screen.onScreen = true;
    EXPECT_EQ(arrangeGraphics({standing, screen}, {shownFrame(), shownFrame()}, faded).size(), 1u)
        << "the screen needs no tracking";
    FrameGeometry noField = cameraGeometry();
    noField.fieldUsable = false;
    EXPECT_EQ(arrangeGraphics({flatGraphic(1, 1, 1)}, {shownFrame()}, noField).size(), 0u);
    faded = cameraGeometry();
    faded.onAirFade = 0;
    EXPECT_EQ(arrangeGraphics({screen}, {shownFrame()}, faded).size(), 0u) << "off air";
}

TEST(StandingItems, PlayersModesAndTheFootLine) {
    FrameGeometry geometry = cameraGeometry();
    struct Case {
        int32_t players;
        float standAngle;
        bool inFront;
        bool judged;
    } cases[] = {
        {PlayersByPosition, 90, true, true},
        {PlayersBehind, 90, false, false},
        {PlayersInFront, 90, true, false},
        {PlayersBehind, 10, true, false}, // barely raised: the look's own checkbox
    };
    for (auto& c : cases) {
        GraphicSettings g = flatGraphic(10, 5, 4);
        g.standAngle = c.standAngle;
        g.players = c.players;
        g.shadow = 0;
        auto items = arrangeGraphics({g}, {shownFrame(2)}, geometry);
        ASSERT_EQ(items.size(), 1u);
        const DrawItem& item = items[0];
        EXPECT_EQ(item.kind, DrawStanding);
        EXPECT_EQ(item.playersInFront, c.inFront) << "mode " << c.players << " angle " << c.standAngle;
        // A positive stand width marks an item whose players are judged by position; in the other
        // modes it must be 0 and the flag alone decides.
        EXPECT_EQ(item.standWidth > 0, c.judged) << "mode " << c.players << " angle " << c.standAngle;
        EXPECT_FLOAT_EQ(item.keyTolerance, 0.9f);
        EXPECT_EQ(item.bend, 0);
        // A standing item is placed by its solid, so the flat mapping stays all zeros.
        EXPECT_EQ(item.toPicture, (std::array<double, 9>{}));
        if (c.judged) {
            // The foot line is the bottom edge on the ground: centre 10 and width 4 give x = 8 and
            // x = 12 at y = 5.
            cv::Point2d left = apply(geometry.frameCamera, 8, 5, 0), right = apply(geometry.frameCamera, 12, 5, 0);
            EXPECT_NEAR(item.footLeft[0], left.x, 1e-6);
            EXPECT_NEAR(item.footLeft[1], left.y, 1e-6);
            EXPECT_NEAR(item.footRight[0], right.x, 1e-6);
            // The stand width is in pixels: the length of 0.45 m along the foot line, measured
            // from its centre.
            double half = cv::norm(apply(geometry.frameCamera, 10, 5, 0) - apply(geometry.frameCamera, 10.45, 5, 0));
            EXPECT_NEAR(item.standWidth, half, 1e-6);
        }
    }

    // The camera stands at y = -30 and looks towards +y, so a graphic at y = -40 is behind it. Its
    // foot line has no usable pixels, and the judging by position must be off.
    GraphicSettings behindCamera = flatGraphic(10, -40, 4);
    behindCamera.standAngle = 90;
    auto items = arrangeGraphics({behindCamera}, {shownFrame(2)}, geometry);
    ASSERT_FALSE(items.empty());
    // The standing item is the last one, as its shadow, if it has one, comes before it.
    EXPECT_EQ(items.back().standWidth, 0);
    EXPECT_FALSE(items.back().playersInFront);
}

TEST(StandingItems, TheShadowLiesOnTheGroundWithAFlatLook) {
    FrameGeometry geometry = cameraGeometry();
    GraphicSettings g = flatGraphic(10, 5, 4);
    g.standAngle = 90;
    g.shadow = 0.5f;
    g.look.strength = 0.8f;
    g.look.brightness = 0.3f;
    auto items = arrangeGraphics({g}, {shownFrame(2)}, geometry);
    ASSERT_EQ(items.size(), 2u);
    const DrawItem &shadow = items[0], &standing = items[1];
    EXPECT_EQ(shadow.kind, DrawShadow);
    // The shadow's 0.5 times the graphic's strength of 0.8.
    EXPECT_FLOAT_EQ(shadow.look[0], 0.4f);
    EXPECT_EQ(shadow.look[1], 0);
    EXPECT_EQ(shadow.look[2], 0) << "the shadow does not take the graphic's colour settings";
    EXPECT_FLOAT_EQ(shadow.look[9], 0.7f);
    EXPECT_FLOAT_EQ(shadow.keyTolerance, 0.6f);
    // A shadow's mapping takes ground metres, not the 0 to 1 picture coordinates of a flat
    // graphic, so (10, 5) goes in directly.
    EXPECT_NEAR(apply(shadow.toPicture, 10, 5).x, apply(geometry.frameCamera, 10, 5, 0).x, 1e-6);
    EXPECT_FLOAT_EQ(standing.look[2], 0.3f);
    // Both must use one placement, or the shadow would part from the graphic that casts it.
    EXPECT_EQ(standing.solid.place, shadow.solid.place);
    EXPECT_TRUE(standing.solid.isPicture);
    EXPECT_FALSE(standing.solid.thick);
}

// The engine fed by the real demo: the field is the demo's penalty area.
TEST(ArrangementInTheEngine, PublishesTheCameraAndTheScreenItem) {
    Pipeline pipeline;
    // Declared after the pipeline and so destroyed before it; the source holds a pointer to the
    // pipeline's input.
    DemoSource source(&pipeline.input, 1280, 720);
    DemoField field(0);
    SceneSettings scene;
    scene.corners = field.corners;
    scene.fieldWidth = 16.5f;
    scene.fieldLength = 40.325f;
    GraphicSettings screen;
    screen.id = 1;
    screen.onScreen = true;
    scene.graphics.push_back(screen);

    EngineStatus status;
    double end = nowMs() + 30000;
    while (nowMs() < end) {
        status = pipeline.readStatus();
        // The settings are pushed again in each round with the generation just read, because it
        // can change while the input starts.
        scene.generationSeen = status.generation;
        pipeline.pushSettings(scene);
        if (status.camera.valid && status.drawItems[3] == 1)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The loop also ends when its 30 seconds are over, so the camera is checked again here.
    ASSERT_TRUE(status.camera.valid);
    EXPECT_EQ(status.drawItems[3], 1);
    EXPECT_GT(status.viewEstimate[0], 0);
    // The corners at t = 0 tell next to nothing about the angle of view, so the height is only
    // held to between 15.2 and 22.8 m.
    EXPECT_NEAR(status.camera.eye[2], 19, 19 * 0.2) << "the automatic angle of view is roughly right";
}
