// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>

#include "panels/preview_geometry.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

// A 1280 × 720 picture letterboxed into a 1000 × 800 area at (300, 40), with
// the default corners and the field tracked in the current scan.
struct Preview {
    SceneSettings scene;
    EngineStatus status;

    // The defaults make the current picture the same as the reference picture, with no lens curve,
    // so a test adds either one only when it needs it. Both generation numbers are 3; if they
    // differed, the field would count as belonging to another scan and not be shown.
    explicit Preview(double lens = 0, Homography tracking = identityHomography()) {
        status.hasVideo = true;
        status.frameWidth = 1280;
        status.frameHeight = 720;
        status.tracking.tracked = true;
        status.tracking.homography = tracking;
        status.lensNow = lens;
        status.generation = 3;
        status.viewEstimate = {0.08, 0};
        scene.generationSeen = 3;
        scene.corners = defaultCorners(1280, 720);
    }
    // Computes the mapping from the scene and status as they are at the call, so a test that
    // changes either has to call it again. The scale is the smaller of 1000 / 1280 and 800 / 720,
    // that is 0.78125, which puts the picture at (300, 158.75) with a size of 1000 × 562.5 on
    // screen.
    PreviewScene view() const { return previewScene(scene, status, 300, 40, 1000, 800); }
};

// A small pan and zoom of the camera since the reference picture.
const Homography panned = {1.02, 0.01, -35, -0.005, 1.01, 12, 2e-6, 1e-6, 1};

double distance(cv::Point2d a, cv::Point2d b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// The first frame of a press: the button has just gone down and also counts as held. This is the
// input that can start a drag; holdAt() leaves `pressed` unset and can only carry one on.
PointerInput press(cv::Point2d at) {
    PointerInput input;
    input.position = at;
    input.hovered = input.pressed = input.held = true;
    return input;
}

PointerInput holdAt(cv::Point2d at) {
    PointerInput input;
    input.position = at;
    input.hovered = input.held = true;
    return input;
}

// `held` is already unset in the frame of the release, so the drag's last position has to come
// from an earlier held frame.
PointerInput releaseAt(cv::Point2d at) {
    PointerInput input;
    input.position = at;
    input.hovered = input.released = true;
    return input;
}

// The shapes keep the order of the graphics, so an index into one list is valid for the other, as
// the selection needs. The two fixed values say that the content is a picture and not a model, and
// so has no box of its own.
std::vector<GraphicShape> shapesOf(const PreviewScene& view, const std::vector<GraphicSettings>& graphics,
                                   double aspect = 2) {
    std::vector<GraphicShape> shapes;
    for (const auto& g : graphics)
        shapes.push_back(graphicShape(view, g, {aspect, false, {}}));
    return shapes;
}

// Position and width are shares of the picture, not pixels. In the 1000 pixel wide preview a width
// of 0.3 covers 300 screen pixels, and a move of 100 pixels to the right adds 0.1 to screenX.
GraphicSettings screenGraphic(float x, float y, float width) {
    GraphicSettings g;
    g.onScreen = true;
    g.screenX = x;
    g.screenY = y;
    g.screenWidth = width;
    return g;
}

// One drag of the selected graphic from `from` to `to` in six steps,
// re-placing it after each step as the preview does every frame.
void drag(const PreviewScene& view, std::vector<GraphicSettings>& graphics, cv::Point2d from, cv::Point2d to,
          PreviewState& state, size_t& selected) {
    // The press picks the graphic under the pointer and may change `selected`, which the held
    // steps below then go on with.
    graphicPointer(state, view, graphics, shapesOf(view, graphics), selected, press(from), 1);
    // The last step has step / 6.0 equal to 1 and so lands on `to`. It must, because the release
    // goes only to endOfPress(), which ends the drag and does not move the graphic.
    for (int step = 1; step <= 6; step++)
        graphicPointer(state, view, graphics, shapesOf(view, graphics), selected,
                       holdAt(from + (to - from) * (step / 6.0)), 1);
    endOfPress(state, releaseAt(to), Tab::Graphic);
}

} // namespace

