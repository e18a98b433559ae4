// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Holding the picture on the real engine with the demo pitch: the outputs go
// on with every graphic on the live picture, and a rescan or a new lens on
// the held frame keeps the rectangle on the same ground, held and after.
#include <gtest/gtest.h>

#include "engine/measure.h"
#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "tests/engine_wait.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

constexpr int width = 640, height = 360;

double demoSeconds(const VideoFrame& frame) {
    return double(frame.number - 1) / DemoMode{}.rate;
}

double meanLuma(const VideoFrame& frame, cv::Rect area) {
    double total = 0;
    for (int y = area.y; y < area.y + area.height; y++)
        for (int x = area.x; x < area.x + area.width; x++)
            total += frame.planes[0][y * frame.strides[0] + x];
    return total / area.area();
}

double largestError(const std::vector<cv::Point2f>& seen, const Corners& truth) {
    double largest = 0;
    for (size_t i = 0; i < 4; i++)
        largest = std::max(largest, double(cv::norm(seen[i] - truth[i])));
    return largest;
}

class PipelineHolding : public testing::Test {
protected:
    void SetUp() override {
        demo = buildDemoScene(width, height, true, 2.5);
        scene.fieldWidth = float(demoPenaltyAreaDepth);
        scene.fieldLength = float(demoPenaltyAreaTo - demoPenaltyAreaFrom);
        GraphicSettings& ground = scene.graphics[0];
        ground.id = 0;
        ground.x = scene.fieldWidth / 2;
        ground.y = scene.fieldLength / 2;
        ground.width = 6;
        GraphicSettings screen = ground;
        screen.id = 1;
        screen.onScreen = true;
        screen.screenX = 0.5f;
        screen.screenY = 0.85f;
        scene.graphics.push_back(screen);
        for (auto& graphic : scene.graphics) {
            graphic.look = Look{};
            graphic.look.strength = 1;
            graphic.look.matchWhite = 0;
            graphic.look.groundTexture = 0;
            graphic.look.playersInFront = false;
            GraphicContent content;
            content.picture = cv::Mat(32, 64, CV_8UC4, cv::Scalar(255, 255, 255, 255));
            pipeline.postContent(graphic.id, content);
        }
    }

    // The newest frame with the status it was published with.
    std::pair<FramePtr, EngineStatus> newest() {
        for (;;) {
            EngineStatus before = pipeline.readStatus();
            FramePtr frame = pipeline.latest();
            EngineStatus after = pipeline.readStatus();
            if (frame && before.processedFrames == after.processedFrames)
                return {frame, after};
        }
    }

    // How far the corners, as the preview shows them on the newest frame,
    // lie from the penalty area in that frame.
    double cornerError() {
        auto [frame, status] = newest();
        auto seen = cornersInPicture(scene.corners, status.tracking.homography, status.lensNow, {width, height});
        return largestError(seen, demoPenaltyArea(demo, demoSeconds(*frame)));
    }

    // The corners on the penalty area of the newest tracked frame, in the
    // scan's reference picture, followed by the engine.
    void cornersOnThePenaltyArea() {
        test::waitFor(pipeline, [](auto& s) { return s.tracking.tracked && s.processedFrames > 20; });
        auto [frame, status] = newest();
        cv::Matx33d back = toMatx(status.tracking.homography).inv();
        Corners truth = demoPenaltyArea(demo, demoSeconds(*frame));
        for (size_t i = 0; i < 4; i++) {
            cv::Vec3d p = back * cv::Vec3d(truth[i].x, truth[i].y, 1);
            scene.corners[i] = cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2]));
        }
        scene.generationSeen = status.generation;
        pipeline.pushSettings(scene);
        settle();
    }

    void settle(int frames = 3) {
        uint64_t until = pipeline.readStatus().processedFrames + uint64_t(frames);
        test::waitFor(pipeline, [&](auto& s) { return s.processedFrames >= until; });
    }

    void hold(bool held) {
        scene.holdPicture = held;
        pipeline.pushSettings(scene);
        test::waitFor(pipeline, [&](auto& s) { return s.held == held; });
    }

    DemoScene demo;
    SceneSettings scene;
    Pipeline pipeline;
    std::unique_ptr<DemoSource> source = std::make_unique<DemoSource>(&pipeline.input, width, height);
};

} // namespace

