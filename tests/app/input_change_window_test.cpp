// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Changing the input on air in the operator window: addresses are checked
// before they are tried, and a new input takes over only once it has sent a
// picture.
#include <chrono>
#include <thread>

#include "inputs/demo.h"
#include "tests/app/demo_window.h"

using namespace vdt;

TEST_F(DemoWindow, ABadAddressIsExplainedAndASilentSourceLeavesTheDemoOn) {
    app->startInput(demoChoice());
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    Source* demo = app->source();

    auto field = findInPanel("##stream");
    ASSERT_TRUE(field) << "no stream address field in the Input panel";
    click(*field);
    type("srt://127.0.0.1");
    EXPECT_EQ(streamAddressProblem(app->streamAddress().data()), "An SRT address needs a port, like srt://host:9000.");
    // "Connect to stream" is disabled and says why when the pointer is on it.
    bool explained = false;
    for (double y = field->y + 20; y < field->y + 140 && !explained; y += 4) {
        frame({{field->x, y}, false});
        explained = tooltipShown();
    }
    EXPECT_TRUE(explained) << "the disabled button has no tooltip";
    saveShot("input-address-without-port.png");

    // A port, but nobody sends there: the demo stays for 10 s, then the
    // panel says the current input was kept.
    // Away from the first click, which a quick machine would make a double
    // click that selects the whole address.
    click(*field + cv::Point2d(20, 0));
    type(":9");
    ASSERT_EQ(streamAddressProblem(app->streamAddress().data()), "");
    auto connect = findInPanel("Connect to stream");
    ASSERT_TRUE(connect);
    click(*connect);
    ASSERT_TRUE(app->trialSource()) << "the new input was not tried beside the demo";
    EXPECT_EQ(app->source(), demo);
    double started = nowMs();
    bool demoStopped = false;
    framesUntil(
        [&] {
            demoStopped = demoStopped || !app->status().hasVideo || app->source() != demo;
            return !app->trialSource();
        },
        100000);
    double waited = nowMs() - started;
    EXPECT_FALSE(demoStopped) << "the demo stopped while the stream was tried";
    EXPECT_GT(waited, 9000);
    EXPECT_LT(waited, 14000);
    EXPECT_EQ(app->inputNote(), "That source sent no picture, so the current input was kept.");
    frame(last);
    saveShot("input-kept-after-silent-source.png");
    EXPECT_EQ(app->currentInput().kind, InputKind::Demo);

    // A source that sends takes over without a gap.
    auto demoButton = findInPanel("Use the demo pitch");
    ASSERT_TRUE(demoButton);
    click(*demoButton);
    uint64_t processed = app->status().processedFrames;
    EXPECT_TRUE(framesUntil([&] { return app->source() != demo && !app->trialSource(); }))
        << "the new demo did not take over";
    EXPECT_TRUE(app->inputNote().empty());
    EXPECT_TRUE(framesUntil([&] { return app->status().processedFrames > processed + 10; }));
    EXPECT_TRUE(app->status().hasVideo);
}