TEST(PreviewGeometry, PointsGoBothWaysThroughLetterboxTrackingAndLens) {
    // No curve and one of each sign, as the lens correction has to be undone in both directions.
    for (double lens : {0.0, -0.12, 0.08}) {
        Preview preview(lens, panned);
        PreviewScene view = preview.view();
        ASSERT_TRUE(view.fieldShown);
        // 1000 / 1280 wide: bars above and below.
        EXPECT_DOUBLE_EQ(view.k, 1000.0 / 1280);
        // With k = 0.78125 the picture is 562.5 high, which leaves 237.5 of the 800 and so a bar
        // of 118.75 above it: y = 158.75.
        EXPECT_DOUBLE_EQ(view.y, 40 + (800 - 720 * view.k) / 2);
        // Whole picture coordinates name pixel centres, so (0, 0) lies half a picture pixel inside
        // the edge, at x = 300.39 on screen. The result is the same for all three lens values:
        // pictureToScreen() works on the picture as shown, with its curve already in it.
        cv::Point2d topLeft = pictureToScreen(view, {0, 0});
        EXPECT_DOUBLE_EQ(topLeft.x, 300 + 0.5 * view.k);

        // Two opposite corners of the 20 × 12 m rectangle and one point inside it, sent to the
        // screen and back through the corners, the tracking and the lens.
        for (cv::Point2d metres : {cv::Point2d(0, 0), cv::Point2d(20, 12), cv::Point2d(7.5, 3.25)}) {
            cv::Point2d screen = groundToScreen(view, metres);
            auto back = groundUnder(view, screen);
            ASSERT_TRUE(back) << lens;
            EXPECT_NEAR(distance(*back, metres), 0, 1e-6) << lens;
        }
        // This round trip leaves out the ground corners, so a failure here alone points at the
        // tracking or the lens step.
        cv::Point2d reference(400, 300);
        EXPECT_NEAR(distance(screenToReference(view, referenceToScreen(view, reference)), reference), 0, 1e-6);
        // The ground corners are where the corners are.
        EXPECT_NEAR(distance(groundToScreen(view, {20, 12}), referenceToScreen(view, preview.scene.corners[2])), 0,
                    1e-3);
    }
}

TEST(PreviewGeometry, NoGroundAboveTheHorizonAndNoFieldUntilTracked) {
    Preview preview;
    PreviewScene view = preview.view();
    // The default trapezoid narrows upwards; its sides meet above the picture,
    // and the sky beyond that is no ground.
    EXPECT_TRUE(groundUnder(view, pictureToScreen(view, {640, 400})));
    // pictureToScreen() does not clamp, so a point far above the picture can be asked about.
    // groundUnder() answers with an empty optional there, and callers have to check it before they
    // use the value.
    EXPECT_FALSE(groundUnder(view, pictureToScreen(view, {640, -2000})));

    preview.status.tracking.tracked = false;
    EXPECT_FALSE(preview.view().fieldShown);
    // Tracking is restored first, so that the old generation is the only reason left for the field
    // to be hidden.
    preview.status.tracking.tracked = true;
    preview.scene.generationSeen = 2; // corners of an older scan
    EXPECT_FALSE(preview.view().fieldShown);
}

TEST(PreviewGeometry, CornersMustStayAConvexQuadrilateralOfSomeSize) {
    const Corners square = {cv::Point2f(0, 0), {100, 0}, {100, 100}, {0, 100}};
    struct Case {
        const char* what;
        int corner;
        cv::Point2f to;
        bool accepted;
    };
    // Corner 2 has corners 1 and 3 as neighbours, and the line between them is x + y = 100. (60,
    // 70) adds up to 130 and stays on the outer side, so the shape is still convex; (20, 30) adds
    // up to 50, lies past the line and makes it concave. A corner laid on another one is refused
    // too.
    const Case cases[] = {
        {"moved outwards", 2, {150, 130}, true},          {"moved inwards, still convex", 2, {60, 70}, true},
        {"across the opposite side", 2, {20, 30}, false}, {"onto the diagonal", 2, {0, 0}, false},
        {"crossing two sides", 1, {-50, 100}, false},     {"on the line of its neighbours", 1, {100, 100}, false},
    };
    for (const Case& c : cases) {
        Corners moved = square;
        moved[size_t(c.corner)] = c.to;
        EXPECT_EQ(cornersAcceptable(moved), c.accepted) << c.what;
    }
    // Both windings count; the area must be above 100 square pixels.
    EXPECT_TRUE(cornersAcceptable({cv::Point2f(0, 0), {0, 100}, {100, 100}, {100, 0}}));
    // The limit itself is refused: 10 × 10 gives exactly 100, while 10.1 × 10 gives 101 and
    // passes.
    EXPECT_FALSE(cornersAcceptable({cv::Point2f(0, 0), {10, 0}, {10, 10}, {0, 10}}));
    EXPECT_TRUE(cornersAcceptable({cv::Point2f(0, 0), {10.1f, 0}, {10.1f, 10}, {0, 10}}));
}

