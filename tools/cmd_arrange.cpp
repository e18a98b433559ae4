// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool arrange: the engine on the demo pitch with the field set to
// the demo's true penalty area, reporting the draw items it arranges and how
// well the camera from the ground finds the demo camera's height.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "engine/pipeline.h"
#include "graphics/graphic_list.h"
#include "inputs/demo.h"
#include "inputs/source.h"
#include "tools/demo_field.h"
#include "tools/options.h"

namespace vdt::tool {

namespace {

constexpr double demoCameraHeight = 19;

// The demo camera's horizontal angle of view at time t, in degrees.
double demoViewAngle(const DemoScene& scene, double seconds) {
    double focal = (1.55 + 0.35 * std::sin(0.37 * seconds)) * scene.pictureWidth;
    return 2 * std::atan(scene.pictureWidth / 2.0 / focal) * 180 / M_PI;
}

// The horizontal angle of view of the tracker's fit over its views, in
// degrees; NaN while there is no fit.
double fittedAngle(const std::array<double, 2>& fit) {
    if (fit[1] >= 1000000)
        return NAN;
    return 2 * std::atan(std::sqrt(std::max(fit[0], 0.0))) * 180 / M_PI;
}

// The default graphic, a standing one and a screen one, as the panel would
// make them.
void addGraphics(Pipeline& pipeline, SceneSettings& scene, GraphicList& list, const FieldSize& field) {
    GraphicHooks hooks;
    hooks.postContent = [&pipeline](uint64_t id, const GraphicContent& content) { pipeline.postContent(id, content); };
    startGraphics(list, scene.graphics, hooks);

    copyGraphic(list, scene.graphics, field, hooks);
    GraphicSettings& standing = scene.graphics.back();
    bool wasFlat = liesFlat(standing, false);
    choosePlacement(standing, Placement::Standing);
    strengthFollowsKind(standing, wasFlat, false);
    centreInRectangle(standing, field);
    standing.width = 6;

    copyGraphic(list, scene.graphics, field, hooks);
    GraphicSettings& screen = scene.graphics.back();
    choosePlacement(screen, Placement::Screen);
    placeInCorner(screen, ScreenCorner::TopRight, outputAspect(0, 0), list.contents.back().picture);
}

} // namespace

int runArrange(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    if (choice.kind != InputKind::Demo)
        throw std::runtime_error("The arrange command needs the demo pitch, whose camera is known.");
    double seconds = options.seconds(10);
    bool trueAngle = options.has("true-angle");

    // The engine alone, with the field held on its true corners: no operator
    // pass, which would reset them for a new scan.
    Pipeline pipeline;
    SceneSettings scene;
    DemoScene camera; // only its picture size is used, for the demo camera's formulas
    FieldSize field{penaltyAreaWidth, penaltyAreaLength};
    scene.fieldWidth = field.width;
    scene.fieldLength = field.length;
    GraphicList list;
    addGraphics(pipeline, scene, list, field);
    pipeline.pushSettings(scene);
    std::unique_ptr<Source> source = makeSource(choice, &pipeline.input);
    if (!source)
        throw std::runtime_error("The demo pitch could not be started.");

    // The reference picture is the first frame the engine processes; its
    // number gives the demo camera's time.
    double giveUp = nowMs() + 30000;
    EngineStatus status;
    while ((status = pipeline.readStatus()).processedFrames == 0) {
        if (nowMs() > giveUp)
            throw std::runtime_error("No video came from the demo pitch in 30 seconds.");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    FramePtr first = pipeline.latest();
    if (status.processedFrames != 1 || !first)
        throw std::runtime_error("The first frame of the scan was missed; run the command again.");
    double referenceTime = double(first->number - 1) / 30.0;
    scene.corners = demoPenaltyArea(camera, referenceTime);
    if (trueAngle)
        scene.viewAngle = float(demoViewAngle(camera, referenceTime));

    double end = nowMs() + seconds * 1000;
    uint64_t lastFrame = 0, frames = 0, cameras = 0;
    double counts[4] = {0, 0, 0, 0}, heightError = 0, height = 0;
    while (nowMs() < end) {
        scene.generationSeen = status.generation;
        pipeline.pushSettings(scene);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        status = pipeline.readStatus();
        if (!status.error.empty())
            break;
        if (status.processedFrames == lastFrame)
            continue;
        lastFrame = status.processedFrames;
        frames++;
        for (int i = 0; i < 4; i++)
            counts[i] += status.drawItems[i];
        if (status.camera.valid) {
            cameras++;
            height += status.camera.eye[2];
            heightError += std::abs(status.camera.eye[2] - demoCameraHeight) / demoCameraHeight;
        }
    }
    double perFrame = frames > 0 ? 1.0 / double(frames) : 0;
    double perCamera = cameras > 0 ? 1.0 / double(cameras) : NAN;
    std::fprintf(stderr, "reference picture at %.3f s; mean eye height %.6f m, error %.6f\n", referenceTime,
                 height * perCamera, heightError * perCamera);
    std::printf("%s\n", JsonLine()
                            .add("frames", double(frames))
                            .add("flatPerFrame", counts[0] * perFrame)
                            .add("shadowPerFrame", counts[1] * perFrame)
                            .add("standingPerFrame", counts[2] * perFrame)
                            .add("screenPerFrame", counts[3] * perFrame)
                            .add("cameraFrames", double(cameras))
                            .add("viewMeasure", status.viewEstimate[0])
                            .add("trueViewMeasure",
                                 std::pow(std::tan(demoViewAngle(camera, referenceTime) / 2 * M_PI / 180), 2))
                            .add("viewAngleDeg", fittedAngle(status.tracking.angleFit))
                            .add("trueViewAngleDeg", demoViewAngle(camera, referenceTime))
                            .add("angleFitSpread", status.tracking.angleFit[1])
                            .add("eyeHeight", height * perCamera)
                            .add("eyeHeightError", heightError * perCamera)
                            .add("error", status.error)
                            .str()
                            .c_str());
    return status.error.empty() ? 0 : 1;
}

// The options arrange takes: "name=" with a value, "name?" with or without one.
const char* const arrangeOptions[] = {
    // clang-format off
    "input=",
    "seconds=",
    "true-angle",
    "model=",
    "standing-picture?",
    "thickness=",
    // clang-format on
};

extern const Subcommand arrangeCommand = {
    "arrange", runArrange, arrangeOptions,
    "arrange --input demo [--seconds S] [--true-angle]\n"
    "    arranges graphics over the demo's penalty area and reports the draw items, the camera height error\n"
    "    and the angle of view fitted over the stored views beside the demo's true one"};

} // namespace vdt::tool
