// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Calibrating on the moving demo camera in the operator window: holding the
// picture, corners that are refused, and the grade after the corners moved.
#include "tests/app/demo_window.h"

#include "frame/frame.h"
#include "panels/preview.h"
#include "panels/style.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

cv::Mat lumaCopy(const FramePtr& frame) {
    return frame ? lumaOf(*frame).clone() : cv::Mat();
}

std::string gradeShown(const OperatorSession& app) {
    bool registered = app.status().registeredFrames >= app.registeredNeeded();
    return statusBarValues(true, app.status(), false, registered)[2].text;
}

} // namespace

TEST_F(DemoWindow, HoldingThePictureKeepsThePreviewStillWhileTrackingAndTheOutputGoOn) {
    app->startInput(demoChoice());
    auto output = std::make_shared<FrameSlot>();
    app->engine().setOutputs({output});
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    click(tabAt(1)); // Field
    ASSERT_EQ(app->tab(), Tab::Field);

    ASSERT_TRUE(holdTrackedPicture()) << "Space did not hold the picture";
    ASSERT_TRUE(app->scene().holdPicture);
    cornersInView();
    Homography heldView = app->status().tracking.homography;
    cv::Point2d corner = view->preview.handles[0];
    uint64_t processed = app->status().processedFrames, registered = app->status().registeredFrames;
    cv::Mat firstOut = lumaCopy(output->take(nowMs() + 2000));
    framesUntil([] { return false; }, 40);
    cv::Mat laterOut = lumaCopy(output->take(nowMs() + 2000));

    EXPECT_GT(app->status().processedFrames, processed + 5) << "the engine stopped while held";
    EXPECT_EQ(app->status().tracking.homography, heldView) << "the held frame's camera changed";
    EXPECT_GT(app->status().registeredFrames, registered + 5) << "tracking stopped while held";
    EXPECT_LT(distance(view->preview.handles[0], corner), 0.01) << "the corner moved on screen while held";
    ASSERT_FALSE(firstOut.empty());
    ASSERT_FALSE(laterOut.empty());
    EXPECT_GT(cv::norm(firstOut, laterOut, cv::NORM_L1) / double(firstOut.total()), 0.5)
        << "the outputs stopped with the held picture";

    // A corner dragged on the held picture stays exactly under the pointer,
    // and the grade comes back once live pictures are registered against
    // the new corners, the picture still held.
    auto pressed = pressBeside(0, {0, 0}, 0);
    ASSERT_TRUE(pressed);
    for (int step = 1; step <= 10; step++)
        frame({*pressed + cv::Point2d(-3 * step, -2 * step), true});
    frame({*pressed + cv::Point2d(-30, -20), false});
    saveShot("field-page-held.png");
    EXPECT_LT(distance(view->preview.handles[0], *pressed + cv::Point2d(-30, -20)), 1.5);
    EXPECT_TRUE(framesUntil([&] { return gradeShown(*app) == "Good"; }))
        << "the live pictures registered against the new corners did not bring the grade back";
    EXPECT_TRUE(app->status().held);

    // Another tab shows that the picture is held, and its sign lets it go.
    click(tabAt(2)); // Graphics
    ASSERT_EQ(app->tab(), Tab::Graphic);
    EXPECT_TRUE(app->scene().holdPicture) << "leaving the Field tab let the picture go";
    ImGui::ActivateItem(ImGui::FindWindowByName("operator")->GetID("###heldSign"));
    framesUntil([] { return false; }, 2);
    EXPECT_FALSE(app->scene().holdPicture) << "the sign of the held picture is not on the Graphics tab";
    EXPECT_TRUE(framesUntil([&] {
        return !app->status().held && app->status().tracking.tracked &&
               app->status().registeredFrames >= app->registeredNeeded();
    })) << "tracking did not go on after the hold";
    EXPECT_NE(app->status().tracking.homography, heldView) << "the preview stayed on the held frame";
}

