// The engine fed by the real demo while the calibration rectangle is dragged
// into every kind of bad shape: each frame must still finish.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "tests/engine_wait.h"

using namespace vdt;

namespace {

constexpr int W = 1280, H = 720;

struct Shape {
    const char* name;
    Corners corners;
};

// Corners in the order the operator places them: far left, far right, near right, near left.
std::vector<Shape> badShapes() {
    auto c = [](float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
        return Corners{cv::Point2f(ax, ay), cv::Point2f(bx, by), cv::Point2f(cx, cy), cv::Point2f(dx, dy)};
    };
    return {
        {"three corners in a line", c(300, 360, 640, 361, 980, 362, 640, 600)},
        {"two corners almost on each other", c(400, 300, 880, 300, 880.2f, 300.3f, 300, 600)},
        {"far side wider than the near side", c(0, 340, 1280, 340, 700, 600, 580, 600)},
        {"far side much wider, horizon inside", c(-4000, 200, 5280, 200, 660, 700, 620, 700)},
        {"near side almost a point", c(100, 100, 1180, 100, 641, 650, 640, 650)},
        {"far side almost a point", c(639, 340, 641, 340, 1100, 650, 180, 650)},
        {"concave", c(300, 300, 980, 300, 640, 400, 300, 650)},
        {"crossed far corners", c(980, 300, 300, 300, 1000, 650, 280, 650)},
        {"crossed side corners", c(300, 300, 980, 300, 280, 650, 1000, 650)},
        {"a corner dragged across the outline", c(300, 300, 980, 300, 1000, 650, 700, 200)},
        {"a corner far outside", c(300, 300, 980, 300, 1000, 650, -90000, 90000)},
        {"a sliver", c(100, 360, 1180, 360, 1180, 362, 100, 362)},
        {"upside down", c(280, 650, 1000, 650, 980, 300, 300, 300)},
    };
}

GraphicContent aPicture() {
    cv::Mat picture(256, 512, CV_8UC4, cv::Scalar(40, 60, 220, 255));
    cv::rectangle(picture, cv::Rect(0, 0, 256, 256), cv::Scalar(220, 200, 30, 255), cv::FILLED);
    GraphicContent content;
    content.picture = picture;
    content.name = "bad shapes";
    return content;
}

struct Kind {
    const char* name;
    float bend, standAngle, thickness;
};

} // namespace

TEST(BadCorners, EveryFrameFinishesWhateverShapeTheRectangleIsDraggedInto) {
    Pipeline pipeline;
    DemoSource source(&pipeline.input, W, H);
    pipeline.postContent(0, aPicture());
    test::waitFor(pipeline, [](auto& s) { return s.processedFrames > 2; });

    const Kind kinds[] = {{"flat", 0, 0, 0}, {"bent", 1, 0, 0}, {"standing", 0, 90, 0.5f}};
    for (const Kind& kind : kinds)
        for (const Shape& shape : badShapes()) {
            SceneSettings scene;
            scene.corners = shape.corners;
            scene.graphics[0].bend = kind.bend;
            scene.graphics[0].standAngle = kind.standAngle;
            scene.graphics[0].thickness = kind.thickness;
            scene.graphics[0].look.playersInFront = true;
            scene.colourMeasured = 1;
            EngineStatus status = pipeline.readStatus();
            uint64_t before = status.processedFrames;
            double start = nowMs();
            while (nowMs() - start < 20000) {
                status = pipeline.readStatus();
                scene.generationSeen = status.generation;
                pipeline.pushSettings(scene);
                if (status.processedFrames >= before + 4)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            std::printf("%-9s %-40s %6.0f ms\n", kind.name, shape.name, nowMs() - start);
            EXPECT_GE(status.processedFrames, before + 4) << kind.name << ", " << shape.name;
        }
}
