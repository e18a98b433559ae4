// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI input and its chooser, through the stand-in runtime built for the
// tests (tests/ndi_runtime), loaded the way the real one is. ctest runs every
// test in a process of its own, so each test starts with no runtime loaded.
#include <gtest/gtest.h>

#include "inputs/ndi_chooser.h"
#include "inputs/ndi_source.h"
#include "ndi/ndi.h"
#include "tests/ndi_runtime/ndi_support.h"

using namespace vdt;
using namespace vdt::test;

namespace {

// Sends made-up pictures through a RawSender and checks what NdiSource puts into a FrameSlot, then
// checks NdiChooser against a list that the test controls. pictureOf fills the caller's byte
// buffer and returns a frame that points into it, so the buffer has to outlive every send.
// sendUntilReceived repeats a send until the slot yields a frame; tests that need one certain
// picture loop around it, since older frames may come first. In the source tests the NdiWorld is
// made first and the slot before its source, so the source goes before the slot it fills.
ndi::VideoFrameV2 pictureOf(std::vector<uint8_t>& bytes, int32_t fourcc, int width, int height, int stride) {
    // UYVY stores two pixels in four bytes, so 2 per pixel. For a format that is neither this nor
    // 32 bits wide, the caller must give a stride, which replaces this figure.
    int perPixel = fourcc == ndi::fourccUyvy ? 2 : 4;
    // A stride of 0 stands for rows without padding: 1280 UYVY pixels give 2560 bytes. The frame
    // itself keeps the 0, so the receiving side has to work out the same number.
    int rowBytes = stride != 0 ? stride : perPixel * width;
    bytes.resize(size_t(rowBytes) * size_t(height));
    // The row number is added because i * 7 alone repeats where 7 times the row size is a multiple
    // of 256. With rows of 2560 bytes (7 * 2560 = 70 * 256) all rows would be alike, and a
    // mixed-up row would go unnoticed.
    for (size_t i = 0; i < bytes.size(); i++)
        bytes[i] = uint8_t(i * 7 + i / size_t(rowBytes));
    ndi::VideoFrameV2 video;
    video.width = width;
    video.height = height;
    video.fourcc = fourcc;
    video.frameRateNumerator = 30;
    video.frameRateDenominator = 1;
    video.data = bytes.data();
    video.lineStride = stride;
    return video;
}

// Sends the picture until the slot has a frame from the source.
FramePtr sendUntilReceived(RawSender& sender, const ndi::VideoFrameV2& video, FrameSlot& slot, double seconds = 10) {
    // Null unless the last take brought a frame, so callers check this instead of the result of
    // waitFor.
    FramePtr got;
    waitFor(
        [&] {
            sender.send(video);
            // Waiting up to 30 ms for each frame also paces the sends.
            got = slot.take(nowMs() + 30);
            return got != nullptr;
        },
        seconds);
    return got;
}

} // namespace