TEST(PreviewGeometry, NearestHandleWinsByNumberWithinReach) {
    const cv::Point2d points[] = {{100, 100}, {110, 100}, {300, 300}, {500, 500}};
    // The pointer is 4 pixels from point 0 and 6 from point 1, yet point 1 is taken: the distance
    // only decides what is within reach, and the order of the array decides between those.
    EXPECT_EQ(handleNear(points, 4, {104, 100}, 14), 1); // both within reach: the higher number
    EXPECT_EQ(handleNear(points, 4, {90, 100}, 14), 0);
    // The reach is inclusive: 14 pixels away still grips, 15 gives -1.
    EXPECT_EQ(handleNear(points, 4, {300, 314}, 14), 2);
    EXPECT_EQ(handleNear(points, 4, {300, 315}, 14), -1);
}

TEST(PreviewField, DraggedCornerFollowsThePointerUnlessTheShapeTurnsConcave) {
    Preview preview(-0.1, panned);
    PreviewState state;
    PreviewScene view = preview.view();
    Corners& corners = preview.scene.corners;
    // The press is about 6 pixels off the corner. Unlike a graphic, a corner does not keep this
    // offset: at the first held frame it goes to the pointer itself.
    cv::Point2d grab = referenceToScreen(view, corners[2]) + cv::Point2d(5, -4);

    // For a corner the drag mode is the corner's own number, 0 to 3, which is why 2 is expected
    // here.
    fieldPointer(state, view, corners, press(grab), 1);
    EXPECT_EQ(state.dragMode, 2);
    cv::Point2d to = grab + cv::Point2d(-60, 25);
    fieldPointer(state, view, corners, holdAt(to), 1);
    EXPECT_NEAR(distance(referenceToScreen(view, corners[2]), to), 0, 1e-3);
    EXPECT_EQ(state.hovered, 2);

    // Past the line from corner 1 to corner 3 the rectangle would fold.
    Corners before = corners;
    // The middle between the two neighbours of corner 2, moved on by 20 pixels each way, is a
    // place where the corner would make the shape concave. The move is then refused as a whole,
    // and the corners keep the last accepted position.
    cv::Point2d across = referenceToScreen(view, (corners[1] + corners[3]) * 0.5) + cv::Point2d(-20, -20);
    fieldPointer(state, view, corners, holdAt(across), 1);
    EXPECT_EQ(corners, before);

    endOfPress(state, releaseAt(across), Tab::Field);
    EXPECT_EQ(state.dragMode, DragNone);
    // The button reads as held but not as newly pressed, and the drag has ended, so nothing takes
    // hold of corner 2 again.
    fieldPointer(state, view, corners, holdAt(across + cv::Point2d(5, 5)), 1);
    EXPECT_EQ(corners, before);

    // A press away from every corner drags nothing.
    fieldPointer(state, view, corners, press(pictureToScreen(view, {640, 360})), 1);
    EXPECT_EQ(state.dragMode, DragNone);
}