TEST_F(PipelineHolding, TheOutputsKeepEveryGraphicOnTheLivePictureWhileHeld) {
    auto output = std::make_shared<FrameSlot>();
    pipeline.setOutputs({output});
    cornersOnThePenaltyArea();
    // The ground graphic where the middle of the picture shows the grass now.
    cv::Matx33d fieldToGround(-1, 0, demoPenaltyAreaDepth, 0, 1, demoPenaltyAreaFrom, 0, 0, 1);
    cv::Vec3d middle = (demoGroundToPicture(demo, demoSeconds(*pipeline.latest())) * fieldToGround).inv() *
                       cv::Vec3d(width / 2.0, height / 2.0, 1);
    scene.graphics[0].x = float(middle[0] / middle[2]);
    scene.graphics[0].y = float(middle[1] / middle[2]);
    pipeline.pushSettings(scene);
    settle(20); // past the fades

    hold(true);
    FramePtr held = pipeline.latest();
    cv::Rect screenGraphic(300, 290, 40, 30);
    int checked = 0, withoutScreen = 0, withoutGround = 0;
    for (double end = nowMs() + 5000; nowMs() < end;) {
        FramePtr out = output->take(nowMs() + 1000);
        ASSERT_TRUE(out) << "the outputs stopped while held";
        if (out->number <= held->number)
            continue;
        cv::Vec3d centre = demoGroundToPicture(demo, demoSeconds(*out)) * fieldToGround *
                           cv::Vec3d(scene.graphics[0].x, scene.graphics[0].y, 1);
        cv::Rect groundGraphic(int(centre[0] / centre[2]) - 3, int(centre[1] / centre[2]) - 3, 7, 7);
        if ((cv::Rect(0, 0, width, height) & groundGraphic) != groundGraphic)
            continue; // the camera looks elsewhere
        withoutScreen += meanLuma(*out, screenGraphic) < 200;
        withoutGround += meanLuma(*out, groundGraphic) < 200;
        checked++;
    }
    EXPECT_GT(checked, 10);
    EXPECT_EQ(withoutScreen, 0) << "pictures of " << checked << " sent without the screen graphic";
    EXPECT_EQ(withoutGround, 0) << "pictures of " << checked
                                << " sent without the ground graphic where the live camera sees it";
    EXPECT_EQ(pipeline.latest(), held) << "the preview left the held frame";
    EXPECT_TRUE(pipeline.readStatus().liveTracked);
}

// A rescan and a new lens curve on the held frame: the corners, carried into
// the new scan, stay on the penalty area on the held frame and on the live
// pictures after the release.
TEST_F(PipelineHolding, ARestartOnTheHeldFrameKeepsTheRectangleOnTheSameGround) {
    struct Case {
        const char* what;
        bool rescan;
        double lens;
    } cases[] = {{"a rescan", true, 0}, {"a new lens curve", false, 0.01}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cornersOnThePenaltyArea();
        double before = cornerError();
        ASSERT_LT(before, 1.0) << "the corners start on the penalty area";
        hold(true);
        FramePtr held = pipeline.latest();
        settle(30); // the live camera moves on meanwhile

        uint64_t generation = pipeline.readStatus().generation;
        if (c.rescan) {
            pipeline.requestRestart(Restart::Rescan);
        } else {
            scene.lensCurve = c.lens;
            pipeline.pushSettings(scene);
        }
        EngineStatus status = test::waitFor(pipeline, [&](auto& s) { return s.generation > generation; });
        ASSERT_TRUE(status.restartTracked);
        EXPECT_FALSE(followNewScan(scene, status)) << "the corners are carried, not reset";
        pipeline.pushSettings(scene);
        settle();
        EXPECT_EQ(pipeline.latest(), held) << "the restart let go of the held frame";
        EXPECT_LT(std::abs(cornerError() - before), 1.0) << "the rectangle moved on the held frame";

        hold(false);
        test::waitFor(pipeline, [](auto& s) { return s.tracking.tracked; });
        settle(10);
        // A lens curve the demo's camera does not have bends the picture
        // away from any homography, more so as the camera turns.
        EXPECT_LT(cornerError(), c.lens == 0 ? 1.0 : 5.0)
            << "the rectangle moved off the penalty area after the release";
        EXPECT_EQ(pipeline.readStatus().generation, status.generation) << "the release started another scan";
    }
}
