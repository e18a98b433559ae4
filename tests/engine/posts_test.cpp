// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <cmath>

#include "engine/arrange.h"
#include "engine/measure.h"
#include "engine/pipeline.h"
#include "engine/posts.h"
#include "inputs/demo.h"

using namespace vdt;

namespace {

// The demo camera's view of the ground at t = 0 as the reference picture,
// a later frame of it as the current one.
struct DemoFrame {
    DemoScene scene;
    PostFrame frame;
    cv::Point2d foot{10, 40};
    DemoFrame() {
        scene.pictureWidth = 1280;
        scene.pictureHeight = 720;
        frame.frame = {1280, 720};
        frame.ground = demoGroundToPicture(scene, 0);
        frame.tracking = toHomography(normalised(demoGroundToPicture(scene, 1.5) * frame.ground.inv()));
        frame.viewMeasure = std::pow(640 / (1.55 * 1280), 2);
    }
    // Where the top of a post of `height` metres shows with these corrections.
    cv::Point2d topOf(double height, double heightScale, double lean) const {
        Camera camera = cameraFromGround(frame.ground, 1280, 720, frame.viewMeasure, heightScale);
        cv::Matx34d P = frameCamera(frame.tracking, camera, lean, frame.upright);
        cv::Vec3d p = P * cv::Vec4d(foot.x, foot.y, height, 1);
        return {p[0] / p[2], p[1] / p[2]};
    }
};

} // namespace

TEST(MatchPost, FindsTheHeightAndLeanThatReachTheDraggedTop) {
    DemoFrame demo;
    struct Case {
        double heightScale, lean;
    } cases[] = {{1, 0}, {1.6, 0}, {0.7, 12}, {1.2, -8}};
    for (auto& c : cases) {
        float height = 1, lean = 0;
        ASSERT_TRUE(matchPost(demo.frame, demo.foot, 2.44, demo.topOf(2.44, c.heightScale, c.lean), height, lean));
        EXPECT_NEAR(height, c.heightScale, 1e-4);
        EXPECT_NEAR(lean, c.lean, 1e-3);
    }
}

TEST(MatchPost, GivesUpOnPostsTooShortAndHoldsTallOnesAtTen) {
    DemoFrame demo;
    float height = 1.3f, lean = 4;
    EXPECT_FALSE(matchPost(demo.frame, demo.foot, 2.44, demo.topOf(2.44 * 0.04, 1, 0), height, lean));
    EXPECT_FALSE(matchPost(demo.frame, demo.foot, 0, demo.topOf(2.44, 1, 0), height, lean)) << "no height";
    EXPECT_FLOAT_EQ(height, 1.3f) << "nothing changed";
    EXPECT_FLOAT_EQ(lean, 4);
    ASSERT_TRUE(matchPost(demo.frame, demo.foot, 2.44, demo.topOf(2.44 * 12, 1, 0), height, lean));
    EXPECT_FLOAT_EQ(height, 10);
}

TEST(LensFits, AcceptedOnlyFromTheSameGenerationWithMoreThanOnePair) {
    struct Case {
        int pairs;
        uint64_t startedIn, now;
        bool accepted;
    } cases[] = {{3, 4, 4, true}, {2, 4, 4, true}, {1, 4, 4, false}, {0, 4, 4, false}, {5, 3, 4, false}};
    for (auto& c : cases)
        EXPECT_EQ(lensFitAccepted(LensFit{0.1, c.pairs, 1, 0.5}, c.startedIn, c.now), c.accepted)
            << c.pairs << " pairs from generation " << c.startedIn;
}

TEST(LensFits, TheOperatorTakesOverAFitThatDiffersByMoreThanHalfAPercent) {
    struct Case {
        double measured;
        int pairs;
        bool measuring;
        double after;
    } cases[] = {{0.104, 3, true, 0.1}, {0.106, 3, true, 0.106}, {0.2, 1, true, 0.1}, {0.2, 3, false, 0.1}};
    for (auto& c : cases) {
        SceneSettings scene;
        scene.lensCurve = 0.1;
        EngineStatus status;
        status.lensFits = 7;
        status.lensFit = LensFit{c.measured, c.pairs, 1, 0.5};
        uint64_t seen = 6;
        followLensFit(scene, status, c.measuring, seen);
        EXPECT_DOUBLE_EQ(scene.lensCurve, c.after) << c.measured;
        EXPECT_EQ(seen, 7u);
        scene.lensCurve = 0.1;
        followLensFit(scene, status, c.measuring, seen);
        EXPECT_DOUBLE_EQ(scene.lensCurve, 0.1) << "a fit is acted on once";
    }
}