// One source takes four pictures in turn, so it must follow changes of size, format and stride
// while running. The first has 33 * 4 = 132 bytes of pixels in a stride of 145, and the padding is
// expected to stay in the frame. Strides of 0 must come out as 20 * 4 = 80 and 1280 * 2 = 2560.
// Only the 1280 x 720 picture is expected to be marked BT.709.
TEST(NdiSourceTest, ReceivesUyvyAndBgraWithTheirOwnStrides) {
    NdiWorld world;
    RawSender sender("Formats");
    ASSERT_TRUE(sender.ok());
    struct Case {
        int32_t fourcc;
        int width, height, stride;
        PixelFormat format;
        int expectedStride;
        bool bt709;
    } cases[] = {
        {ndi::fourccBgra, 33, 17, 33 * 4 + 13, PixelFormat::BGRA, 33 * 4 + 13, false},
        {ndi::fourccBgrx, 20, 10, 0, PixelFormat::BGRA, 80, false},
        {ndi::fourccUyvy, 34, 9, 34 * 2 + 7, PixelFormat::UYVY, 34 * 2 + 7, false},
        {ndi::fourccUyvy, 1280, 720, 0, PixelFormat::UYVY, 2560, true},
    };
    FrameSlot slot;
    NdiSource source(ndiNetworkName("Formats"), &slot);
    uint64_t lastNumber = 0;
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        ndi::VideoFrameV2 video = pictureOf(bytes, c.fourcc, c.width, c.height, c.stride);
        FramePtr frame;
        // Frames of the case before may still be on their way.
        waitFor([&] {
            frame = sendUntilReceived(sender, video, slot);
            // No frame ends the wait too: the inner call has then tried for ten seconds already,
            // and the ASSERT below reports it.
            return !frame ||
                   (frame->width == c.width && frame->height == c.height && frame->strides[0] == c.expectedStride);
        });
        ASSERT_TRUE(frame) << c.width << " x " << c.height;
        EXPECT_EQ(frame->format, c.format);
        EXPECT_EQ(frame->strides[0], c.expectedStride);
        EXPECT_EQ(frame->bt709, c.bt709);
        EXPECT_FALSE(frame->fullRange);
        EXPECT_GT(frame->number, lastNumber);
        lastNumber = frame->number;
        size_t rowBytes = size_t(c.expectedStride);
        // Whole strides are compared, padding included, in the first, middle and last row: 0, 8
        // and 16 for the height of 17.
        for (int y : {0, c.height / 2, c.height - 1})
            EXPECT_EQ(
                std::memcmp(frame->planes[0] + rowBytes * size_t(y), bytes.data() + rowBytes * size_t(y), rowBytes), 0)
                << "row " << y;
        EXPECT_EQ(source.statusText(), "");
        EXPECT_GE(source.transitMs(), 0) << "the sender's timestamp came with the frame";
    }
}

TEST(NdiSourceTest, SaysSoForAPictureFormatItCannotTake) {
    NdiWorld world;
    RawSender sender("Odd format");
    FrameSlot slot;
    // Held by pointer so that the test can end the source before it counts what is still alive.
    auto source = std::make_unique<NdiSource>(ndiNetworkName("Odd format"), &slot);
    std::vector<uint8_t> bytes;
    ndi::VideoFrameV2 video = pictureOf(bytes, ndi::fourcc('P', '2', '1', '6'), 16, 8, 64);
    EXPECT_TRUE(waitFor([&] {
        sender.send(video);
        return source->statusText() == ndiUnsupportedMessage;
    }));
    // The deadline is already reached, so this looks into the slot without waiting.
    EXPECT_FALSE(slot.take(nowMs()));
    source.reset(); // no capture in flight any more
    EXPECT_EQ(ndiLiveCount("vdt_test_ndi_live_frames"), 0) << "the refused frames went back to the runtime";
    EXPECT_EQ(ndiLiveCount("vdt_test_ndi_live_receivers"), 0);
}

TEST(NdiSourceTest, FieldsAsTheFrameFormatTypeSaysAndNoLoneField) {
    NdiWorld world;
    RawSender sender("Fields");
    FrameSlot slot;
    NdiSource source(ndiNetworkName("Fields"), &slot);
    struct Case {
        int32_t frameFormat;
        int width; // tells the cases' frames apart
        FieldOrder fields;
    } cases[] = {
        {ndi::frameFormatInterleaved, 16, FieldOrder::TopFirst},
        {ndi::frameFormatProgressive, 18, FieldOrder::Progressive},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes;
        ndi::VideoFrameV2 video = pictureOf(bytes, ndi::fourccUyvy, c.width, 8, 0);
        video.frameFormat = c.frameFormat;
        FramePtr frame;
        waitFor([&] {
            frame = sendUntilReceived(sender, video, slot);
            return !frame || frame->width == c.width;
        });
        ASSERT_TRUE(frame) << c.frameFormat;
        EXPECT_EQ(frame->fields, c.fields) << c.frameFormat;
    }
    // A lone field is half a picture. Its UYVY pixels are a format the source takes, so the
    // refusal can come only from the frame format type.
    for (int32_t lone : {ndi::frameFormatField0, ndi::frameFormatField1}) {
        std::vector<uint8_t> bytes;
        ndi::VideoFrameV2 video = pictureOf(bytes, ndi::fourccUyvy, 16, 4, 0);
        video.frameFormat = lone;
        EXPECT_TRUE(waitFor([&] {
            sender.send(video);
            return source.statusText() == ndiUnsupportedMessage;
        })) << lone;
        slot.clear();
    }
}