namespace {

// A pass of the session every 5 ms until `done` holds or `ms` have gone.
template <typename Done> bool passesUntil(OperatorSession& app, Done done, double ms) {
    for (double end = nowMs() + ms; nowMs() < end;) {
        app.step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// The newest frame with the status the engine published with it.
std::pair<FramePtr, EngineStatus> newestWithStatus(Pipeline& engine) {
    for (;;) {
        EngineStatus before = engine.readStatus();
        FramePtr frame = engine.latest();
        EngineStatus after = engine.readStatus();
        if (frame && before.processedFrames == after.processedFrames)
            return {frame, after};
    }
}

double demoSeconds(const VideoFrame& frame) {
    return double(frame.number - 1) / DemoMode{}.rate;
}

} // namespace

// A second demo of the same pitch and size starts its camera again from the
// beginning: the ground graphics fade out before it takes over, the corners
// stay, the field is found again in the scan and the rectangle is back on
// the penalty area; a screen graphic stays on air throughout.
TEST(InputChangeOnAir, GroundGraphicsFadeOutAndComeBackOnTheSameGroundWhileScreenGraphicsStay) {
    OperatorSession app;
    DemoScene demo = buildDemoScene(1280, 720, false, 0);
    auto output = std::make_shared<FrameSlot>();
    app.engine().setOutputs({output});
    app.startInput(demoChoice());
    ASSERT_TRUE(passesUntil(
        app,
        [&] {
            return app.status().tracking.tracked && app.status().processedFrames > 20 &&
                   app.scene().generationSeen == app.status().generation;
        },
        60000));

    // The corners on the penalty area, a ground graphic in it and a white
    // screen graphic.
    auto [frame, status] = newestWithStatus(app.engine());
    Corners truth = demoPenaltyArea(demo, demoSeconds(*frame)), corners;
    cv::Matx33d back = toMatx(status.tracking.homography).inv();
    for (size_t i = 0; i < 4; i++) {
        cv::Vec3d p = back * cv::Vec3d(truth[i].x, truth[i].y, 1);
        corners[i] = cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2]));
    }
    app.setCorners(corners);
    app.setFieldSizeLeavingGraphics(float(demoPenaltyAreaDepth), float(demoPenaltyAreaTo - demoPenaltyAreaFrom));
    GraphicSettings ground = app.scene().graphics[0];
    ground.x = float(demoPenaltyAreaDepth / 2);
    ground.y = 10;
    ground.width = 6;
    app.changeGraphic(0, ground);
    ASSERT_TRUE(app.copySelected());
    GraphicSettings screen = app.scene().graphics[1];
    screen.onScreen = true;
    screen.screenX = 0.5f;
    screen.screenY = 0.85f;
    screen.look.playersInFront = false;
    app.changeGraphic(1, screen);
    GraphicContent white;
    white.picture = cv::Mat(32, 64, CV_8UC4, cv::Scalar(255, 255, 255, 255));
    app.engine().postContent(screen.id, white);
    ASSERT_TRUE(passesUntil(
        app, [&] { return app.status().drawItems[0] > 0; }, 10000))
        << "the ground graphic is not drawn";
    passesUntil(
        app, [] { return false; }, 3000); // past the fades, the camera moving on

    Source* first = app.source();
    app.startInput(demoChoice());
    cv::Rect screenGraphic(640 - 40, 612 - 20, 80, 40);
    int pictures = 0, withoutScreen = 0;
    std::array<int32_t, 4> itemsAtTakeOver{};
    ASSERT_TRUE(passesUntil(
        app,
        [&] {
            if (FramePtr picture = output->take(0)) {
                pictures++;
                double total = 0;
                for (int y = screenGraphic.y; y < screenGraphic.br().y; y++)
                    for (int x = screenGraphic.x; x < screenGraphic.br().x; x++)
                        total += picture->planes[0][y * picture->strides[0] + x];
                withoutScreen += total / screenGraphic.area() < 200;
            }
            itemsAtTakeOver = app.status().drawItems; // what the pass that took over saw
            return app.source() != first;
        },
        20000))
        << "the new demo did not take over";
    EXPECT_EQ(itemsAtTakeOver[0] + itemsAtTakeOver[1] + itemsAtTakeOver[2], 0)
        << "the new input took over with the ground graphics still drawn";
    uint64_t oldNumber = app.engine().latest()->number; // the new demo counts again from 1

    // Found again: the rectangle on the penalty area of the new pictures.
    ASSERT_TRUE(passesUntil(
        app,
        [&] {
            if (FramePtr picture = output->take(0)) {
                pictures++;
                double total = 0;
                for (int y = screenGraphic.y; y < screenGraphic.br().y; y++)
                    for (int x = screenGraphic.x; x < screenGraphic.br().x; x++)
                        total += picture->planes[0][y * picture->strides[0] + x];
                withoutScreen += total / screenGraphic.area() < 200;
            }
            auto [picture, news] = newestWithStatus(app.engine());
            return picture->number < oldNumber / 2 && news.tracking.tracked && news.drawItems[0] > 0;
        },
        30000))
        << "the ground graphics did not come back";
    EXPECT_EQ(app.scene().corners, corners) << "the corners were reset";
    auto [later, found] = newestWithStatus(app.engine());
    auto seen = cornersInPicture(app.scene().corners, found.tracking.homography, found.lensNow, {1280, 720});
    Corners now = demoPenaltyArea(demo, demoSeconds(*later));
    for (size_t i = 0; i < 4; i++)
        EXPECT_LT(cv::norm(seen[i] - now[i]), 3.0) << "corner " << i << " is off the penalty area";
    EXPECT_GT(pictures, 10);
    EXPECT_EQ(withoutScreen, 0) << "pictures of " << pictures << " went without the screen graphic";
}
