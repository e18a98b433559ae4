// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <sys/resource.h>
#include <unistd.h>

#include "engine/measure.h"
#include "inputs/demo.h"
#include "tracking/background.h"
#include "tracking/field.h"
#include "tracking/relocate.h"
#include "tracking/tracker.h"

using namespace vdt;

namespace {

// The demo pitch at 640 x 360, where processing pixels are picture pixels.
class Relocation : public testing::Test {
protected:
    static void SetUpTestSuite() { scene = new DemoScene(buildDemoScene(640, 360, true, 2.5)); }
    static void TearDownTestSuite() { delete scene; }

    static cv::Mat greyAt(double seconds) {
        cv::Mat grey;
        cv::cvtColor(renderDemo(*scene, seconds), grey, cv::COLOR_BGRA2GRAY);
        return grey;
    }
    static cv::Matx33d truth(double to) {
        return normalised(demoGroundToPicture(*scene, to) * demoGroundToPicture(*scene, 0).inv());
    }
    TrackResult track(Tracker& tracker, double seconds) {
        FramePtr frame = frameOfPicture(std::make_shared<cv::Mat>(renderDemo(*scene, seconds)));
        return tracker.update(lumaOf(*frame), [&frame] { return grassMask(*frame); });
    }
    // Ten seconds of the camera's pan, as fast as the tracker goes.
    void scan(Tracker& tracker) {
        for (int n = 0; n < 300; n++)
            ASSERT_TRUE(track(tracker, n / 30.0).tracked) << n;
        ASSERT_GE(tracker.viewCount(), 3);
    }
    // Frames from `seconds` on, 30 a second in real time, until one is
    // tracked within 3 px of the truth; the time that took, or -1.
    double refind(Tracker& tracker, double seconds, double giveUpMs) {
        double start = nowMs();
        for (int n = 0; nowMs() - start < giveUpMs; n++) {
            double t = seconds + n / 30.0;
            TrackResult result = track(tracker, t);
            if (result.tracked) {
                EXPECT_LT(cornerError(toMatx(result.homography), truth(t), {640, 360}), 3.0) << "a wrong find at " << t;
                return nowMs() - start;
            }
            std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(33));
        }
        return -1;
    }

    static DemoScene* scene;
};

DemoScene* Relocation::scene = nullptr;

SearchEntry entryOf(const cv::Mat& picture, const cv::Matx33d& homography = cv::Matx33d::eye()) {
    return {homography, std::make_shared<PendingFeatures>(picture, cv::Mat()), likenessThumbnail(picture)};
}

} // namespace

TEST_F(Relocation, SearchesStopAsTheirRulesSay) {
    std::atomic<bool> running{false};
    cv::Mat view = greyAt(4.0);
    cv::Mat noise(360, 640, CV_8UC1);
    cv::randu(noise, 0, 256);
    cv::Mat blank(360, 640, CV_8UC1, cv::Scalar(90));
    cv::Matx33d shifted(1, 0, 30, 0, 1, -10, 0, 0, 1);

    struct Case {
        const char* what;
        cv::Mat picture;
        std::vector<SearchEntry> entries;
        bool found;
        int tried;
        double budgetMs = 1e9; // the rules other than the budget, however slow the machine
        int skip = 0;
    } cases[] = {
        {"a picture without texture ends at once", blank, {entryOf(view), entryOf(view)}, false, 0},
        {"one view is tried once", greyAt(4.1), {entryOf(view, shifted)}, true, 1},
        {"noise gives too few matches in every view", noise, {entryOf(view), entryOf(greyAt(8.0))}, false, 2},
        {"more than 80 agreeing features end the search with views left",
         greyAt(4.1),
         {entryOf(view, shifted), entryOf(greyAt(8.0)), entryOf(greyAt(1.0))},
         true,
         1},
        {"a spent budget ends the search after the first view",
         noise,
         {entryOf(view), entryOf(greyAt(8.0))},
         false,
         1,
         0},
        {"the likeliest view is tried first, wherever it stands",
         greyAt(4.1),
         {entryOf(greyAt(1.0)), entryOf(greyAt(8.0)), entryOf(greyAt(9.5)), entryOf(view, shifted)},
         true,
         1},
        {"the views an earlier search tried are passed over, then come round again",
         greyAt(4.1),
         {entryOf(view, shifted), entryOf(noise), entryOf(blank)},
         true,
         3,
         1e9,
         1},
    };
    for (auto& c : cases) {
        FoundField answer = searchViews(c.picture, cv::Mat(), c.entries, running, c.budgetMs, c.skip);
        EXPECT_EQ(answer.found, c.found) << c.what;
        EXPECT_EQ(answer.tried, c.tried) << c.what;
        if (c.found) {
            // The find maps the reference through the view into the picture.
            cv::Matx33d viewToPicture =
                normalised(demoGroundToPicture(*scene, 4.1) * demoGroundToPicture(*scene, 4.0).inv());
            EXPECT_LT(cornerError(answer.homography, normalised(viewToPicture * shifted), {640, 360}), 3.0) << c.what;
        }
    }

    std::atomic<bool> cancelled{true};
    EXPECT_EQ(searchViews(greyAt(4.1), cv::Mat(), {entryOf(view), entryOf(view)}, cancelled).tried, 0)
        << "a dropped search stops before the next view";
}