TEST(PreviewField, ACornerOutsideThePictureIsGrippedInsideItsEdgeTowardsTheCorner) {
    // A strong perspective puts reference points left of x = -500 behind the camera.
    const Homography steep = {1, 0, 0, 0, 1, 0, 0.002, 0, 1};
    struct Case {
        const char* what;
        Homography tracking;
        cv::Point2d corner;
        bool atEdge;
        // Left empty where the direction follows from mapping the corner. That fails behind the
        // camera, where the divisor is negative and the mapped point comes out on the opposite
        // side.
        cv::Point2d towards; // on screen, before normalising
    };
    // For the last case the divisor is 1 - 0.002 × 800 = -0.6, and dividing by it would give
    // (1333, -600), to the upper right. Multiplying the centre by the divisor instead of dividing
    // the corner keeps the true direction: (-800 + 383.7, 360 + 215.7) = (-416.3, 575.7), to the
    // lower left.
    const Case cases[] = {
        {"inside", panned, {640, 360}, false, {}},
        {"left", panned, {-300, 400}, true, {}},
        {"right", panned, {1700, 300}, true, {}},
        {"above", panned, {640, -250}, true, {}},
        {"below left", panned, {-200, 1100}, true, {}},
        // The edge towards it runs off to the lower left before it passes behind the camera.
        {"behind the camera", steep, {-800, 360}, true, {-800 + 639.5 * 0.6, 360 + 359.5 * 0.6}},
    };
    for (const Case& c : cases) {
        Preview preview(-0.1, c.tracking);
        PreviewScene view = preview.view();
        CornerGrip grip = cornerGrip(view, c.corner, 16);
        EXPECT_EQ(grip.atEdge, c.atEdge) << c.what;
        double left = view.x, top = view.y, right = view.x + view.k * 1280, bottom = view.y + view.k * 720;
        EXPECT_TRUE(grip.at.x >= left && grip.at.x <= right && grip.at.y >= top && grip.at.y <= bottom) << c.what;
        if (!c.atEdge) {
            EXPECT_LT(distance(grip.at, referenceToScreen(view, c.corner)), 1e-6) << c.what;
            continue;
        }
        // The distance to the nearest of the four edges has to be the margin of 16 screen pixels
        // given to cornerGrip(), whichever edge the grip ends up at.
        double edge = std::min({grip.at.x - left, right - grip.at.x, grip.at.y - top, bottom - grip.at.y});
        EXPECT_NEAR(edge, 16, 1e-6) << c.what << ": not just inside the edge";
        // The middle of 1280 × 720 counted in pixel centres, which is (800, 440) on screen.
        cv::Point2d centre = pictureToScreen(view, {639.5, 359.5});
        // The lens curve moves points along lines through the centre.
        cv::Point2d towards =
            c.towards != cv::Point2d() ? c.towards : mapPoint(toMatx(c.tracking), c.corner) - cv::Point2d(639.5, 359.5);
        // Only the direction is compared. The picture is scaled by the same k both ways, so a
        // direction in picture pixels is also the direction on screen.
        towards /= cv::norm(towards);
        EXPECT_LT(distance(grip.towards, towards), 1e-6) << c.what << ": the grip points elsewhere";
        cv::Point2d out = (grip.at - centre) / cv::norm(grip.at - centre);
        EXPECT_LT(distance(out, towards), 1e-6) << c.what << ": the grip is off the line from the centre";
    }
}

TEST(PreviewField, ThePostToolEndsWithItsDragOrWhenTheTabIsLeft) {
    PreviewState state;
    state.postTool = true;
    state.dragMode = DragPost;
    endOfPress(state, releaseAt({0, 0}), Tab::Field);
    EXPECT_FALSE(state.postTool);
    EXPECT_EQ(state.dragMode, DragNone);

    state.postTool = true;
    // Without a release the tool stays ready on the Field tab, so the frames between choosing it
    // and the press do not put it away. On another tab the same input ends it.
    endOfPress(state, PointerInput{}, Tab::Field);
    EXPECT_TRUE(state.postTool);
    endOfPress(state, PointerInput{}, Tab::Graphic);
    EXPECT_FALSE(state.postTool);
}

TEST(PreviewField, APostDraggedOutSetsTheUprightValues) {
    Preview preview;
    PreviewState state;
    state.postTool = true;
    PreviewScene view = preview.view();
    // Placing a point above the ground needs a camera, which the default corners have to yield;
    // the ground mapping alone cannot say where a post's top is.
    ASSERT_TRUE(view.camera.valid);
    cv::Point2d foot = groundToScreen(view, {10, 6});
    // The press fixes the foot in metres on the ground, and the held frames after it then measure
    // the top against that foot.
    postPointer(state, view, preview.scene, press(foot), 1);
    EXPECT_EQ(state.dragMode, DragPost);
    EXPECT_NEAR(state.postFoot[0], 10, 1e-6);
    EXPECT_NEAR(state.postFoot[1], 6, 1e-6);

    postPointer(state, view, preview.scene, holdAt(foot + cv::Point2d(0, -5)), 1);
    EXPECT_FLOAT_EQ(preview.scene.postHeight, 1) << "5 pixels change nothing";

    // postHeight is a factor on the height set for the post, not a length. A top drawn at 1.5
    // times that height must therefore give 1.5, and a top straight above the foot gives no lean.
    auto top = worldToScreen(view, {10, 6, 1.5 * state.postHeightSetting});
    ASSERT_TRUE(top);
    postPointer(state, view, preview.scene, holdAt(*top), 1);
    EXPECT_NEAR(preview.scene.postHeight, 1.5, 1e-3);
    EXPECT_NEAR(preview.scene.postLean, 0, 1e-2);
    view = preview.view();
    // The view was computed again because the post has just changed the scene it comes from. No
    // graphics are passed, so an empty list with selection 0 has to be accepted.
    publishHandles(state, view, preview.scene.corners, {}, 0);
    EXPECT_LT(distance(state.handles[8], *top), 0.01) << "handle 8 is the measured post's top";

    endOfPress(state, releaseAt(*top), Tab::Field);
    EXPECT_FALSE(state.postTool) << "one post, then the tool is put away";
}