TEST_F(DemoWindow, CornersInTheBlackBarsOrWithTheHorizonBelowAreRefusedWithAMessage) {
    app->startInput(demoChoice());
    app->showTab(Tab::Field);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    ASSERT_TRUE(holdTrackedPicture());
    cornersInView();
    const Corners before = app->scene().corners;

    // Up into the bar above the letterboxed picture.
    auto pressed = pressBeside(0, {0, 0}, 0);
    ASSERT_TRUE(pressed);
    double barY = view->preview.view.y - 8;
    ASSERT_GT(barY, 24) << "the picture has no bar above it in this window";
    for (int step = 1; step <= 10; step++)
        frame({{pressed->x, pressed->y + (barY - pressed->y) * step / 10}, true});
    EXPECT_EQ(view->preview.refusal, CornerRefusal::OutsidePicture);
    EXPECT_GT(app->scene().corners[0].y, 0) << "the corner went into the bar";
    frame({{pressed->x, barY}, false});
    EXPECT_EQ(view->preview.refusal, CornerRefusal::OutsidePicture) << "the message went with the release";

    // Back, then far left: the top side grows longer than the bottom one
    // and the sides would meet below the rectangle.
    app->setCorners(before);
    framesUntil([] { return false; }, 3);
    pressed = pressBeside(0, {0, 0}, 0);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(view->preview.refusal, CornerRefusal::None) << "a new press keeps the old message";
    double left = view->preview.view.x + 4;
    for (int step = 1; step <= 20; step++)
        frame({{pressed->x + (left - pressed->x) * step / 20, pressed->y}, true});
    frame({{left, pressed->y}, false});
    EXPECT_EQ(view->preview.refusal, CornerRefusal::Horizon);
    EXPECT_TRUE(horizonAboveCorners(app->scene().corners, app->status().frameHeight))
        << "the corners kept have the horizon below them";
    EXPECT_LT(app->scene().corners[0].x, before[0].x) << "the corner did not move as far as it could";
    EXPECT_STREQ(cornerRefusalText(CornerRefusal::Horizon),
                 "Those corners would put the horizon across or below the rectangle, so the last good corners "
                 "were kept.");
}

namespace {

// The default corners as the picture on screen shows them, wherever the
// picture's own pixels `picture` are taken back through the frame's tracking.
Corners inPictureOnScreen(const EngineStatus& status, const std::array<cv::Point2d, 4>& picture) {
    cv::Matx33d back = toMatx(status.tracking.homography).inv();
    Corners corners;
    for (size_t i = 0; i < 4; i++) {
        cv::Point2d p = mapPoint(back, picture[i]);
        corners[i] = cv::Point2f(float(p.x), float(p.y));
    }
    return corners;
}

bool onPicture(const PreviewScene& view, cv::Point2d screen) {
    return screen.x >= view.x && screen.y >= view.y && screen.x <= view.x + view.k * view.width &&
           screen.y <= view.y + view.k * view.height;
}

} // namespace

TEST_F(DemoWindow, ACornerOutsideThePictureIsReachedFromItsEdgeAndTheResetComesIntoView) {
    app->startInput(demoChoice());
    app->showTab(Tab::Field);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    // The demo's camera turns away from the scan's first picture, where the
    // corners' defaults were set.
    Corners defaults = defaultCorners(app->status().frameWidth, app->status().frameHeight);
    auto turnedAway = [&] {
        cv::Point2d seen = mapPoint(toMatx(app->status().tracking.homography), cv::Point2d(defaults[0]));
        return app->status().tracking.tracked && distance(seen, cv::Point2d(defaults[0])) > 40;
    };
    ASSERT_TRUE(framesUntil(turnedAway, 3000)) << "the demo's camera did not move";
    ASSERT_TRUE(holdTrackedPicture());
    const PreviewScene& seen = view->preview.view;
    double w = seen.width, h = seen.height;

    // Corner 3 out past the picture's left edge, the rectangle still sound.
    Corners outside = inPictureOnScreen(
        app->status(), {{{0.3 * w, 0.48 * h}, {0.7 * w, 0.48 * h}, {0.8 * w, 0.8 * h}, {-0.12 * w, 0.8 * h}}});
    ASSERT_TRUE(cornersAcceptable(outside) && horizonAboveCorners(outside, int(h)));
    app->setCorners(outside);
    framesUntil([] { return false; }, 3);
    ASSERT_LT(view->preview.handles[3].x, seen.x) << "corner 3 is not outside the picture";
    saveShot("field-corner-at-edge.png");
    CornerGrip grip = cornerGrip(seen, cv::Point2d(app->scene().corners[3]), gripInset * view->scale);
    ASSERT_TRUE(grip.atEdge);
    EXPECT_TRUE(onPicture(seen, grip.at)) << "the grip is not on the picture";
    EXPECT_LT(grip.towards.x, -0.9) << "the grip does not point at the corner";

    cv::Point2d target = pictureToScreen(seen, {0.1 * w, 0.8 * h});
    frame({grip.at, true});
    EXPECT_EQ(view->preview.dragMode, 3) << "the grip at the edge did not take the corner";
    for (int step = 1; step <= 10; step++)
        frame({grip.at + (target - grip.at) * (step / 10.0), true});
    frame({target, false});
    EXPECT_LT(distance(view->preview.handles[3], target), 1.5) << "the corner did not come to the pointer";
    EXPECT_EQ(view->preview.refusal, CornerRefusal::None);

    // "Reset the corners" puts the defaults into the picture in view, not
    // into the scan's first one.
    auto reset = findInPanel(resetCornersLabel);
    ASSERT_TRUE(reset);
    click(*reset);
    for (size_t i = 0; i < 4; i++)
        EXPECT_LT(distance(view->preview.handles[i], pictureToScreen(seen, cv::Point2d(defaults[i]))), 1.0)
            << "corner " << i;
}

