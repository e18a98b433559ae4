// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool track: the real tracker on every frame of an input, in order,
// as the engine runs it. On the demo pitch, whose camera is known exactly, it
// also measures how far the tracked homography is from the truth.
#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "engine/fields.h"
#include "engine/measure.h"
#include "inputs/demo.h"
#include "tools/figures.h"
#include "tools/options.h"
#include "tracking/field.h"
#include "tracking/tracker.h"

namespace vdt::tool {

namespace {

constexpr double demoRate = 30;

// The ground rectangle the demo run calibrates on: 20 x 12 m where the camera
// looks at the start. Rectangle x runs to the picture's right, which is
// towards smaller demo X; rectangle y comes towards the camera, larger demo Y.
constexpr double rectangleLeftX = 32, rectangleFarY = 45;
constexpr float rectangleWidth = 20, rectangleLength = 12;

cv::Point2d demoGroundOf(cv::Point2d rectanglePoint) {
    return {rectangleLeftX - rectanglePoint.x, rectangleFarY + rectanglePoint.y};
}

double meanDistance(const cv::Matx33d& a, const cv::Matx33d& b, const std::vector<cv::Point2d>& points) {
    double sum = 0;
    for (auto& p : points)
        sum += cv::norm(mapPoint(a, p) - mapPoint(b, p));
    return sum / double(points.size());
}

struct Run {
    Tracker tracker;
    std::vector<double> trackMs;
    std::array<double, 4> stageMs = {0, 0, 0, 0};
    int tracked = 0;
    TrackResult last;
    std::unique_ptr<std::ofstream> dump;

    // One frame, as the engine tracks it.
    void track(const VideoFrame& frame, double seconds) {
        last = tracker.update(lumaOf(frame), [&frame] { return grassMask(frame); });
        trackMs.push_back(last.totalMs);
        stageMs[0] += last.preprocessMs;
        stageMs[1] += last.warpMs;
        stageMs[2] += last.flowMs;
        stageMs[3] += last.homographyMs;
        tracked += last.tracked ? 1 : 0;
        if (dump) {
            *dump << seconds << ',' << (last.tracked ? 1 : 0);
            char entry[32];
            for (double value : last.homography) {
                std::snprintf(entry, sizeof entry, ",%.17g", value);
                *dump << entry;
            }
            *dump << '\n';
        }
    }

    JsonLine figures() const {
        JsonLine line;
        line.add("frames", double(trackMs.size()))
            .add("trackedShare", trackMs.empty() ? 0 : double(tracked) / double(trackMs.size()))
            .add("views", last.viewCount);
        return line;
    }