TEST(PreviewGraphics, AScreenGraphicWinsTheClickWhicheverComesLater) {
    Preview preview;
    PreviewScene view = preview.view();
    GraphicSettings ground; // 10 m wide at (10, 6): the middle of the rectangle
    GraphicSettings screen = screenGraphic(0.5f, 0.65f, 0.3f);
    // Lies away from the click and starts out selected, so that the press has to change the
    // selection in both orders.
    GraphicSettings third = screenGraphic(0.1f, 0.1f, 0.1f);
    cv::Point2d middle = groundToScreen(view, {10, 6});
    for (bool screenFirst : {true, false}) {
        std::vector<GraphicSettings> graphics =
            screenFirst ? std::vector{screen, ground, third} : std::vector{ground, screen, third};
        auto shapes = shapesOf(view, graphics);
        // Both shapes must contain the point, or the choice between them would prove nothing.
        ASSERT_TRUE(shapeContains(view, shapes[0], middle));
        ASSERT_TRUE(shapeContains(view, shapes[1], middle));
        size_t expected = screenFirst ? 0 : 1;
        EXPECT_EQ(candidateAt(view, shapes, middle), int(expected));

        PreviewState state;
        size_t selected = 2;
        graphicPointer(state, view, graphics, shapes, selected, press(middle), 1);
        EXPECT_EQ(selected, expected);
        EXPECT_EQ(state.dragMode, DragMove);
    }
    // Between two ground graphics the later one wins.
    GraphicSettings later = ground;
    // 10 m wide around x = 12 it reaches from 7 to 17 and still covers the clicked point at x =
    // 10.
    later.x = 12;
    std::vector<GraphicSettings> graphics = {ground, later};
    EXPECT_EQ(candidateAt(view, shapesOf(view, graphics), middle), 1);
}

TEST(PreviewGraphics, ABentPictureIsHitWhereItIsDrawn) {
    Preview preview;
    PreviewScene view = preview.view();
    GraphicSettings g;
    g.bend = 0.5f;
    GraphicShape shape = graphicShape(view, g, {2, false, {}});
    // Positions in the unbent picture, where 0 to 1 runs from top to bottom: 1.4 is below its
    // lower edge. Near the left side the bend has moved the drawn picture down past the one point
    // and onto the other.
    cv::Point2d straightAt[] = {
        cv::Point2d(0.05, 1.4), // under the unbent picture, inside the bent one
        cv::Point2d(0.05, 0.1), // inside the unbent picture, above the bent one
    };
    // Differs from the bent shape in the bend alone, so a different answer for the same point can
    // only come from it.
    GraphicShape unbent = shape;
    unbent.bend = 0;
    auto onScreen = [&](cv::Point2d uv) { return straightToScreen(view, mapPoint(shape.toPicture, uv)); };
    EXPECT_TRUE(shapeContains(view, shape, onScreen(straightAt[0])));
    EXPECT_FALSE(shapeContains(view, shape, onScreen(straightAt[1])));
    EXPECT_FALSE(shapeContains(view, unbent, onScreen(straightAt[0])));
    // The middle of the top edge does not bend.
    EXPECT_NEAR(distance(shape.outline[8], onScreen({0.5, 0})), 0, 1e-6);
}

