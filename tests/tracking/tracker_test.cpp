// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/measure.h"
#include "inputs/demo.h"
#include "tracking/field.h"
#include "tracking/tracker.h"

using namespace vdt;

namespace {

// The real demo pitch, tracked as the engine tracks it.
class TrackerOnDemo : public testing::Test {
protected:
    // The scene is static, so one copy serves the whole suite, and a test that changed it would
    // affect those after it.
    static void SetUpTestSuite() { scene = new DemoScene(buildDemoScene(1280, 720, true, 2.5)); }
    static void TearDownTestSuite() { delete scene; }

    // The mask callback captures the frame by reference, so it is good only while update runs.
    // Each call is counted, which lets a test check how often the tracker asked for a mask.
    TrackResult track(const cv::Mat& bgra) {
        FramePtr frame = frameOfPicture(std::make_shared<cv::Mat>(bgra));
        return tracker.update(lumaOf(*frame), [&] {
            maskCalls++;
            return grassMask(*frame);
        });
    }
    TrackResult trackAt(double seconds) { return track(renderDemo(*scene, seconds)); }

    // The true reference-to-current homography, the reference being the picture at `from`.
    static cv::Matx33d truth(double from, double to) {
        // Read right to left: the inverse takes a pixel of the picture at `from` to the ground,
        // and the other factor takes that ground point into the picture at `to`.
        return normalised(demoGroundToPicture(*scene, to) * demoGroundToPicture(*scene, from).inv());
    }

    static DemoScene* scene;
    // GoogleTest builds a new fixture object for each test, so the tracker and the mask count
    // start fresh while the scene stays.
    Tracker tracker;
    int maskCalls = 0;
};

DemoScene* TrackerOnDemo::scene = nullptr;

} // namespace

TEST_F(TrackerOnDemo, FollowsTenSecondsWithinTwoPixels) {
    double worst = 0;
    int tracked = 0;
    TrackResult result;
    for (int n = 0; n < 300; n++) {
        result = trackAt(n / 30.0);
        tracked += result.tracked;
        // The first picture, at time 0, becomes the reference, hence truth is taken from 0.
        worst = std::max(worst, cornerError(toMatx(result.homography), truth(0, n / 30.0), {1280, 720}));
    }
    EXPECT_EQ(tracked, 300);
    EXPECT_LT(worst, 2.0);
    EXPECT_GT(result.viewCount, 1) << "the pan stores new views";
    EXPECT_EQ(maskCalls, result.viewCount) << "the mask is asked for only when a view is stored";
    // Stops the test here if there are no views, since the next lines dereference them.
    ASSERT_TRUE(result.views);
    ASSERT_EQ(int(result.views->size()), result.viewCount);
    EXPECT_EQ(result.views->front(), identityHomography());
    EXPECT_GT(result.quality, 0.35f);
    EXPECT_GE(result.inliers, 20);
}

TEST_F(TrackerOnDemo, AStillCameraStoresNoFurtherViews) {
    for (int n = 0; n < 20; n++) {
        // The first of these pictures is itself the reference, so the expected homography is the
        // identity and not a truth from time 0.
        TrackResult result = trackAt(2.0); // the same view, with new grain each time
        ASSERT_TRUE(result.tracked) << n;
        EXPECT_EQ(result.viewCount, 1);
        EXPECT_LT(cornerError(toMatx(result.homography), cv::Matx33d::eye(), {1280, 720}), 0.5);
    }
    EXPECT_EQ(maskCalls, 1);
}

TEST_F(TrackerOnDemo, ABlankFirstPictureIsReplacedByTheNext) {
    // An even grey has no corners to follow. It still counts as one view, and the next picture
    // takes its place, so the count stays at 1.
    TrackResult blank = tracker.update(cv::Mat(720, 1280, CV_8UC1, cv::Scalar(90)), {});
    EXPECT_FALSE(blank.tracked);
    EXPECT_EQ(blank.quality, 0);
    EXPECT_EQ(blank.viewCount, 1);

    TrackResult first = trackAt(3.0);
    EXPECT_TRUE(first.tracked);
    EXPECT_EQ(first.quality, 1);
    EXPECT_EQ(first.viewCount, 1);
    EXPECT_GE(first.inliers, Tracker::minimumCorners);
    EXPECT_EQ(first.homography, identityHomography());
    EXPECT_TRUE(trackAt(3.0 + 1 / 30.0).tracked) << "the demo picture became the reference";
}