    void addTimes(JsonLine& line) const {
        line.add("meanTrackMs", mean(trackMs))
            .add("medianTrackMs", percentile(trackMs, 0.5))
            .add("p95TrackMs", percentile(trackMs, 0.95));
        const char* stages[] = {"meanPreprocessMs", "meanWarpMs", "meanFlowMs", "meanHomographyMs"};
        for (size_t i = 0; i < 4; i++)
            line.add(stages[i], trackMs.empty() ? 0 : stageMs[i] / double(trackMs.size()));
        line.add("openCvThreads", cv::getNumThreads());
    }
};

int trackDemo(const Options& options, Run& run, double seconds) {
    std::string modeName = interlacedDemoMode(options, parseInput("demo"));
    DemoMode mode = modeName.empty() ? DemoMode{1280, 720, demoRate, false} : *demoModeNamed(modeName);
    if (options.has("size"))
        parseSize(options.text("size", ""), &mode.width, &mode.height);
    int width = mode.width, height = mode.height;
    DemoScene scene = buildDemoScene(width, height, true, 2.5);
    std::vector<cv::Point2d> pictureCorners = {
        {0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    std::vector<cv::Point2d> rectangle = {
        {0, 0}, {rectangleWidth, 0}, {rectangleWidth, rectangleLength}, {0, rectangleLength}};

    // The reference picture is the tracker's first view: the first tracked
    // frame, or field. Each picture is measured against the camera at its own time.
    double referenceTime = -1;
    cv::Matx33d referenceInverse, calibration;
    std::vector<double> cornerErrors, rectangleErrors;
    double worstRectangle = 0;
    auto measure = [&](const VideoFrame& picture, double t) {
        run.track(picture, t);
        cv::Matx33d truthGround = demoGroundToPicture(scene, t);
        if (referenceTime < 0) {
            if (!run.last.tracked)
                return;
            referenceTime = t;
            referenceInverse = truthGround.inv();
            Corners corners;
            for (size_t i = 0; i < 4; i++)
                corners[i] = cv::Point2f(mapPoint(truthGround, demoGroundOf(rectangle[i])));
            calibration = calibrationHomography(corners, rectangleWidth, rectangleLength);
        }
        cv::Matx33d T = toMatx(run.last.homography);
        cv::Matx33d truth = normalised(truthGround * referenceInverse);
        cornerErrors.push_back(meanDistance(T, truth, pictureCorners));
        // The rectangle as the operator calibrated it, against where it truly is.
        double sum = 0;
        for (auto& corner : rectangle) {
            cv::Point2d a = mapPoint(T * calibration, corner), b = mapPoint(truthGround, demoGroundOf(corner));
            sum += cv::norm(a - b);
            worstRectangle = std::max(worstRectangle, cv::norm(a - b));
        }
        rectangleErrors.push_back(sum / 4);
    };
    int frames = int(std::lround(seconds * mode.rate));
    for (int n = 0; n < frames; n++) {
        double t = mode.frameTime(uint64_t(n));
        if (!mode.interlaced) {
            measure(*frameOfPicture(std::make_shared<cv::Mat>(renderDemo(scene, t)), t * 1000), t);
            continue;
        }
        // Each field as the engine takes it from the woven frame.
        FramePtr woven =
            frameOfPicture(std::make_shared<cv::Mat>(renderDemoWoven(scene, t, mode.fieldSeconds())), t * 1000);
        std::array<FramePtr, 2> fields = splitFields(woven, FieldOrder::TopFirst, mode.fieldSeconds() * 1000);
        measure(*fields[0], t);
        measure(*fields[1], t + mode.fieldSeconds());
    }
    JsonLine line = run.figures();
    line.add("width", width)
        .add("height", height)
        .add("rate", mode.rate)
        .add("interlaced", mode.interlaced ? 1 : 0)
        .add("meanCornerErrorPx", mean(cornerErrors))
        .add("p95CornerErrorPx", percentile(cornerErrors, 0.95))
        .add("maxCornerErrorPx", cornerErrors.empty() ? 0 : *std::max_element(cornerErrors.begin(), cornerErrors.end()))
        .add("meanRectangleErrorPx", mean(rectangleErrors))
        .add("maxRectangleErrorPx", worstRectangle);
    run.addTimes(line);
    std::printf("%s\n", line.str().c_str());
    return 0;
}

// Any other input: every frame it delivers, in order; frames that arrive
// while the tracker is still busy are counted as replaced.
int trackSource(const InputChoice& choice, Run& run, double seconds) {
    FrameSlot slot;
    auto source = makeSource(choice, &slot);
    if (!source)
        throw std::runtime_error(std::string("There is no input of the kind \"") + inputKindName(choice.kind) +
                                 "\" in this build.");
    double first = -1, giveUp = nowMs() + 30000;
    int width = 0, height = 0;
    for (;;) {
        FramePtr frame = slot.take(nowMs() + 50);
        if (!frame) {
            if (first < 0 && nowMs() > giveUp)
                throw std::runtime_error("No video came from the input in 30 seconds. " + source->statusText());
            if (first >= 0 && nowMs() - first > seconds * 1000)
                break;
            continue;
        }
        if (first < 0)
            first = frame->time;
        if (frame->time - first > seconds * 1000)
            break;
        width = frame->width;
        height = frame->height;
        double at = (frame->time - first) / 1000;
        if (frame->fields == FieldOrder::Progressive) {
            run.track(*frame, at);
            continue;
        }
        // Field by field, as the engine does; the second field's time is not
        // known here, so both carry the frame's.
        for (const FramePtr& field : splitFields(frame, frame->fields, 0))
            run.track(*field, at);
    }
    JsonLine line = run.figures();
    line.add("width", width).add("height", height).add("replaced", double(slot.replacedCount()));
    run.addTimes(line);
    std::printf("%s\n", line.str().c_str());
    return 0;
}

} // namespace

int runTrack(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    double seconds = options.seconds(10);
    if ((options.has("size") || options.has("interlaced")) && choice.kind != InputKind::Demo)
        throw std::runtime_error("The options --size and --interlaced are only for the demo pitch.");
    if (options.has("threads"))
        cv::setNumThreads(int(options.number("threads", 0)));
    Run run;
    if (options.has("dump")) {
        run.dump = std::make_unique<std::ofstream>(options.text("dump", ""));
        if (!*run.dump)
            throw std::runtime_error("Could not write the file \"" + options.text("dump", "") + "\".");
    }
    return choice.kind == InputKind::Demo ? trackDemo(options, run, seconds) : trackSource(choice, run, seconds);
}

// The options track takes: "name=" with a value, "name?" with or without one.
const char* const trackOptions[] = {
    // clang-format off
    "input=",
    "seconds=",
    "size=",
    "dump=",
    "threads=",
    "interlaced?",
    // clang-format on
};

extern const Subcommand trackCommand = {
    "track", runTrack, trackOptions,
    "track --input demo|file:PATH|stream:URL|device:LINK[#MODE] [--seconds S] [--size WxH] [--interlaced [25|29.97]] "
    "[--dump PATH] [--threads N]\n"
    "    tracks every frame of an input; on the demo pitch also the error against its true camera, field by field\n"
    "    with --interlaced (1080i)"};

} // namespace vdt::tool
