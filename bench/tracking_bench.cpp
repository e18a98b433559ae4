// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One Tracker::update on the demo pitch, as the engine runs it, on one core.
// Frames are rendered beforehand and played back and forth, so that the camera
// keeps moving smoothly and only tracking is timed. Then the relocalisation
// search over 20 and 120 stored views, for a picture no view shows and for
// one the scan saw, and one SIFT feature computation.
// FlowOnly is the floor under any tracker of this design: one pyramidal flow
// of 320 corners between consecutive processing-size frames.
#include <atomic>
#include <map>

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "engine/measure.h"
#include "frame/frame.h"
#include "inputs/demo.h"
#include "tracking/field.h"
#include "tracking/relocate.h"
#include "tracking/tracker.h"

namespace {

struct Recorded {
    cv::Mat luma;
    cv::Mat grass;
    cv::Matx33d truth; // the demo's true ground-to-picture homography
};

std::vector<Recorded> record(int width, int height, int frames) {
    vdt::DemoScene scene = vdt::buildDemoScene(width, height, true, 2.5);
    std::vector<Recorded> recorded;
    for (int n = 0; n < frames; n++) {
        cv::Mat bgra = vdt::renderDemo(scene, n / 30.0);
        vdt::FramePtr frame = vdt::frameOfPicture(std::make_shared<cv::Mat>(bgra));
        recorded.push_back(
            {vdt::lumaOf(*frame).clone(), vdt::grassMask(*frame), vdt::demoGroundToPicture(scene, n / 30.0)});
    }
    return recorded;
}

void TrackerUpdate(benchmark::State& state) {
    cv::setNumThreads(1);
    auto frames = record(int(state.range(0)), int(state.range(1)), 60);
    vdt::Tracker tracker;
    double stages[4] = {0, 0, 0, 0};
    double cornerError = 0;
    int64_t tracked = 0, n = 0, step = 1;
    // The first frame is the tracker's reference picture.
    cv::Matx33d referenceInverse = frames[0].truth.inv();
    double w = state.range(0), h = state.range(1);
    std::vector<cv::Point2d> corners = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    size_t index = 0;
    for (auto _ : state) {
        const Recorded& frame = frames[index];
        vdt::TrackResult result = tracker.update(frame.luma, [&frame] { return frame.grass; });
        tracked += result.tracked ? 1 : 0;
        stages[0] += result.preprocessMs;
        stages[1] += result.warpMs;
        stages[2] += result.flowMs;
        stages[3] += result.homographyMs;
        cv::Matx33d truth = vdt::normalised(frame.truth * referenceInverse), found = vdt::toMatx(result.homography);
        for (auto& corner : corners)
            cornerError += cv::norm(vdt::mapPoint(found, corner) - vdt::mapPoint(truth, corner)) / 4;
        n++;
        if (index + step >= frames.size() || (step < 0 && index == 0))
            step = -step;
        index = size_t(int64_t(index) + step);
    }
    const char* names[] = {"preprocessMs", "warpMs", "flowMs", "homographyMs"};
    for (int i = 0; i < 4; i++)
        state.counters[names[i]] = stages[i] / double(n);
    state.counters["trackedShare"] = double(tracked) / double(n);
    state.counters["cornerErrorPx"] = cornerError / double(n);
}

// One flow of 320 corners from one processing-size frame to the next, with
// the tracker's normal settings (window 15, 2 levels, 12 iterations).
void FlowOnly(benchmark::State& state) {
    cv::setNumThreads(1);
    auto frames = record(int(state.range(0)), int(state.range(1)), 60);
    cv::Size work = vdt::processingSize(frames[0].luma.size());
    std::vector<cv::Mat> reduced;
    std::vector<std::vector<cv::Point2f>> corners;
    for (auto& frame : frames) {
        cv::Mat grey;
        cv::resize(frame.luma, grey, work, 0, 0, cv::INTER_AREA);
        std::vector<cv::Point2f> found;
        cv::goodFeaturesToTrack(grey, found, 320, 0.01, 8);
        reduced.push_back(grey);
        corners.push_back(found);
    }
    size_t index = 0;
    double points = 0, n = 0;
    for (auto _ : state) {
        size_t next = index + 1 < reduced.size() ? index + 1 : 0;
        std::vector<cv::Point2f> tracked = corners[index];
        std::vector<uchar> status;
        std::vector<float> errors;
        cv::calcOpticalFlowPyrLK(reduced[index], reduced[next], corners[index], tracked, status, errors,
                                 cv::Size(15, 15), 2,
                                 cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 12, 0.01),
                                 cv::OPTFLOW_USE_INITIAL_FLOW, 1e-4);
        points += double(tracked.size());
        n++;
        index = next;
    }
    state.counters["points"] = points / n;
}

} // namespace