TEST_F(TrackerOnDemo, ALostFrameKeepsTheLastPlacementUntilTrackingComesBack) {
    TrackResult good;
    for (int n = 0; n < 15; n++)
        good = trackAt(n / 30.0);
    ASSERT_TRUE(good.tracked);

    // This dark picture stands where frame 15 would be. The next real one is frame 16, so the
    // camera has moved on by two frame steps since the last good picture, frame 14.
    TrackResult lost = tracker.update(cv::Mat(720, 1280, CV_8UC1, cv::Scalar(20)), {});
    EXPECT_FALSE(lost.tracked);
    EXPECT_TRUE(tracker.isLost());
    EXPECT_EQ(lost.homography, good.homography);

    TrackResult back = trackAt(16 / 30.0);
    EXPECT_TRUE(back.tracked);
    EXPECT_FALSE(tracker.isLost());
    EXPECT_LT(cornerError(toMatx(back.homography), truth(0, 16 / 30.0), {1280, 720}), 1.0);
}

TEST_F(TrackerOnDemo, AFullHdPictureIsTrackedAtHalfScale) {
    DemoScene full = buildDemoScene(1920, 1080, false, 2.5);
    TrackResult result = track(renderDemo(full, 0));
    EXPECT_EQ(result.homography, identityHomography());
    // truth() works on the shared 1280x720 scene, so the reference for this larger one is worked
    // out here. Errors are measured in full 1920x1080 pixels, whatever scale the tracker uses
    // inside.
    cv::Matx33d reference = demoGroundToPicture(full, 0).inv();
    for (int n = 1; n <= 20; n++) {
        double t = n / 30.0;
        result = track(renderDemo(full, t));
        ASSERT_TRUE(result.tracked);
        EXPECT_LT(
            cornerError(toMatx(result.homography), normalised(demoGroundToPicture(full, t) * reference), {1920, 1080}),
            1.0)
            << n;
    }
}

TEST_F(TrackerOnDemo, AMaskWithoutGroundGivesNoCorners) {
    cv::Mat bgra = renderDemo(*scene, 0);
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    // The mask is a quarter of the picture's size each way and zero throughout, so a well textured
    // picture must still yield no corners.
    TrackResult result = tracker.update(grey, [] { return cv::Mat(180, 320, CV_8UC1, cv::Scalar(0)); });
    EXPECT_FALSE(result.tracked);
    EXPECT_EQ(result.inliers, 0);
}

TEST_F(TrackerOnDemo, TracksWithALensCurve) {
    tracker.setLensCurve(0.04);
    int tracked = 0;
    for (int n = 0; n < 30; n++)
        tracked += trackAt(n / 30.0).tracked;
    EXPECT_EQ(tracked, 30);
    EXPECT_EQ(tracker.lensCurve(), 0.04);
}

