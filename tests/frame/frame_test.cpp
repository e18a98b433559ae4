// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <thread>

#include <gtest/gtest.h>

#include "frame/frame.h"

using namespace vdt;

namespace {

FramePtr numbered(uint64_t number) {
    auto frame = std::make_shared<VideoFrame>();
    frame->number = number;
    return frame;
}

} // namespace

TEST(FrameSlot, NewestFrameWinsAndTheReplacedOneIsCounted) {
    FrameSlot slot;
    slot.put(numbered(1));
    slot.put(numbered(2));
    FramePtr taken = slot.take(nowMs() + 50);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->number, 2u);
    EXPECT_EQ(slot.replacedCount(), 1u);
    EXPECT_FALSE(slot.take(nowMs())) << "the slot is empty once taken";
}

TEST(FrameSlot, TakeWithNothingPutWaitsForItsDeadline) {
    FrameSlot slot;
    for (double wait : {50.0, 100.0}) {
        double start = nowMs();
        EXPECT_FALSE(slot.take(start + wait));
        EXPECT_GE(nowMs() - start, wait);
    }
}

TEST(FrameSlot, PutWakesAWaitingTaker) {
    FrameSlot slot;
    std::thread producer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        slot.put(numbered(7));
    });
    FramePtr taken = slot.take(nowMs() + 10000);
    producer.join();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->number, 7u);
    EXPECT_FALSE(slot.take(nowMs()));
}

TEST(FrameSlot, ClearDropsTheWaitingFrameAndTheCount) {
    FrameSlot slot;
    slot.put(numbered(1));
    slot.put(numbered(2));
    slot.clear();
    EXPECT_FALSE(slot.take(nowMs() + 5));
    EXPECT_EQ(slot.replacedCount(), 0u);
}

TEST(FrameSlot, ReleasesAReplacedFrame) {
    FrameSlot slot;
    auto first = numbered(1);
    std::weak_ptr<const VideoFrame> watch = first;
    slot.put(std::move(first));
    slot.put(numbered(2));
    EXPECT_TRUE(watch.expired());
}

struct LumaCase {
    const char* name;
    PixelFormat format;
    int bytesPerPixel; // of plane 0
    int lumaByte;      // which byte of a pixel pair is luma, -1 for BGRA
};

class LumaOf : public testing::TestWithParam<LumaCase> {};

TEST_P(LumaOf, GivesTheGreyPictureOfEveryFormat) {
    const LumaCase& c = GetParam();
    const int width = 1280, height = 720;
    cv::Mat plane0(height, width * c.bytesPerPixel, CV_8UC1);
    cv::randu(plane0, 0, 256);
    cv::Mat chroma(height, width, CV_8UC1, cv::Scalar(128));
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.format = c.format;
    frame.planes[0] = plane0.data;
    frame.strides[0] = int(plane0.step[0]);
    frame.planes[1] = frame.planes[2] = chroma.data;
    frame.strides[1] = frame.strides[2] = width;

    cv::Mat luma = lumaOf(frame);
    ASSERT_EQ(luma.type(), CV_8UC1);
    ASSERT_EQ(luma.cols, width);
    ASSERT_EQ(luma.rows, height);
    if (c.format == PixelFormat::NV12 || c.format == PixelFormat::I420) {
        EXPECT_EQ(luma.data, plane0.data) << "the luma plane is shared, not copied";
    } else if (c.lumaByte >= 0) {
        for (int x : {0, 1, 2, 641, width - 1})
            EXPECT_EQ(luma.at<uint8_t>(5, x), plane0.at<uint8_t>(5, x * 2 + c.lumaByte));
    } else {
        cv::Vec4b pixel = plane0.reshape(4).at<cv::Vec4b>(9, 33);
        double grey = 0.114 * pixel[0] + 0.587 * pixel[1] + 0.299 * pixel[2];
        EXPECT_NEAR(luma.at<uint8_t>(9, 33), grey, 1.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, LumaOf,
                         testing::Values(LumaCase{"NV12", PixelFormat::NV12, 1, 0},
                                         LumaCase{"I420", PixelFormat::I420, 1, 0},
                                         LumaCase{"YUY2", PixelFormat::YUY2, 2, 0},
                                         LumaCase{"UYVY", PixelFormat::UYVY, 2, 1},
                                         LumaCase{"BGRA", PixelFormat::BGRA, 4, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LumaOfUnknown, IsEmpty) {
    uint8_t pixels[64] = {};
    VideoFrame frame;
    frame.width = frame.height = 4;
    frame.format = PixelFormat(9);
    frame.planes[0] = pixels;
    frame.strides[0] = 16;
    EXPECT_TRUE(lumaOf(frame).empty());
}

TEST(OutputFrame, SizeRoundsDownToEvenAndColourFollowsTheHeight) {
    struct Case {
        int width, height, outWidth, outHeight;
        bool bt709;
    } cases[] = {{1919, 1081, 1918, 1080, true}, {1280, 719, 1280, 718, false}, {1280, 720, 1280, 720, true}};
    for (auto& c : cases) {
        uint8_t* pixels = nullptr;
        auto frame = makeOutputFrame(c.width, c.height, &pixels);
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        EXPECT_EQ(frame->width, c.outWidth);
        EXPECT_EQ(frame->height, c.outHeight);
        EXPECT_EQ(frame->format, PixelFormat::NV12);
        EXPECT_EQ(frame->bt709, c.bt709);
        EXPECT_FALSE(frame->fullRange);
        EXPECT_EQ(frame->planes[0], pixels);
        EXPECT_EQ(frame->planes[1], pixels + c.outWidth * c.outHeight);
        EXPECT_EQ(frame->strides[0], c.outWidth);
        EXPECT_EQ(frame->strides[1], c.outWidth);
    }
}

TEST(FrameOfPicture, KeepsThePicturesPixelsAfterTheCallerLetsGo) {
    cv::Mat bgra(3, 5, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    bgra.at<cv::Vec4b>(2, 4) = {250, 0, 0, 255};
    cv::Mat expected = bgra.clone();
    auto picture = std::make_shared<cv::Mat>(bgra);
    std::weak_ptr<cv::Mat> watch = picture;
    bgra.release();
    FramePtr frame = frameOfPicture(std::move(picture), 1234.5, 7);
    EXPECT_FALSE(watch.expired()) << "the frame holds the picture";
    EXPECT_EQ(frame->width, 5);
    EXPECT_EQ(frame->height, 3);
    EXPECT_EQ(frame->format, PixelFormat::BGRA);
    EXPECT_EQ(frame->time, 1234.5);
    EXPECT_EQ(frame->number, 7u);
    cv::Mat seen(3, 5, CV_8UC4, const_cast<uint8_t*>(frame->planes[0]), size_t(frame->strides[0]));
    EXPECT_EQ(cv::norm(seen, expected, cv::NORM_INF), 0);
    frame.reset();
    EXPECT_TRUE(watch.expired()) << "and lets it go with the last holder";
}