TEST(NdiSourceTest, WaitsForASourceThatIsNotThere) {
    NdiWorld world;
    FrameSlot slot;
    NdiSource source("NOBODY (here)", &slot);
    EXPECT_TRUE(waitFor([&] { return source.statusText() == ndiWaitingMessage("NOBODY (here)"); }));
}

// The received frame points into memory that belongs to the runtime, which can be given back only
// through the receiver it came from. So one held FramePtr must keep both alive, and letting go of
// it must release both.
TEST(NdiSourceTest, AFrameKeepsItsReceiverAliveAfterTheSourceHasGone) {
    NdiWorld world;
    RawSender sender("Holder");
    std::vector<uint8_t> bytes;
    ndi::VideoFrameV2 video = pictureOf(bytes, ndi::fourccBgra, 8, 4, 0);
    FrameSlot slot;
    auto source = std::make_unique<NdiSource>(ndiNetworkName("Holder"), &slot);
    FramePtr frame = sendUntilReceived(sender, video, slot);
    ASSERT_TRUE(frame);
    source.reset();
    slot.clear(); // a later frame may have followed the one taken
    EXPECT_EQ(ndiLiveCount("vdt_test_ndi_live_receivers"), 1);
    EXPECT_EQ(ndiLiveCount("vdt_test_ndi_live_frames"), 1);
    EXPECT_EQ(std::memcmp(frame->planes[0], bytes.data(), bytes.size()), 0);
    frame.reset();
    EXPECT_EQ(ndiLiveCount("vdt_test_ndi_live_frames"), 0);
    EXPECT_EQ(ndiLiveCount("vdt_test_ndi_live_receivers"), 0);
}

TEST(NdiSourceTest, ASourceThatStopsAndComesBackIsShownAgain) {
    NdiWorld world;
    std::vector<uint8_t> bytes;
    ndi::VideoFrameV2 video = pictureOf(bytes, ndi::fourccBgra, 8, 4, 0);
    FrameSlot slot;
    NdiSource source(ndiNetworkName("Comeback"), &slot);
    uint64_t before = 0;
    {
        // The inner scope ends this sender while the source lives on, which is what brings up the
        // stopped message.
        RawSender sender("Comeback");
        FramePtr frame = sendUntilReceived(sender, video, slot);
        ASSERT_TRUE(frame);
        before = frame->number;
    }
    EXPECT_TRUE(waitFor([&] { return source.statusText() == ndiStoppedMessage(ndiNetworkName("Comeback")); }));
    // Long enough that the source is looked up again and found missing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Drops what the first sender left, so the next frame can come only from the second.
    slot.clear();
    RawSender again("Comeback");
    ASSERT_TRUE(again.ok());
    // More time than usual, as the source has to find the name again before it can receive.
    FramePtr frame = sendUntilReceived(again, video, slot, 15);
    ASSERT_TRUE(frame) << source.statusText();
    EXPECT_GT(frame->number, before);
    EXPECT_TRUE(waitFor([&] { return source.statusText().empty(); }));
}

