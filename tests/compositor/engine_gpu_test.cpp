// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The engine thread's GPU steps, on the real engine fed by the demo pitch.
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "compositor/gpu_context.h"
#include "engine/measure.h"
#include "engine/pipeline.h"
#include "graphics/load.h"
#include "inputs/demo.h"
#include "models/model.h"
#include "tests/compositor/reference.h"
#include "tests/engine_wait.h"

namespace vdt {
namespace {

// Runs the real engine on demo video and checks what its GPU steps deliver: the NV12 output, the
// preview texture, the drawn graphics with their shadows, and the error given without OpenGL 4.5.
// A test builds a Pipeline, usually feeds it from a DemoSource, and polls the published
// EngineStatus until a condition holds. The wrapper here sets a limit of 30000 ms and asks for
// engine errors to fail the test. Where pixels are compared, the source is destroyed first and the
// engine left to run dry, so that input, output and preview all belong to one frame.
EngineStatus waitFor(Pipeline& pipeline, const std::function<bool(const EngineStatus&)>& done) {
    return test::waitFor(pipeline, done, 30000, test::OnEngineError::Fail);
}

// Waits until the engine has processed everything its stopped input gave it.
EngineStatus waitUntilIdle(Pipeline& pipeline) {
    // The caller must have destroyed its source first: idleness is judged only by the frame count
    // standing still between two readings 150 ms apart.
    uint64_t seen = pipeline.readStatus().processedFrames;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EngineStatus status = pipeline.readStatus();
        if (status.processedFrames == seen)
            return status;
        seen = status.processedFrames;
    }
}

TEST(EngineGpu, OutputsGetTheNv12PictureAndThePreviewShowsIt) {
    Pipeline pipeline;
    auto slot = std::make_shared<FrameSlot>();
    pipeline.setOutputs({slot});
    // The odd size separates the two results: the output is expected at 320 x 180, since NV12
    // holds one chroma sample for each 2 x 2 pixels, while the preview keeps all 321 x 181.
    auto source = std::make_unique<DemoSource>(&pipeline.input, 321, 181);
    FramePtr first = slot->take(nowMs() + 30000);
    while (first && first->number == 0) // the engine's black, sent until the input comes
        first = slot->take(nowMs() + 30000);
    // A take that runs out of time also ends the loop above, so a null frame has to be caught here
    // before it is read.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, 320);
    EXPECT_EQ(first->height, 180);
    EXPECT_EQ(first->format, PixelFormat::NV12);
    // At this height the reference arithmetic also uses the older luma weights; it changes to
    // BT.709 from 720 rows up.
    EXPECT_FALSE(first->bt709);

    waitFor(pipeline, [](auto& s) { return s.processedFrames >= 5; });
    // With the source still running, the newest input could be ahead of the newest read-back, and
    // the frames compared below would differ.
    source.reset();
    EngineStatus status = waitUntilIdle(pipeline);
    FramePtr input = pipeline.latest();
    FramePtr nv12 = slot->take(nowMs() + 1000);
    ASSERT_TRUE(input);
    ASSERT_TRUE(nv12);
    ASSERT_EQ(nv12->number, input->number) << "the newest read-back is of the newest frame";
    EXPECT_EQ(nv12->time, input->time);
    reference::Picture picture = reference::pictureOf(*input);
    int worst = 0;
    for (int y = 0; y < nv12->height; ++y)
        for (int x = 0; x < nv12->width; ++x) {
            // Output pixel (x, y) is held against input pixel (x, y) without scaling; the input's
            // last column and row have no counterpart.
            double expected = reference::lumaCode(picture, x, y);
            // Adding 0.5 before the cut to int rounds the deviation to whole codes: 1.3 counts as
            // 1 and 1.6 as 2, so the limit below allows anything under 1.5.
            worst = std::max(worst, int(std::abs(nv12->planes[0][y * nv12->strides[0] + x] - expected) + 0.5));
        }
    EXPECT_LE(worst, 1);

    // The preview texture is read directly by another context of the share group.
    EXPECT_EQ(status.previewGeneration, 1u);
    // Both bounds are asserted, not just expected, because the index selects a handle further
    // down.
    ASSERT_GE(status.previewIndex, 0);
    ASSERT_LT(status.previewIndex, 3);
    for (SharedTexture handle : status.previewHandles)
        EXPECT_NE(handle.name, 0u);
    GpuContext window;
    window.makeCurrent();
    SharedTexture shown = status.previewHandles[size_t(status.previewIndex)];
    std::vector<uint8_t> rgba = readTexels(shown, 321, 181, TexelLayout::RGBA);
    int differences = 0;
    for (int y = 0; y < 181; ++y)
        for (int x = 0; x < 321; ++x) {
            const uint8_t* bgra = input->planes[0] + ptrdiff_t(y) * input->strides[0] + 4 * x;
            const uint8_t* got = &rgba[(size_t(y) * 321 + x) * 4];
            // The frame is stored as blue, green, red while the read-back starts with red, so
            // channels 0 and 2 are crossed. Alpha is not compared, and a pixel counts once however
            // many channels differ.
            differences += got[0] != bgra[2] || got[1] != bgra[1] || got[2] != bgra[0];
        }
    EXPECT_EQ(differences, 0);
    pipeline.previewShown(status.previewIndex);
    GpuContext::releaseCurrent();
}

TEST(EngineGpu, PreviewsAreMadeAnewForANewPictureSize) {
    Pipeline pipeline;
    auto source = std::make_unique<DemoSource>(&pipeline.input, 64, 36);
    EngineStatus before = waitFor(pipeline, [](auto& s) { return s.processedFrames >= 4; });
    EXPECT_EQ(before.previewGeneration, 1u);
    EXPECT_EQ(before.generation, 1u);
    // The old source has to go first: a plain assignment would build the new one before destroying
    // the old, and both would feed the same input for a moment.
    source.reset();
    source = std::make_unique<DemoSource>(&pipeline.input, 96, 54);
    // The frame count has already passed 4, so only the new width shows that a frame of the second
    // source was processed.
    EngineStatus after = waitFor(pipeline, [](auto& s) { return s.frameWidth == 96; });
    EXPECT_EQ(after.previewGeneration, 2u);
    EXPECT_EQ(after.generation, 2u) << "the compositor's frame size restarts tracking";
}

TEST(EngineGpu, AModelAndAThickPictureStandWithShadowsTheCacheKeeps) {
    Pipeline pipeline;
    auto source = std::make_unique<DemoSource>(&pipeline.input, 640, 360);
    // A loaded machine may take its time: each wait names its step and allows a minute.
    auto waitLong = [&](const char* step, const std::function<bool(const EngineStatus&)>& done) {
        SCOPED_TRACE(step);
        return test::waitFor(pipeline, done, 60000, test::OnEngineError::Fail);
    };
    EngineStatus status = waitLong("tracking", [](auto& s) { return s.tracking.tracked && s.processedFrames > 5; });
    SceneSettings scene;
    followNewScan(scene, status); // the default corners over the first picture
    // The default graphic is the template for both solids; the model below is copied from it and
    // then changed.
    GraphicSettings picture = scene.graphics[0];
    picture.standAngle = 90;
    picture.thickness = 0.3f;
    picture.width = 4;
    GraphicSettings model = picture;
    model.id = 1;
    // Neither raised nor thick, this graphic can only be counted as standing because its content
    // holds a model.
    model.standAngle = 0;
    model.thickness = 0;
    model.width = 2;
    model.x += 5;
    scene.graphics = {picture, model};
    pipeline.pushSettings(scene);
    GraphicContent logo = samplePicture();
    pipeline.postContent(0, logo);
    GraphicContent solid;
    solid.picture = cv::Mat(8, 8, CV_8UC4, cv::Scalar(200, 200, 200, 255));
    solid.model = std::make_shared<const Model>(
        readModelFile("/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb"));
    pipeline.postContent(1, solid);

    // The counts are flat items, shadows, standing items and screen items, in that order. More
    // than 10 cache hits mean that shadows were reused before the draws are counted.
    status = waitLong("standing", [](auto& s) { return s.drawItems[2] == 2 && s.shadowCacheHits > 10; });
    EXPECT_EQ(status.drawItems[1], 2) << "a shadow for each";
    EXPECT_EQ(status.drawItems[0], 0) << "nothing falls back to lying flat";
    EXPECT_GE(status.shadowDraws, 2u);
    // The camera pans while the graphics stay: their shadows are kept, and
    // drawn anew only when the picture's own solid arrives.
    EXPECT_LE(status.shadowDraws, 3u);
    EXPECT_TRUE(status.error.empty()) << status.error;

    // Removing them lets the renderer go; the engine goes on.
    pipeline.postContent(0, GraphicContent{});
    pipeline.postContent(1, GraphicContent{});
    scene.graphics.clear();
    pipeline.pushSettings(scene);
    // Read after the push, so the wait covers at least three further frames: from 100 it lasts
    // until 103.
    uint64_t frames = pipeline.readStatus().processedFrames;
    status = waitLong("removed", [&](auto& s) { return s.processedFrames > frames + 2; });
    EXPECT_EQ(status.drawItems[2], 0);
    EXPECT_TRUE(status.error.empty()) << status.error;
}

TEST(EngineGpu, WithoutOpenGl45TheEngineSaysSo) {
    shutdownGpu(); // the display is opened anew with the version Mesa is told to offer
    setenv("MESA_GL_VERSION_OVERRIDE", "4.3", 1);
    {
        // The inner scope destroys the pipeline before the override is lifted and the display
        // closed. No source is needed, as the error comes from the engine's own start.
        Pipeline pipeline;
        EngineStatus status = waitFor(pipeline, [](auto& s) { return !s.error.empty(); });
        EXPECT_EQ(status.error, "No graphics card with OpenGL 4.5 was found.");
        EXPECT_FALSE(status.hasVideo);
    }
    unsetenv("MESA_GL_VERSION_OVERRIDE");
    // Closes the display opened under the override, so that a later test in this process gets the
    // driver's real version.
    shutdownGpu();
}

} // namespace
} // namespace vdt