TEST(PreviewGraphics, WheelNotchesScaleOrTurn) {
    struct Case {
        const char* what;
        bool onScreen;
        float size;
        float notches;
        int times;
        bool ctrl;
        float size2;
        float turn;
    };
    // A notch up multiplies the size by 1.05, so 10 becomes 10.5. Ground widths stay within 0.05
    // to 500, as 480 × 1.05 = 504 shows by ending at 500, and screen widths within 0.02 to 2. Ctrl
    // turns by 2 degrees a notch, but a screen graphic cannot turn and is sized instead.
    const Case cases[] = {
        {"one notch up", false, 10, 1, 1, false, 10.5f, 0},
        {"twenty notches down, one at a time", false, 0.06f, -1, 20, false, 0.05f, 0},
        {"twenty notches down at once", false, 0.06f, -20, 1, false, 0.05f, 0},
        {"up to the widest", false, 480, 1, 3, false, 500, 0},
        {"ctrl turns a ground graphic", false, 10, 3, 1, true, 10, 6},
        {"ctrl sizes a screen graphic", true, 0.3f, 1, 1, true, 0.315f, 0},
        {"screen graphic at its smallest", true, 0.021f, -1, 5, false, 0.02f, 0},
        {"screen graphic at its widest", true, 1.95f, 1, 5, false, 2, 0},
    };
    for (const Case& c : cases) {
        GraphicSettings g;
        g.onScreen = c.onScreen;
        (c.onScreen ? g.screenWidth : g.width) = c.size;
        for (int i = 0; i < c.times; i++)
            wheelGraphic(g, c.notches, c.ctrl);
        EXPECT_NEAR(c.onScreen ? g.screenWidth : g.width, c.size2, 1e-5) << c.what;
        EXPECT_FLOAT_EQ(g.turn, c.turn) << c.what;
    }
}

TEST(PreviewGraphics, TheWheelWorksOverTheSelectedGraphicsBodyOnly) {
    Preview preview;
    PreviewScene view = preview.view();
    std::vector<GraphicSettings> graphics(1);
    auto shapes = shapesOf(view, graphics);
    PreviewState state;
    size_t selected = 0;
    PointerInput input;
    // Neither pressed nor held: the wheel needs only the pointer over the body.
    input.hovered = true;
    input.wheel = 1;
    input.position = pictureToScreen(view, {20, 20}); // off the graphic
    graphicPointer(state, view, graphics, shapes, selected, input, 1);
    EXPECT_FLOAT_EQ(graphics[0].width, 10);
    input.position = shapes[0].centre;
    graphicPointer(state, view, graphics, shapes, selected, input, 1);
    EXPECT_FLOAT_EQ(graphics[0].width, 10.5f);
    EXPECT_EQ(state.hovered, DragMove);
}

TEST(PreviewGraphics, MovingKeepsTheGrabbedPointUnderThePointer) {
    Preview preview(-0.08, panned);
    PreviewScene view = preview.view();
    std::vector<GraphicSettings> graphics = {GraphicSettings{}, screenGraphic(0.8f, 0.2f, 0.2f)};
    PreviewState state;
    size_t selected = 0;

    // A flat graphic, grabbed off its centre.
    cv::Point2d grab = shapesOf(view, graphics)[0].centre + cv::Point2d(30, 10);
    // Kept in metres, because what must stay under the pointer is this ground point. Perspective
    // makes equal ground distances differ on screen, so the offset in pixels would not do.
    cv::Point2d ground = *groundUnder(view, grab);
    cv::Point2d to = grab + cv::Point2d(120, 45);
    drag(view, graphics, grab, to, state, selected);
    EXPECT_EQ(selected, 0u);
    EXPECT_NEAR(
        distance(*groundUnder(view, to) - ground + cv::Point2d(10, 6), cv::Point2d(graphics[0].x, graphics[0].y)), 0,
        1e-3);
    // Without this a drag that moved nothing much could go unnoticed.
    EXPECT_GT(std::hypot(graphics[0].x - 10, graphics[0].y - 6), 0.5);

    // A screen graphic selected by the press, kept inside the picture.
    cv::Point2d screenCentre = shapesOf(view, graphics)[1].centre;
    // Graphic 0 is still selected here, so this one press both selects graphic 1 and starts moving
    // it. 100 pixels of 1000 take screenX from 0.8 to 0.7, and 50 of 562.5 take screenY from 0.2
    // to about 0.289.
    drag(view, graphics, screenCentre, screenCentre + cv::Point2d(-100, 50), state, selected);
    EXPECT_EQ(selected, 1u);
    EXPECT_NEAR(graphics[1].screenX, 0.8 - 100 / (1280 * view.k), 1e-5);
    EXPECT_NEAR(graphics[1].screenY, 0.2 + 50 / (720 * view.k), 1e-5);
    // The pointer may leave the picture, but the position is clamped to 0 to 1, so the graphic can
    // still be reached afterwards.
    drag(view, graphics, shapesOf(view, graphics)[1].centre, pictureToScreen(view, {3000, -500}), state, selected);
    EXPECT_FLOAT_EQ(graphics[1].screenX, 1);
    EXPECT_FLOAT_EQ(graphics[1].screenY, 0);
}

