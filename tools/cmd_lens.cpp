// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool lens: the demo pitch seen through a wide lens of a known
// curve K (every frame bent with the inverse of the lens model, as a real
// wide lens bends it), scanned with "Measure the lens curve while scanning"
// on. The tracker and the lens rules run as the engine and the operator's side
// run them: measurements start once there are enough views, an accepted fit is
// taken over, and tracking starts over with the new curve. Reports the
// measured curve and how well tracking follows the true camera afterwards.
#include <cmath>
#include <cstdio>
#include <future>
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "engine/measure.h"
#include "inputs/demo.h"
#include "tools/figures.h"
#include "tools/options.h"
#include "tracking/field.h"
#include "tracking/lens.h"
#include "tracking/tracker.h"

namespace vdt::tool {

namespace {

constexpr double demoRate = 30;

// The demo's pitch picture pixels to ground metres (40 pixels a metre, 8 m border).
const cv::Matx33d pitchToGround(0.025, 0, -8, 0, 0.025, -8, 0, 0, 1);

// Renders the demo camera's view on a canvas larger than the picture by
// `margin` on every side, then bends it: picture pixel p shows what the
// straight picture has at straighten(p, K).
class BentDemo {
public:
    BentDemo(int width, int height, double k) : scene(buildDemoScene(width, height, true, 0)), size(width, height) {
        cv::Point2d corner = straighten({0, 0}, k, size);
        margin = int(std::ceil(std::max(std::abs(corner.x), std::abs(corner.y)))) + 4;
        cv::Mat mapX(size, CV_32FC1), mapY(size, CV_32FC1);
        for (int y = 0; y < height; y++)
            for (int x = 0; x < width; x++) {
                cv::Point2d s = straighten({double(x), double(y)}, k, size);
                mapX.at<float>(y, x) = float(s.x + margin);
                mapY.at<float>(y, x) = float(s.y + margin);
            }
        cv::convertMaps(mapX, mapY, positions, interpolation, CV_16SC2);
    }

    cv::Mat render(double t) {
        cv::Matx33d shift(1, 0, margin, 0, 1, margin, 0, 0, 1);
        cv::Size canvasSize(size.width + 2 * margin, size.height + 2 * margin);
        cv::Mat canvas;
        cv::warpPerspective(scene.pitch, canvas, shift * demoGroundToPicture(scene, t) * pitchToGround, canvasSize,
                            cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(70, 66, 62));
        cv::Matx34d camera = shift * demoProjection(scene, t);
        for (int i = 0; i < 9; i++)
            drawDemoPlayer(canvas, camera, demoPlayerPosition(i, t), i, t);
        cv::Mat bent, bgra;
        cv::remap(canvas, bent, positions, interpolation, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        cv::cvtColor(bent, bgra, cv::COLOR_BGR2BGRA);
        return bgra;
    }

    DemoScene scene;
    cv::Size size;

private:
    int margin = 0;
    cv::Mat positions, interpolation;
};

} // namespace

int runLens(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    if (choice.kind != InputKind::Demo)
        throw std::runtime_error("The lens command needs the demo pitch, whose camera is known.");
    if (!options.has("curve"))
        throw std::runtime_error("Give the lens curve to bend the demo with, for example --curve 0.1.");
    double trueK = options.number("curve", 0);
    if (!(trueK >= -0.1 && trueK <= 0.3))
        throw std::runtime_error("--curve must lie between -0.1 and 0.3.");
    double seconds = options.seconds(40);
    BentDemo demo(1280, 720, trueK);

    // The engine's lens rules, with the operator's side taking every fit over.
    Tracker tracker;
    uint64_t generation = 0, lensGeneration = 0;
    bool measured = false;
    int nextViews = 4;
    std::future<LensFit> task;
    LensFit accepted;
    double lensCurve = 0;
    double referenceTime = -1, curveTakenAt = -1;
    std::vector<double> errors;
    int framesAfter = 0, trackedAfter = 0;

    int frames = int(std::lround(seconds * demoRate));
    for (int n = 0; n < frames; n++) {
        double t = n / demoRate;
        FramePtr frame = frameOfPicture(std::make_shared<cv::Mat>(demo.render(t)), t * 1000);
        if (lensCurve != tracker.lensCurve()) {
            tracker.reset();
            tracker.setLensCurve(lensCurve);
            generation++;
            referenceTime = -1;
            curveTakenAt = t;
        }
        TrackResult result = tracker.update(lumaOf(*frame), [&frame] { return grassMask(*frame); });
        if (referenceTime < 0 && result.tracked)
            referenceTime = t;
        if (curveTakenAt >= 0) {
            framesAfter++;
            trackedAfter += result.tracked ? 1 : 0;
            if (result.tracked && referenceTime >= 0) {
                cv::Matx33d truth = normalised(demoGroundToPicture(demo.scene, t) *
                                               demoGroundToPicture(demo.scene, referenceTime).inv());
                errors.push_back(cornerError(toMatx(result.homography), truth, demo.size));
            }
        }
        if (task.valid() && task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            LensFit fit = task.get();
            if (lensGeneration == generation && fit.pairs > 1) {
                accepted = fit;
                measured = true;
                if (std::abs(fit.k - lensCurve) > 0.005)
                    lensCurve = fit.k;
            }
        }
        if (!measured && !task.valid() && result.tracked && tracker.viewCount() >= nextViews) {
            task = tracker.measureLens();
            lensGeneration = generation;
            nextViews = tracker.viewCount() + 2;
        }
    }
    std::fprintf(stderr, "curve taken over at %.2f s of %.0f s\n", curveTakenAt, seconds);
    JsonLine line;
    line.add("trueK", trueK)
        .add("measuredK", measured ? accepted.k : NAN)
        .add("pairs", accepted.pairs)
        .add("errorBefore", accepted.errorBefore)
        .add("errorAfter", accepted.errorAfter)
        .add("framesAfterCurve", framesAfter)
        .add("trackedShareAfterCurve", framesAfter > 0 ? double(trackedAfter) / framesAfter : 0)
        .add("meanCornerErrorPx", mean(errors))
        .add("p95CornerErrorPx", percentile(errors, 0.95));
    std::printf("%s\n", line.str().c_str());
    return measured ? 0 : 1;
}

// The options lens takes: "name=" with a value, "name?" with or without one.
const char* const lensOptions[] = {
    // clang-format off
    "input=",
    "curve=",
    "seconds=",
    // clang-format on
};

extern const Subcommand lensCommand = {
    "lens", runLens, lensOptions,
    "lens --input demo --curve K [--seconds S]\n"
    "    the demo pitch bent by a lens of curve K, scanned while the lens curve is measured; reports the\n"
    "    measured curve and the tracking error against the demo's true camera once the curve is taken"};

} // namespace vdt::tool
