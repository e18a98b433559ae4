// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI output through the stand-in runtime (tests/ndi_runtime), with
// receivers straight on the runtime as other programs would be.
#include <gtest/gtest.h>

#include "outputs/ndi_output.h"
#include "outputs/output_panel.h"
#include "tests/ndi_runtime/ndi_support.h"
#include "tests/outputs/helpers.h"

using namespace vdt;
using namespace vdt::test;

namespace {

bool statusBecomes(Output& output, const std::string& text) {
    return waitFor([&] { return output.statusText() == text; });
}

} // namespace

TEST(NdiOutputTest, SendsTheEnginesPictureAndFollowsItsReceivers) {
    NdiWorld world;
    NdiOutput output("Program", 29.97);
    EXPECT_EQ(output.frameRate.num, 30000);
    EXPECT_EQ(output.frameRate.den, 1001);
    ASSERT_TRUE(statusBecomes(output, ndiWaitingForVideo));
    Feeder feeder(output.slot, 320, 180);
    ASSERT_TRUE(statusBecomes(output, ndiNoReceivers));
    EXPECT_FALSE(output.isSending());

    auto first = std::make_unique<RawReceiver>(ndiNetworkName("Program"));
    ndi::VideoFrameV2 header;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(first->capture(header, bytes));
    EXPECT_EQ(header.width, 320);
    EXPECT_EQ(header.height, 180);
    EXPECT_EQ(header.fourcc, ndi::fourccUyvy) << "the runtime hands opaque pictures on as UYVY";
    EXPECT_EQ(header.frameRateNumerator, 30000);
    EXPECT_EQ(header.frameRateDenominator, 1001);
    EXPECT_FLOAT_EQ(header.pictureAspectRatio, 320.0f / 180.0f);
    std::shared_ptr<VideoFrame> still = stillFrame(320, 180);
    const uint8_t* luma = still->planes[0];
    const uint8_t* chroma = luma + size_t(still->strides[0]) * 180;
    for (int y : {0, 91, 179})
        for (int x : {0, 160, 318}) {
            const uint8_t* pair = bytes.data() + size_t(header.lineStride) * size_t(y) + size_t(x) * 2;
            EXPECT_EQ(pair[1], luma[size_t(still->strides[0]) * size_t(y) + size_t(x)]) << x << ", " << y;
            EXPECT_EQ(pair[0], chroma[size_t(still->strides[0]) * size_t(y / 2) + size_t(x)]) << x << ", " << y;
        }
    ASSERT_TRUE(statusBecomes(output, ndiSendingConnected));
    EXPECT_TRUE(output.isSending());
    EXPECT_GT(output.sentCount.load(), 0);

    {
        RawReceiver second(ndiNetworkName("Program")), third(ndiNetworkName("Program"));
        ASSERT_TRUE(second.capture(header, bytes) && third.capture(header, bytes));
        EXPECT_EQ(output.statusText(), ndiSendingConnected) << "any number of receivers";
        EXPECT_TRUE(output.isSending());
    }
    first.reset();
    EXPECT_TRUE(statusBecomes(output, ndiNoReceivers)) << "all receivers left";
    EXPECT_FALSE(output.isSending());
}

TEST(NdiOutputTest, ANameAlreadyInUseOnThisComputerIsRefused) {
    NdiWorld world;
    NdiOutput first("Twice", 25);
    ASSERT_TRUE(statusBecomes(first, ndiWaitingForVideo));
    NdiOutput second("Twice", 25);
    EXPECT_TRUE(statusBecomes(second, ndiNameInUseMessage));
}

TEST(NdiOutputTest, AnOlderRuntimeWithoutAConnectionCountJustSends) {
    if (loadNdi().loaded)
        GTEST_SKIP() << "a runtime was loaded earlier in this process";
    NdiWorld world("older");
    NdiOutput output("Older", 25);
    Feeder feeder(output.slot, 64, 36);
    EXPECT_TRUE(statusBecomes(output, ndiSendingUnknown));
    EXPECT_FALSE(output.isSending());
}

TEST(NdiOutputTest, TheRuntimesFrameDescribesTheWholeNv12Picture) {
    std::shared_ptr<VideoFrame> frame = stillFrame(1920, 1080);
    ndi::VideoFrameV2 video = ndiVideoOf(*frame, nearestFrameRate(50));
    EXPECT_EQ(video.fourcc, ndi::fourccNv12);
    EXPECT_EQ(video.data, frame->planes[0]);
    EXPECT_EQ(video.lineStride, frame->strides[0]);
    EXPECT_EQ(frame->planes[1], frame->planes[0] + size_t(frame->strides[0]) * 1080) << "chroma right after luma";
    EXPECT_EQ(video.frameRateNumerator, 50);
    EXPECT_EQ(video.frameRateDenominator, 1);
    EXPECT_EQ(video.frameFormat, ndi::frameFormatProgressive);
    EXPECT_EQ(video.timecode, INT64_MAX) << "the runtime makes the timecode";
    EXPECT_EQ(video.timestamp, 0);
    EXPECT_EQ(video.metadata, nullptr);
}

TEST(NdiOutputTest, WovenFramesGoAsInterleavedFrames) {
    struct Case {
        FieldOrder fields;
        int32_t frameFormat;
    } cases[] = {
        {FieldOrder::Progressive, ndi::frameFormatProgressive},
        {FieldOrder::TopFirst, ndi::frameFormatInterleaved},
        {FieldOrder::BottomFirst, ndi::frameFormatInterleaved},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ndiVideoOf(*wovenFrame(64, 36, c.fields), nearestFrameRate(25)).frameFormat, c.frameFormat)
            << int(c.fields);

    // As a receiver on the network gets it.
    NdiWorld world;
    NdiOutput output("Fields", 25);
    Feeder feeder(output.slot, 320, 180);
    feeder.weave(FieldOrder::TopFirst);
    RawReceiver receiver(ndiNetworkName("Fields"));
    ndi::VideoFrameV2 header;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(waitFor(
        [&] { return receiver.capture(header, bytes, 1) && header.frameFormat == ndi::frameFormatInterleaved; }));
    EXPECT_EQ(header.height, 180) << "both fields in one frame";
}

TEST(NdiOutputTest, ThePanelStartsItUnderTheNameFieldsText) {
    NdiWorld world;
    OutputSettings settings;
    EXPECT_EQ(settings.ndiName, "Verdanta");
    EXPECT_TRUE(ndiStartAllowed(settings));
    settings.ndiName = "Field 2";
    std::unique_ptr<NdiOutput> output = startNdiOutput(settings, 3);
    EXPECT_EQ(output->name, "Field 2");
    EXPECT_EQ(output->frameRate.num, 25) << "a measured rate of 5 or less starts at 25";
    NdiAvailability availability;
    EXPECT_TRUE(availability.available(0));
}