TEST(PreviewGraphics, AStandingGraphicMovesOnTheGroundButNotPastTheHorizon) {
    Preview preview;
    PreviewScene view = preview.view();
    ASSERT_TRUE(view.camera.valid);
    std::vector<GraphicSettings> graphics(1);
    graphics[0].standAngle = 90;
    graphics[0].width = 6;
    GraphicShape shape = shapesOf(view, graphics)[0];
    ASSERT_EQ(shape.kind, ShapeKind::Solid);
    // The body stands above its foot.
    EXPECT_LT(shape.centre.y, shape.groundCentre.y);
    EXPECT_TRUE(shapeContains(view, shape, shape.centre));

    PreviewState state;
    size_t selected = 0;
    cv::Point2d shift(-80, 30);
    drag(view, graphics, shape.centre, shape.centre + shift, state, selected);
    // The pointer is on the body, and the ground seen behind it lies farther away than the foot.
    // So the foot's own screen position is moved by the pointer's shift, and the ground under that
    // is the new place.
    auto foot = groundUnder(view, shape.groundCentre + shift);
    ASSERT_TRUE(foot);
    EXPECT_NEAR(graphics[0].x, foot->x, 1e-3);
    EXPECT_NEAR(graphics[0].y, foot->y, 1e-3);

    // Dragged up into the sky, or so far that its ground point lies more
    // than 60 m away, it stays.
    GraphicSettings before = graphics[0];
    // The first drag moved the graphic, so its old centre would no longer be the place to grab.
    shape = shapesOf(view, graphics)[0];
    drag(view, graphics, shape.centre, pictureToScreen(view, {640, -3000}), state, selected);
    EXPECT_EQ(graphics[0].x, before.x);
    EXPECT_EQ(graphics[0].y, before.y);
}

TEST(PreviewGraphics, TurningFollowsTheAngleAroundTheCentre) {
    Preview preview;
    PreviewScene view = preview.view();
    std::vector<GraphicSettings> graphics(1);
    graphics[0].turn = 10;
    GraphicShape shape = shapesOf(view, graphics)[0];
    // The flat graphic's turn handle lies on its (1.12, 0.5).
    PreviewState state;
    size_t selected = 0;
    // Held without a press starts no drag, so this only asks which handle the pointer is over.
    graphicPointer(state, view, graphics, {shape}, selected, holdAt(shape.turnHandle), 1);
    EXPECT_EQ(state.hovered, DragTurn);

    // Carried a quarter turn round the centre, on the ground.
    cv::Point2d target =
        groundToScreen(view, {10 + 6 * std::cos(100 * M_PI / 180), 6 + 6 * std::sin(100 * M_PI / 180)});
    // The handle is 0.62 of the 10 m width from the centre, 6.2 m, while the target is 6 m away at
    // (8.96, 11.91). Only the angle counts: from 10 to 100 degrees.
    drag(view, graphics, shape.turnHandle, target, state, selected);
    EXPECT_NEAR(graphics[0].turn, 100, 0.5);
    // The handle is now on the line from the centre through the pointer.
    GraphicShape turned = shapesOf(view, graphics)[0];
    cv::Point2d handleGround = *groundUnder(view, turned.turnHandle);
    EXPECT_NEAR(std::atan2(handleGround.y - 6, handleGround.x - 10) * 180 / M_PI, 100, 0.5);
}

TEST(PreviewGraphics, ResizingScalesByTheDistanceFromTheCentre) {
    Preview preview(0.05, panned);
    PreviewScene view = preview.view();

    // A ground graphic's corner carried twice as far from its centre.
    std::vector<GraphicSettings> graphics(1);
    GraphicShape shape = shapesOf(view, graphics)[0];
    cv::Point2d cornerGround = *groundUnder(view, shape.corners[2]);
    cv::Point2d centre(10, 6);
    PreviewState state;
    size_t selected = 0;
    // The ratio of the distances from the centre, measured on the ground, scales the width: twice
    // as far makes 10 m into 20 m.
    drag(view, graphics, shape.corners[2], groundToScreen(view, centre + (cornerGround - centre) * 2), state, selected);
    EXPECT_NEAR(graphics[0].width, 20, 1e-3);

    // A screen graphic: the vertical distance counts in the picture's width.
    graphics = {screenGraphic(0.5f, 0.5f, 0.2f)};
    shape = shapesOf(view, graphics)[0];
    cv::Point2d screenCentre = shape.centre;
    cv::Point2d grab = shape.corners[2];
    cv::Point2d offset = grab - screenCentre;
    // A width of 0.2 is 200 screen pixels; 1.5 times the distance makes 300, which is 0.3.
    drag(view, graphics, grab, screenCentre + offset * 1.5, state, selected);
    EXPECT_NEAR(graphics[0].screenWidth, 0.3, 1e-4);
    // On the centre the distance is zero and so would be the width; the lower limit of 0.02 keeps
    // the graphic visible. The shape is placed anew because its corner has moved, while the centre
    // has not.
    drag(view, graphics, shapesOf(view, graphics)[0].corners[2], screenCentre, state, selected);
    EXPECT_FLOAT_EQ(graphics[0].screenWidth, 0.02f);
}