TEST(NdiSourceTest, ReceivesFromAnotherProcess) {
    NdiWorld world;
    // The child gets the same runtime and the same shared folder through its environment. The
    // single quotes keep a path with spaces in one piece.
    FILE* sender = popen(("VDT_TEST_NDI_DIR='" + world.folder + "' NDI_RUNTIME_DIR_V6='" + ndiRuntimeFolder("ok") +
                          "' '" + ndiRuntimeFolder("bare") + "/ndi_probe' send Elsewhere 75")
                             .c_str(),
                         "r");
    ASSERT_TRUE(sender);
    FrameSlot slot;
    NdiSource source(ndiNetworkName("Elsewhere"), &slot);
    std::vector<FramePtr> frames;
    waitFor([&] {
        // All frames taken are kept, so the source must go on delivering while the test holds up
        // to 20 of them.
        if (FramePtr frame = slot.take(nowMs() + 50))
            frames.push_back(frame);
        return frames.size() >= 20;
    });
    // Waits for the child to end, and stands before the ASSERT so that the process is reaped even
    // when too few frames came.
    pclose(sender);
    ASSERT_GE(frames.size(), 20u) << source.statusText();
    const VideoFrame& last = *frames.back();
    EXPECT_EQ(last.width, 64);
    EXPECT_EQ(last.format, PixelFormat::BGRA);
    // The last byte of a 64 x 36 picture at 4 bytes a pixel: 64 * 4 * 36 - 1 = 9215.
    EXPECT_EQ(last.planes[0][0], last.planes[0][64 * 4 * 36 - 1]) << "one whole frame, filled with its number";
    EXPECT_NE(frames.front()->planes[0][0], last.planes[0][0]);
}

TEST(NdiChooserTest, OffersTheListedNamesButNotThisComputersOwnOutput) {
    std::vector<std::pair<std::string, std::string>> listed = {{"HOST (Verdanta)", "a"}, {"STUDIO (Cam 1)", "b"}};
    int lists = 0;
    NdiChooser chooser([&] {
        lists++;
        return listed;
    });
    EXPECT_EQ(chooser.closedText(), ndiLookingText);
    // The chooser is told the time in milliseconds, so the test can move the clock without
    // sleeping.
    chooser.refreshIfDue(1000);
    // The listing runs on another thread; take has to be called until its result has been brought
    // over.
    ASSERT_TRUE(waitFor([&] {
        chooser.take();
        return !chooser.listing();
    }));
    EXPECT_EQ(chooser.names(), (std::vector<std::string>{"HOST (Verdanta)", "STUDIO (Cam 1)"}));
    EXPECT_EQ(chooser.closedText(), ndiChooseText);
    EXPECT_FALSE(chooser.canConnect());

    chooser.hideOwnOutput("HOST (Verdanta)");
    EXPECT_EQ(chooser.names(), (std::vector<std::string>{"STUDIO (Cam 1)"}));
    // The number after ## is the place among the names shown, 0 here, although this source stood
    // second in the listing.
    EXPECT_EQ(chooser.entries(), (std::vector<std::string>{"STUDIO (Cam 1)##0"}));
    chooser.choose(0);
    EXPECT_EQ(chooser.closedText(), "STUDIO (Cam 1)");
    ASSERT_TRUE(chooser.canConnect());
    EXPECT_EQ(chooser.connectChoice(), (InputChoice{InputKind::Ndi, "STUDIO (Cam 1)", "STUDIO (Cam 1)", 0}));

    listed.clear(); // before the next listing starts, which reads it on its own thread
    // The first listing began at 1000, so 2500 is 1.5 s later and too early, while 3100 is 2.1 s
    // later and due.
    chooser.refreshIfDue(2500);
    EXPECT_FALSE(chooser.listing()) << "not before 2 s have passed";
    chooser.refreshIfDue(3100);
    EXPECT_TRUE(chooser.listing());
    ASSERT_TRUE(waitFor([&] {
        chooser.take();
        return !chooser.listing();
    }));
    EXPECT_EQ(lists, 2);
    EXPECT_EQ(chooser.closedText(), ndiLookingText) << "the chosen source has gone from the list";
    EXPECT_FALSE(chooser.canConnect());
}
