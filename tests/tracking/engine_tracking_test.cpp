// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "engine/measure.h"
#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "tests/engine_wait.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

// The real engine thread fed by the real demo pitch.
class EngineTracking : public testing::Test {
protected:
    // Declared before the source, which holds a pointer to its input: members are destroyed in
    // reverse order, so the source goes first.
    Pipeline pipeline;
    // Held by pointer so that a test can end the camera while the pipeline goes on.
    std::unique_ptr<DemoSource> source = std::make_unique<DemoSource>(&pipeline.input, 640, 360);
};

} // namespace

TEST_F(EngineTracking, TracksTheDemoAndCarriesTheCornersIntoARescan) {
    SceneSettings scene;
    // Both conditions must hold in the same status, so the checks below read one consistent
    // picture of the engine.
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.tracking.tracked && s.processedFrames > 20; });
    EXPECT_EQ(status.tracking.viewCount, int(status.tracking.views->size()));
    EXPECT_GT(status.trackingTime, 0);

    // The first picture started a scan the corners have not followed yet.
    EXPECT_FALSE(fieldUsable(scene.corners, status.generation, scene.generationSeen));
    // True means the corners were put back to the defaults, false that they were carried over.
    // Either way the scene takes over the status' generation, which makes the field usable again.
    EXPECT_TRUE(followNewScan(scene, status)) << "untracked before the first scan: the corners are reset";
    EXPECT_EQ(scene.corners, defaultCorners(640, 360));
    EXPECT_TRUE(fieldUsable(scene.corners, status.generation, scene.generationSeen));
    pipeline.pushSettings(scene);

    // Taken before the request, so that the wait can demand exactly one restart.
    uint64_t before = status.generation;
    pipeline.requestRestart(Restart::Rescan);
    status = test::waitFor(pipeline, [&](auto& s) { return s.generation == before + 1 && s.processedFrames > 0; });
    EXPECT_TRUE(status.restartTracked);
    EXPECT_FALSE(fieldUsable(scene.corners, status.generation, scene.generationSeen));

    // followNewScan changes the corners in place, so the old ones are kept to work out the
    // expected result.
    Corners old = scene.corners;
    EXPECT_FALSE(followNewScan(scene, status)) << "a tracked rescan carries the corners";
    EXPECT_EQ(scene.generationSeen, status.generation);
    // Both curves are 0 because this scene never sets one; the homography alone moves the corners.
    Corners expected = carryCorners(old, status.restartHomography, 0, 0, {640, 360});
    for (size_t i = 0; i < 4; i++)
        EXPECT_EQ(scene.corners[i], expected[i]);
    // With an identity the carried corners would equal the old ones, and the comparison above
    // would prove little.
    EXPECT_NE(status.restartHomography, identityHomography()) << "the demo camera moved since the first scan";
}

TEST_F(EngineTracking, ADamagedScanIsNotInstalled) {
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.generation == 1 && s.processedFrames > 0; });
    auto memory = std::make_unique<FieldMemory>();
    // The recorded size matches the demo's, so a refusal must come from the view itself: a flat
    // grey 100 x 100 picture whose second field is left empty.
    memory->pictureWidth = 640;
    memory->pictureHeight = 360;
    memory->views.push_back({cv::Mat(100, 100, CV_8UC1, cv::Scalar(100)), {}, identityHomography()});
    pipeline.installSetup(std::move(memory), SceneSettings{});
    // The generation moves on although the scan is refused, so the wait cannot rest on
    // restoredViews.
    status = test::waitFor(pipeline, [](auto& s) { return s.generation == 2; });
    EXPECT_FALSE(status.restoredViews);
    EXPECT_FALSE(status.otherPictureSize);
    EXPECT_EQ(status.lensFit.pairs, 0) << "tracking started over as after a full restart";
}

TEST_F(EngineTracking, ANewLensCurveRestartsFromTheOldTrackersPicture) {
    EngineStatus status = test::waitFor(pipeline, [](auto& s) { return s.tracking.tracked && s.processedFrames > 10; });
    SceneSettings scene;
    // Takes over the first scan, so that the next call has only the restart caused by the curve to
    // follow.
    followNewScan(scene, status);
    scene.lensCurve = 0.05;
    uint64_t before = status.generation;
    pipeline.pushSettings(scene);
    status = test::waitFor(pipeline, [&](auto& s) { return s.generation == before + 1 && s.processedFrames > 0; });
    EXPECT_TRUE(status.restartTracked) << "tracked by the old tracker just before the reset";
    // The restart reports the curve before and after it; carrying corners from the old scan to the
    // new one needs both.
    EXPECT_EQ(status.lensAtRestart, 0);
    EXPECT_EQ(status.lensNow, 0.05);

    Corners old = scene.corners;
    EXPECT_FALSE(followNewScan(scene, status));
    EXPECT_NE(scene.corners, old) << "straightened with the new curve";
    // Waits until the new tracker has the pitch again, since a second restart could come only
    // after the first status was read.
    status = test::waitFor(pipeline, [](auto& s) { return s.tracking.tracked; });
    EXPECT_EQ(status.generation, before + 1) << "no further restart once the tracker has the curve";
}

TEST_F(EngineTracking, AScanSavedFromOneEngineIsFoundAgainByAnother) {
    // Two views are awaited because the restored scan is checked for at least two at the end.
    test::waitFor(
        pipeline, [](auto& s) { return s.tracking.tracked && s.tracking.viewCount >= 2; }, 60000);
    auto answer = pipeline.requestMemory();
    // The limit lets the test fail here; get() alone would wait for as long as the engine gave no
    // answer.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto memory = std::make_unique<FieldMemory>(answer.get());
    ASSERT_GE(memory->views.size(), 2u);
    source.reset();

    Pipeline other;
    // Declared after the pipeline it feeds, so it is destroyed before it.
    DemoSource camera(&other.input, 640, 360);
    // The setup goes to an engine that is already processing pictures, not to an idle one.
    test::waitFor(other, [](auto& s) { return s.processedFrames > 0; });
    other.installSetup(std::move(memory), SceneSettings{});
    EngineStatus status = test::waitFor(other, [](auto& s) { return s.restoredViews; });
    // A tracker that gave up on the restored views and scanned afresh would raise the generation,
    // so an unchanged number shows that the old scan was recognised.
    uint64_t restoredIn = status.generation;
    status = test::waitFor(other, [](auto& s) { return s.tracking.tracked; });
    EXPECT_EQ(status.generation, restoredIn) << "found in the restored scan, not in a new one";
    EXPECT_GE(status.tracking.viewCount, 2);
}