TEST(PreviewGraphics, GroundGraphicsWaitForTheFieldScreenGraphicsDoNot) {
    Preview preview;
    preview.status.tracking.tracked = false;
    PreviewScene view = preview.view();
    std::vector<GraphicSettings> graphics = {GraphicSettings{}, screenGraphic(0.3f, 0.3f, 0.2f)};
    auto shapes = shapesOf(view, graphics);
    EXPECT_EQ(shapes[0].kind, ShapeKind::Absent);
    EXPECT_EQ(shapes[1].kind, ShapeKind::Screen);
    EXPECT_FALSE(shapes[1].turnable);

    // A model cannot lie flat: without a camera it is not there.
    preview.status.tracking.tracked = true;
    view = preview.view();
    // Taken away in the view by hand, so that the field is shown and the missing camera is the
    // only difference. A standing picture then falls back to lying flat, while a model is left
    // out.
    view.camera.valid = false;
    EXPECT_EQ(graphicShape(view, graphics[0], {1, true, {}}).kind, ShapeKind::Absent);
    GraphicSettings standing;
    standing.standAngle = 90;
    EXPECT_EQ(graphicShape(view, standing, {1, false, {}}).kind, ShapeKind::Flat);
}

TEST(PreviewGraphics, HandlesArePublishedForTheSelectedAndTheFirstGraphic) {
    Preview preview(0, panned);
    PreviewScene view = preview.view();
    std::vector<GraphicSettings> graphics = {GraphicSettings{}, screenGraphic(0.7f, 0.3f, 0.2f)};
    auto shapes = shapesOf(view, graphics);
    PreviewState state;
    publishHandles(state, view, preview.scene.corners, shapes, 1);
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(state.handles[i], referenceToScreen(view, preview.scene.corners[i]));
    // Handles 5 and 6 follow the selected graphic, but handle 7 stays with the first one whatever
    // is selected.
    EXPECT_EQ(state.handles[5], shapes[1].centre);
    EXPECT_EQ(state.handles[6], shapes[1].corners[2]);
    EXPECT_EQ(state.handles[7], shapes[0].centre);
    EXPECT_EQ(state.handles[8], pictureToScreen(view, {640, 468}));
    // Selected again because handle 4 is the turn handle, which a screen graphic does not have.
    publishHandles(state, view, preview.scene.corners, shapes, 0);
    EXPECT_EQ(state.handles[4], shapes[0].turnHandle);
    EXPECT_NEAR(distance(state.handles[7], groundToScreen(view, {10, 6})), 0, 1e-6);
}

TEST(PreviewGraphics, AModelIsOutlinedByItsOwnBox) {
    Preview preview;
    preview.status.camera.valid = true;
    PreviewScene view = preview.view();
    GraphicSettings model;
    model.width = 3;
    model.x = 10;
    model.y = 6;
    // A long, low model (as Debian's two-cylinder engine: 1 x 0.36 x 0.37) against a unit cube.
    GraphicShape low = graphicShape(view, model, {1, true, {1, 0.36, 0.37}});
    // Both models are 3 m wide at the same place, so their outlines differ only through the box
    // given.
    GraphicShape cube = graphicShape(view, model, {1, true, {1, 1, 1}});
    ASSERT_EQ(low.kind, ShapeKind::Solid);
    ASSERT_EQ(cube.kind, ShapeKind::Solid);
    auto area = [](const std::vector<cv::Point2d>& outline) {
        std::vector<cv::Point2f> points(outline.begin(), outline.end());
        return std::abs(cv::contourArea(points));
    };
    EXPECT_LT(area(low.outline), 0.6 * area(cube.outline));
    // The lower bound catches an outline that has collapsed, which the upper bound alone would let
    // pass.
    EXPECT_GT(area(low.outline), 0.1 * area(cube.outline));
}
