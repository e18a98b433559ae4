// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Losing the source, or having none yet, with the outputs running: the engine
// goes on sending pictures with the screen graphics over them, and an SRT
// listener takes receivers meanwhile.
#include <gtest/gtest.h>

#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "outputs/stream_output.h"
#include "tests/engine_wait.h"
#include "tests/outputs/helpers.h"

using namespace vdt;

namespace {

struct Luma {
    const uint8_t* rows;
    int stride;
    double over(cv::Rect area) const {
        double total = 0;
        for (int y = area.y; y < area.y + area.height; y++)
            for (int x = area.x; x < area.x + area.width; x++)
                total += rows[y * stride + x];
        return total / area.area();
    }
};

// Where the white screen graphic lies in a picture of that size, and a corner
// of the picture away from it.
cv::Rect graphicIn(int width, int height) {
    return {width / 2 - width / 20, int(height * 0.85) - height / 20, width / 10, height / 10};
}
cv::Rect cornerOf(int width, int height) {
    return {width / 40, height / 40, width / 10, height / 10};
}

class PipelineOutage : public testing::Test {
protected:
    void SetUp() override {
        SceneSettings scene;
        GraphicSettings& screen = scene.graphics[0];
        screen.onScreen = true;
        screen.screenX = 0.5f;
        screen.screenY = 0.85f;
        screen.look.strength = 1;
        screen.look.playersInFront = false;
        pipeline.pushSettings(scene);
        GraphicContent content;
        content.picture = cv::Mat(32, 64, CV_8UC4, cv::Scalar(255, 255, 255, 255));
        pipeline.postContent(0, content);
    }

    // What an ffmpeg receiver takes from the listener: its last picture's
    // luma over the graphic and over a corner.
    void expectReceived(int port, int width, int height, double cornerBelow) {
        test::TempFile file(".yuv");
        test::Process reader(test::ffmpegReader("srt://127.0.0.1:" + std::to_string(port), 5, file.path));
        ASSERT_EQ(reader.wait(30), 0) << "the receiver was refused: " << reader.output();
        auto received = test::readRawFrames(file.path, width, height);
        ASSERT_EQ(received.size(), 5u) << reader.output();
        Luma luma{received.back().data(), width};
        EXPECT_GT(luma.over(graphicIn(width, height)), 200) << "the screen graphic is not on the picture";
        EXPECT_LT(luma.over(cornerOf(width, height)), cornerBelow);
    }

    Pipeline pipeline;
};

} // namespace

TEST_F(PipelineOutage, ALostSourceKeepsTheScreenGraphicsOverTheLastPictureThenBlack) {
    auto watch = std::make_shared<FrameSlot>();
    int port = test::freePort(true);
    StreamOutput output(srtListenerUrl(port, 120), 4, 25);
    pipeline.setOutputs({watch, output.slot});
    auto source = std::make_unique<DemoSource>(&pipeline.input, 640, 360);
    test::waitFor(pipeline, [](auto& s) { return s.processedFrames > 30; }); // past the on-air fade
    source.reset();
    double lost = nowMs();

    // Pictures keep coming at about the input's rate, each with the graphic;
    // from 2 s on the picture under it is black.
    double previous = lost;
    int pictures = 0, black = 0;
    while (nowMs() < lost + 3000) {
        FramePtr picture = watch->take(nowMs() + 1000);
        ASSERT_TRUE(picture) << "the outputs got nothing " << nowMs() - lost << " ms after the source went";
        EXPECT_LT(nowMs() - previous, 250) << "a gap in the pictures";
        previous = nowMs();
        Luma luma{picture->planes[0], picture->strides[0]};
        EXPECT_GT(luma.over(graphicIn(640, 360)), 200) << "the screen graphic went " << nowMs() - lost << " ms in";
        black += luma.over(cornerOf(640, 360)) < 20;
        pictures++;
    }
    EXPECT_GT(pictures, 40);
    EXPECT_GT(black, 10) << "the last picture stayed for good";
    EXPECT_FALSE(pipeline.readStatus().hasVideo);

    expectReceived(port, 640, 360, 20);
}

TEST_F(PipelineOutage, AListenerTakesReceiversBeforeAnyInputCame) {
    int port = test::freePort(true);
    StreamOutput output(srtListenerUrl(port, 120), 4, 25);
    pipeline.setOutputs({output.slot});
    ASSERT_TRUE(test::eventually([&] { return output.statusText() == "Waiting for a receiver to connect"; }, 10))
        << output.statusText();
    expectReceived(port, 1280, 720, 20);
}