TEST_F(TrackerOnDemo, StoredScansTravelAndBadOnesAreRefused) {
    TrackResult last;
    // Only even frames are scanned, up to frame 148. The picture at 0.1 s used below is frame 3,
    // which the scan never saw.
    for (int n = 0; n < 150; n += 2)
        last = trackAt(n / 30.0);
    FieldMemory memory = tracker.exportMemory();
    EXPECT_EQ(memory.pictureWidth, 1280);
    EXPECT_EQ(memory.pictureHeight, 720);
    ASSERT_EQ(int(memory.views.size()), last.viewCount);

    Tracker restored;
    ASSERT_TRUE(restored.restoreMemory(memory));
    EXPECT_EQ(restored.viewCount(), last.viewCount);
    EXPECT_TRUE(restored.isLost());
    // From the first view's position and with the wide settings, near the
    // start of the scan.
    cv::Mat bgra = renderDemo(*scene, 0.1);
    cv::Mat grey;
    cv::cvtColor(bgra, grey, cv::COLOR_BGRA2GRAY);
    TrackResult found = restored.update(grey, {});
    EXPECT_TRUE(found.tracked);
    EXPECT_LT(cornerError(toMatx(found.homography), truth(0, 0.1), {1280, 720}), 1.0);

    // Copying the memory copies only cv::Mat headers, which share their pixels. A change must
    // therefore put in a new picture, not write into the old one; cvtColor to three channels does
    // so, as the new type needs its own buffer.
    auto damaged = [&](auto change) {
        FieldMemory copy = memory;
        change(copy);
        return copy;
    };
    // The flat homography has two equal rows, so its determinant is 0 and it has no inverse.
    struct Case {
        const char* what;
        FieldMemory memory;
    } cases[] = {
        {"no views", damaged([](FieldMemory& m) { m.views.clear(); })},
        {"no picture size", damaged([](FieldMemory& m) { m.pictureWidth = 0; })},
        {"a view of another size", damaged([](FieldMemory& m) { m.pictureWidth = 1920; })},
        {"a colour view",
         damaged([](FieldMemory& m) { cv::cvtColor(m.views[0].picture, m.views[0].picture, cv::COLOR_GRAY2BGR); })},
        {"a flat homography", damaged([](FieldMemory& m) { m.views.back().homography = {1, 0, 0, 1, 0, 0, 0, 0, 1}; })},
        {"a mask of another size", damaged([](FieldMemory& m) { m.views[0].ground = cv::Mat(10, 10, CV_8UC1); })},
    };
    // The tracker already holds the good scan, so the view count shows whether a refused restore
    // disturbed it.
    for (auto& c : cases) {
        EXPECT_FALSE(restored.restoreMemory(c.memory)) << c.what;
        EXPECT_EQ(restored.viewCount(), last.viewCount) << c.what << " left the tracker untouched";
    }
}

// A camera panning quickly along a long textured strip: every few frames the
// picture has moved on by more than 22 % of its width.
TEST(Tracker, StoresNoMoreThan120Views) {
    cv::Mat strip(180, 12000, CV_8UC1);
    cv::RNG random(3);
    // The fixed seed gives the same texture on every run. The blur then turns single-pixel noise
    // into smooth blobs but lowers the contrast, which normalize stretches back to 0 to 255.
    random.fill(strip, cv::RNG::UNIFORM, 0, 256);
    cv::GaussianBlur(strip, strip, {0, 0}, 2.0);
    cv::normalize(strip, strip, 0, 255, cv::NORM_MINMAX);

    Tracker tracker;
    int left = 0, speed = 0, mostViews = 0;
    while (left + 320 <= strip.cols) {
        TrackResult result = tracker.update(strip(cv::Rect(left, 0, 320, 180)).clone(), {});
        // Once views are full the camera runs off the last one and is lost.
        if (result.viewCount < Tracker::maximumViews) {
            EXPECT_TRUE(result.tracked) << "at " << left;
        }
        mostViews = std::max(mostViews, result.viewCount);
        ASSERT_LE(result.viewCount, Tracker::maximumViews);
        // The steps grow 10, 20, 30 and so on to 75 pixels, about 23 % of the 320 wide picture.
        // The strip then gives 160 pictures, the last at 11680, enough to fill the views.
        speed = std::min(speed + 10, 75);
        left += speed;
    }
    EXPECT_EQ(mostViews, Tracker::maximumViews);

    tracker.learning = false;
    // Drops the views of the run above, so that the next picture becomes the first view again.
    tracker.reset();
    // The last picture lies 360 pixels along, wholly past the first one, so the pan is long enough
    // to call for new views if learning were on.
    for (int n = 0; n < 10; n++)
        EXPECT_EQ(tracker.update(strip(cv::Rect(40 * n, 0, 320, 180)).clone(), {}).viewCount, 1)
            << "without learning only the first view is kept";
}