namespace {

// Items of the Field panel whose places must not move while its messages
// come and go.
const char* const steadyItems[] = {"###hold", rescanLabel, learningLabel, "##size", "###post", "##postHeight"};

} // namespace

TEST_F(DemoWindow, TheFieldPanelKeepsItsPlacesWhileMessagesComeAndGoAndARefusalClears) {
    app->startInput(demoChoice());
    app->showTab(Tab::Field);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    std::vector<cv::Point2d> places;
    for (const char* label : steadyItems) {
        auto at = findInPanel(label);
        ASSERT_TRUE(at) << label;
        places.push_back(*at);
    }
    // findInPanel stops within 4 pixels below an item's top edge.
    auto topAt = [&](const char* label, cv::Point2d at) {
        frame({at, false});
        bool on = GImGui->HoveredId == windowNamed("operator/panel")->GetID(label);
        frame({at - cv::Point2d(0, 4), false});
        bool above = GImGui->HoveredId == windowNamed("operator/panel")->GetID(label);
        return on && !above;
    };
    auto stillInPlace = [&](const char* when) {
        for (size_t i = 0; i < places.size(); i++)
            EXPECT_TRUE(topAt(steadyItems[i], places[i])) << steadyItems[i] << " moved " << when;
    };
    ASSERT_TRUE(holdTrackedPicture());
    stillInPlace("when the picture was held");
    cornersInView();

    auto dragIntoTheBar = [&] {
        auto pressed = pressBeside(0, {0, 0}, 0);
        if (!pressed)
            return false;
        double barY = view->preview.view.y - 8;
        for (int step = 1; step <= 10; step++)
            frame({{pressed->x, pressed->y + (barY - pressed->y) * step / 10}, true});
        bool refused = view->preview.refusal == CornerRefusal::OutsidePicture;
        frame({{pressed->x, barY}, false});
        return refused;
    };
    ASSERT_TRUE(dragIntoTheBar());
    stillInPlace("while the refusal was shown");
    EXPECT_EQ(view->preview.refusal, CornerRefusal::OutsidePicture) << "the message went at once with the release";
    // Corners changed since have put the refused shape behind them.
    Corners moved = app->scene().corners;
    moved[0].y += 6;
    app->setCorners(moved);
    frame(last);
    EXPECT_EQ(view->preview.refusal, CornerRefusal::None) << "the message stayed though the corners changed";

    // Refused again and left alone, it goes once it could be read.
    ASSERT_TRUE(dragIntoTheBar());
    double released = nowMs();
    while (view->preview.refusal != CornerRefusal::None && nowMs() < released + 30000)
        frame(last);
    EXPECT_EQ(view->preview.refusal, CornerRefusal::None) << "the message stayed";
    EXPECT_GE(nowMs() - released, 3000) << "the message went before it could be read";
    stillInPlace("once the message went");

    // Arming the post tool changes its hint, not the place of what is below.
    click(places[4] + cv::Point2d(0, 10));
    ASSERT_TRUE(view->preview.postTool);
    EXPECT_TRUE(topAt("##postHeight", places[5])) << "the post's height moved when the tool was armed";
    click(places[4] + cv::Point2d(0, 10));
    EXPECT_FALSE(view->preview.postTool);

    // The hold button's tooltip, shown low on the button, covers no hint.
    frame({places[0] + cv::Point2d(0, 28), false});
    ASSERT_TRUE(framesUntil([] { return tooltipShown(); }, 100));
    ImGuiWindow* tip = windowNamed("##Tooltip");
    ImDrawList* panel = windowNamed("operator/panel")->DrawList;
    int covered = 0;
    for (const ImDrawVert& vertex : panel->VtxBuffer)
        covered += vertex.col == rgb(0x969EAA) && vertex.pos.x >= tip->Pos.x && vertex.pos.y >= tip->Pos.y &&
                   vertex.pos.x <= tip->Pos.x + tip->Size.x && vertex.pos.y <= tip->Pos.y + tip->Size.y;
    EXPECT_EQ(covered, 0) << "the tooltip covers a hint of the panel";
}