TEST_F(Relocation, DeferredFeaturesAreComputedOnceByWhoeverAsksFirst) {
    auto features = std::make_shared<PendingFeatures>(greyAt(2.0), cv::Mat());
    EXPECT_FALSE(features->ready());
    const ViewFeatures* seen[2] = {};
    std::thread other([&] { seen[0] = &features->get(); });
    seen[1] = &features->get();
    other.join();
    EXPECT_TRUE(features->ready());
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_GT(seen[1]->keypoints.size(), 100u);
    EXPECT_EQ(seen[1]->descriptors.rows, int(seen[1]->keypoints.size()));

    cv::Mat none(360, 640, CV_8UC1, cv::Scalar(0));
    EXPECT_TRUE(siftFeatures(greyAt(2.0), none).keypoints.empty()) << "nothing is taken outside the mask";
}

namespace {

int thisThreadsNiceness() {
    return getpriority(PRIO_PROCESS, id_t(gettid()));
}

// The niceness a job of a background thread asking for `niceness` runs at.
int jobNiceness(int niceness) {
    std::promise<int> seen;
    BackgroundThread thread(niceness);
    thread.post([&seen] { seen.set_value(thisThreadsNiceness()); });
    return seen.get_future().get();
}

} // namespace

// The tests may run under nice as a whole: a thread already lower than asked
// stays where it is, and at normal priority the jobs run at exactly the niceness asked.
TEST(BackgroundThread, RunsItsJobsAtTheLowestPriority) {
    const int caller = thisThreadsNiceness();
    EXPECT_EQ(jobNiceness(lowestPriority), std::max(caller, lowestPriority));
    EXPECT_GT(lowestPriority, belowNormalPriority);
    EXPECT_EQ(thisThreadsNiceness(), caller) << "the caller's own priority is unchanged";

    // Started from a thread lower still, the jobs are not raised to the niceness asked.
    const int lower = std::min(std::max(caller, lowestPriority) + 3, 19);
    int seen = 0;
    std::thread low([&] {
        lowerThisThreadTo(lower);
        seen = jobNiceness(lowestPriority);
    });
    low.join();
    EXPECT_EQ(seen, lower);
}

// How fast the field is found again is measured by `verdanta-tool relocate`;
// here only that it is, with a bound that only a hang reaches.
TEST_F(Relocation, ACutAwayAndBackIsFoundAgain) {
    Tracker tracker;
    scan(tracker);
    // A cut to another moment of the scan, far from where the camera was.
    double found = refind(tracker, 2.5, 30000); // a sanitized build runs several times slower
    EXPECT_GE(found, 0) << "not found again";
    EXPECT_GE(tracker.searchesStarted(), 1);
    EXPECT_FALSE(tracker.searching()) << "the search is dropped once tracking is back";
}

// A search still busy with a picture that is gone is dropped at the cut, and
// one on the picture now shown starts as soon as it holds still for a frame.
TEST_F(Relocation, ACutStartsANewSearchAtOnce) {
    Tracker tracker;
    scan(tracker);
    cv::Mat noise(360, 640, CV_8UC1);
    cv::randu(noise, 0, 256);
    ASSERT_FALSE(tracker.update(noise, {}).tracked);
    ASSERT_TRUE(tracker.searching());
    int started = tracker.searchesStarted();
    // The search on the noise matches it against every view: it is still running.
    ASSERT_FALSE(track(tracker, 2.5).tracked);
    EXPECT_FALSE(tracker.searching()) << "the search on the noise is dropped at the cut";
    TrackResult next = track(tracker, 2.5 + 1 / 30.0);
    if (!next.tracked) {
        EXPECT_TRUE(tracker.searching());
        EXPECT_EQ(tracker.searchesStarted(), started + 1) << "the field's own search started on its second frame";
    }
    EXPECT_GE(refind(tracker, 2.5 + 2 / 30.0, 30000), 0);

    // Noise that changes every frame starts no search of its own.
    started = tracker.searchesStarted();
    for (int n = 0; n < 10; n++) {
        cv::randu(noise, 0, 256);
        ASSERT_FALSE(tracker.update(noise, {}).tracked);
    }
    EXPECT_EQ(tracker.searchesStarted(), started + 1) << "only the first lost frame searched";
}

TEST_F(Relocation, AForeignPictureIsNeverReportedTracked) {
    Tracker tracker;
    scan(tracker);
    cv::Mat noise(360, 640, CV_8UC4), mirrored;
    cv::flip(renderDemo(*scene, 9.0), mirrored, 1);
    cv::Mat colour(360, 640, CV_8UC4, cv::Scalar(150, 60, 40, 255));
    for (const cv::Mat* picture : {&colour, &noise, &mirrored}) {
        for (int n = 0; n < 45; n++) {
            if (picture == &noise)
                cv::randu(noise, 0, 256);
            FramePtr frame = frameOfPicture(std::make_shared<cv::Mat>(picture->clone()));
            TrackResult result = tracker.update(lumaOf(*frame), [&frame] { return grassMask(*frame); });
            ASSERT_FALSE(result.tracked) << n;
            std::this_thread::sleep_for(std::chrono::milliseconds(10)); // let searches finish now and then
        }
    }
    EXPECT_GE(refind(tracker, 9.0, 5000), 0) << "the field is found again after the foreign pictures";
}