// Four laps of the 118 frames back and forth, so that the corner error always
// covers the same frames and compares across builds.
BENCHMARK(TrackerUpdate)
    ->Args({1280, 720})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(4 * 118);
BENCHMARK(FlowOnly)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

namespace {

// Processing-size grey pictures of the demo pitch with its grass masks.
struct SearchPictures {
    std::vector<cv::Mat> pictures, masks;
};

const SearchPictures& searchPictures(int count) {
    static std::map<int, SearchPictures> made;
    auto found = made.find(count);
    if (found != made.end())
        return found->second;
    vdt::DemoScene scene = vdt::buildDemoScene(1280, 720, true, 2.5);
    SearchPictures pictures;
    for (int i = 0; i <= count; i++) {
        cv::Mat bgra = vdt::renderDemo(scene, 20.0 * i / count);
        vdt::FramePtr frame = vdt::frameOfPicture(std::make_shared<cv::Mat>(bgra));
        cv::Mat grey, mask;
        cv::resize(vdt::lumaOf(*frame), grey, {960, 540}, 0, 0, cv::INTER_AREA);
        cv::Mat grass = vdt::grassMask(*frame);
        if (!grass.empty())
            cv::resize(grass, mask, {960, 540}, 0, 0, cv::INTER_NEAREST);
        pictures.pictures.push_back(grey);
        pictures.masks.push_back(mask);
    }
    return made[count] = pictures;
}

// One SIFT feature computation at the processing size, with the grass mask,
// on OpenCV's own threads as in the program.
void SiftAtProcessingSize(benchmark::State& state) {
    cv::setNumThreads(-1);
    const SearchPictures& pictures = searchPictures(20);
    int64_t keypoints = 0, n = 0;
    for (auto _ : state) {
        keypoints += int64_t(vdt::siftFeatures(pictures.pictures[0], pictures.masks[0]).keypoints.size());
        n++;
    }
    state.counters["keypoints"] = double(keypoints) / double(n);
}

// One search over views whose features already exist, for the demo picture
// mirrored left to right, which no view shows: the search goes through every
// view its time allows.
void SearchOverViews(benchmark::State& state) {
    cv::setNumThreads(-1);
    int count = int(state.range(0));
    const SearchPictures& pictures = searchPictures(count);
    std::vector<vdt::SearchEntry> entries;
    for (int i = 0; i < count; i++) {
        auto features = std::make_shared<vdt::PendingFeatures>(pictures.pictures[size_t(i)], pictures.masks[size_t(i)]);
        features->get();
        entries.push_back({cv::Matx33d::eye(), features, vdt::likenessThumbnail(pictures.pictures[size_t(i)])});
    }
    cv::Mat mirrored, mirroredMask;
    cv::flip(pictures.pictures[0], mirrored, 1);
    if (!pictures.masks[0].empty())
        cv::flip(pictures.masks[0], mirroredMask, 1);
    std::atomic<bool> never{false};
    double tried = 0, found = 0, n = 0;
    for (auto _ : state) {
        vdt::FoundField answer = vdt::searchViews(mirrored, mirroredMask, entries, never);
        tried += answer.tried;
        found += answer.found ? 1 : 0;
        n++;
    }
    state.counters["tried"] = tried / n;
    state.counters["found"] = found / n;
}

// A search for a moment of the scan between two stored views, as after a cut
// back: with the views ranked by their thumbnails, the right one is tried
// first however many there are.
void SearchForASeenPicture(benchmark::State& state) {
    cv::setNumThreads(-1);
    int count = int(state.range(0));
    const SearchPictures& pictures = searchPictures(2 * count);
    std::vector<vdt::SearchEntry> entries;
    for (int i = 0; i < count; i++) {
        const cv::Mat& picture = pictures.pictures[size_t(2 * i)];
        auto features = std::make_shared<vdt::PendingFeatures>(picture, pictures.masks[size_t(2 * i)]);
        features->get();
        entries.push_back({cv::Matx33d::eye(), features, vdt::likenessThumbnail(picture)});
    }
    std::atomic<bool> never{false};
    double tried = 0, found = 0, n = 0;
    size_t next = 1;
    for (auto _ : state) {
        vdt::FoundField answer = vdt::searchViews(pictures.pictures[next], pictures.masks[next], entries, never);
        tried += answer.tried;
        found += answer.found ? 1 : 0;
        n++;
        next = (next + 2 * 7) % size_t(2 * count); // odd: between two views
    }
    state.counters["tried"] = tried / n;
    state.counters["found"] = found / n;
}

} // namespace

BENCHMARK(SearchForASeenPicture)->Arg(20)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(SiftAtProcessingSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SearchOverViews)->Arg(20)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
