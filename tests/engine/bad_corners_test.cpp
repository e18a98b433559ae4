// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The calibration rectangle dragged into every kind of bad shape: each layer
// still finishes in about the time of an ordinary frame, in the compositor
// and in the running engine.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "compositor/composite.h"
#include "compositor/compositor.h"
#include "compositor/gpu_context.h"
#include "engine/arrange.h"
#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "tests/engine_wait.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

constexpr int W = 640, H = 360;
// Far beyond any frame's time (an ordinary layer takes a few ms here), but
// short of a stall: a software rasteriser that walks a huge footprint takes
// minutes.
constexpr double hangMs = 15000;

struct Shape {
    std::string name;
    Corners corners;
};

Corners corners(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
    return {cv::Point2f(ax, ay), cv::Point2f(bx, by), cv::Point2f(cx, cy), cv::Point2f(dx, dy)};
}

// Corners in the order the operator places them: far left, far right, near right, near left.
std::vector<Shape> namedShapes() {
    return {
        {"three corners in a line", corners(150, 180, 320, 180.5f, 490, 181, 320, 300)},
        {"two corners almost on each other", corners(200, 150, 440, 150, 440.1f, 150.15f, 150, 300)},
        {"far side wider than the near side", corners(0, 170, 640, 170, 350, 300, 290, 300)},
        {"far side much wider, horizon inside", corners(-2000, 100, 2640, 100, 330, 350, 310, 350)},
        {"near side almost a point", corners(50, 50, 590, 50, 320.5f, 325, 320, 325)},
        {"far side almost a point", corners(319.5f, 170, 320.5f, 170, 550, 325, 90, 325)},
        {"concave", corners(150, 150, 490, 150, 320, 200, 150, 325)},
        {"crossed far corners", corners(490, 150, 150, 150, 500, 325, 140, 325)},
        {"crossed side corners", corners(150, 150, 490, 150, 140, 325, 500, 325)},
        {"a corner far outside", corners(150, 150, 490, 150, 500, 325, -45000, 45000)},
        {"a sliver", corners(50, 180, 590, 180, 590, 181, 50, 181)},
        {"upside down", corners(140, 325, 500, 325, 490, 150, 150, 150)},
    };
}

// Each corner in turn dragged over a grid reaching a frame beyond every side,
// across the outline and through the other corners.
std::vector<Shape> draggedShapes() {
    std::vector<Shape> shapes;
    Corners start = defaultCorners(W, H);
    for (int corner = 0; corner < 4; corner++)
        for (int i = 0; i < 7; i++)
            for (int j = 0; j < 7; j++) {
                Corners c = start;
                c[size_t(corner)] = cv::Point2f(-W + 3.0f * W * i / 6, -H + 3.0f * H * j / 6);
                shapes.push_back({"corner " + std::to_string(corner) + " at " + std::to_string(int(c[corner].x)) +
                                      ", " + std::to_string(int(c[corner].y)),
                                  c});
            }
    return shapes;
}

SceneSettings sceneOf(const Corners& c, float bend) {
    SceneSettings scene;
    scene.corners = c;
    scene.colourMeasured = 1;
    scene.graphics[0].bend = bend;
    scene.graphics[0].look.playersInFront = true;
    scene.graphics[0].look.sharpness = 0.5f;
    return scene;
}

cv::Mat aGraphic() {
    cv::Mat picture(256, 512, CV_8UC4, cv::Scalar(40, 60, 220, 255));
    cv::rectangle(picture, cv::Rect(0, 0, 256, 256), cv::Scalar(220, 200, 30, 255), cv::FILLED);
    return picture;
}

} // namespace

TEST(BadCorners, EveryLayerFinishesWhateverTheShape) {
    GpuContext context;
    context.makeCurrent();
    {
        Compositor compositor;
        compositor.uploadGraphic(0, aGraphic());
        cv::Mat pitch(H, W, CV_8UC4, cv::Scalar(64, 115, 76, 255));
        LayerColours colours{true, {0.3f, 0.45f, 0.25f}, {1, 1, 1}};
        std::vector<Shape> shapes = namedShapes();
        for (Shape& shape : draggedShapes())
            shapes.push_back(shape);
        for (float bend : {0.0f, 1.0f})
            for (const Shape& shape : shapes) {
                SceneSettings scene = sceneOf(shape.corners, bend);
                Arrangement arrangement;
                arrangement.placeField(scene, true, 1, TrackResult{}, W, H, 0);
                arrangement.arrange(scene, {GraphicFrame{1, 2.0}}, 1, 1);
                compositor.upload(frameOfPicture(pitch), colours.field, true);
                compositor.drawItems(frameOfPicture(pitch), arrangement.items, colours, 1, 0);
                ASSERT_TRUE(waitForGpu(hangMs)) << shape.name << ", bend " << bend;
            }
    }
    GpuContext::releaseCurrent();
}

TEST(BadCorners, TheEngineGoesOnFromFrameToFrame) {
    Pipeline pipeline;
    DemoSource source(&pipeline.input, W, H);
    GraphicContent content;
    content.picture = aGraphic();
    content.name = "bad shapes";
    pipeline.postContent(0, content);
    test::waitFor(pipeline, [](auto& s) { return s.processedFrames > 2; });

    for (const Shape& shape : namedShapes()) {
        SceneSettings scene = sceneOf(shape.corners, 0);
        EngineStatus status = pipeline.readStatus();
        uint64_t before = status.processedFrames;
        double start = nowMs();
        while (status.processedFrames < before + 3 && nowMs() - start < hangMs) {
            scene.generationSeen = status.generation;
            pipeline.pushSettings(scene);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            status = pipeline.readStatus();
        }
        EXPECT_GE(status.processedFrames, before + 3) << shape.name;
    }
    // "Reset the corners", then "Scan the field from this picture".
    SceneSettings scene = sceneOf(defaultCorners(W, H), 0);
    pipeline.requestRestart(Restart::Rescan);
    EngineStatus status = test::waitFor(
        pipeline, [](auto& s) { return s.generation >= 2; }, hangMs);
    uint64_t before = status.processedFrames;
    status = test::waitFor(
        pipeline,
        [&](auto& s) {
            scene.generationSeen = s.generation;
            pipeline.pushSettings(scene);
            return s.processedFrames >= before + 3;
        },
        hangMs);
    EXPECT_TRUE(status.error.empty()) << status.error;
}