TEST_F(Relocation, ARestoredScanFindsTheFieldFromItsViewsAlone) {
    Tracker scanned;
    scan(scanned);
    FieldMemory memory = scanned.exportMemory();
    // The last view first: the fresh tracker starts from there, far from
    // where the camera now looks, so only a search can find the field.
    std::reverse(memory.views.begin(), memory.views.end());
    Tracker fresh;
    ASSERT_TRUE(fresh.restoreMemory(memory));
    EXPECT_GE(refind(fresh, 2.5, 8000), 0);
    EXPECT_GE(fresh.searchesStarted(), 1);
}

TEST_F(Relocation, ATrackerMovedIntoAnotherKeepsSearchingWithItsOwnThreads) {
    auto rebuilt = std::make_unique<Tracker>();
    {
        Tracker scanned;
        scan(scanned);
        ASSERT_TRUE(rebuilt->restoreMemory(scanned.exportMemory()));
    }
    Tracker engine;
    track(engine, 0); // a scan of its own, replaced as the engine replaces it
    engine = std::move(*rebuilt);
    rebuilt.reset(); // the moved-from shell and its threads go
    EXPECT_GE(engine.viewCount(), 3);
    EXPECT_GE(refind(engine, 8.0, 8000), 0);
}

TEST_F(Relocation, ThumbnailsTellTheSameShotFromAnother) {
    cv::Mat noise(360, 640, CV_8UC1), otherNoise(360, 640, CV_8UC1), mirrored;
    cv::randu(noise, 0, 256);
    cv::randu(otherNoise, 0, 256);
    cv::flip(greyAt(4.0), mirrored, 1);
    struct Case {
        const char* what;
        cv::Mat a, b;
        bool alike;
    } cases[] = {
        {"the same picture", greyAt(4.0), greyAt(4.0), true},
        {"a frame later, the camera panning", greyAt(4.0), greyAt(4.0 + 1 / 30.0), true},
        {"a third of a second later", greyAt(4.0), greyAt(4.33), true},
        {"two flat colours", cv::Mat(360, 640, CV_8UC1, cv::Scalar(40)), cv::Mat(360, 640, CV_8UC1, cv::Scalar(200)),
         true},
        {"the field after noise", noise, greyAt(4.0), false},
        {"noise after noise", noise, otherNoise, false},
        {"the field after a flat colour", cv::Mat(360, 640, CV_8UC1, cv::Scalar(90)), greyAt(4.0), false},
        {"the field mirrored", greyAt(4.0), mirrored, false},
        {"another part of the pan", greyAt(1.0), greyAt(9.0), false},
    };
    for (auto& c : cases) {
        double score = likeness(likenessThumbnail(c.a), likenessThumbnail(c.b));
        EXPECT_EQ(score >= sameShotLikeness, c.alike) << c.what << ": " << score;
    }
}

// Views keep their descriptors as bytes: SIFT's own values are whole numbers
// from 0 to 255, so nothing of the matching changes.
TEST_F(Relocation, DescriptorsAsBytesLoseNothing) {
    cv::Mat picture = greyAt(3.0);
    ViewFeatures features = siftFeatures(picture, cv::Mat());
    ASSERT_GT(features.keypoints.size(), 100u);
    EXPECT_EQ(features.descriptors.type(), CV_8UC1);
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat floats, bytes;
    cv::SIFT::create(2000, 3, 0.008, 10, 1.6)->detectAndCompute(picture, cv::Mat(), keypoints, floats);
    ASSERT_EQ(floats.type(), CV_32FC1);
    features.descriptors.convertTo(bytes, CV_32F);
    ASSERT_EQ(bytes.size(), floats.size());
    EXPECT_EQ(cv::norm(bytes, floats, cv::NORM_INF), 0);
}

TEST(PackedMask, GivesBackWhereTheMaskWasSet) {
    cv::Mat random(37, 53, CV_8UC1), sparse(360, 640, CV_8UC1, cv::Scalar(0));
    cv::randu(random, 0, 3); // 0, 1 and 2: any non-zero value is set
    sparse(cv::Rect(100, 50, 333, 201)).setTo(200);
    for (const cv::Mat& mask :
         {random, sparse, cv::Mat(1, 1, CV_8UC1, cv::Scalar(9)), cv::Mat(3, 5, CV_8UC1, cv::Scalar(0))}) {
        PackedMask packed(mask);
        EXPECT_LE(packed.bytes(), (mask.total() + 7) / 8);
        cv::Mat back = packed.unpacked(), expected = (mask != 0);
        ASSERT_EQ(back.size(), mask.size());
        EXPECT_EQ(cv::countNonZero(back != expected), 0) << mask.size();
    }
    EXPECT_TRUE(PackedMask(cv::Mat()).unpacked().empty());
}
