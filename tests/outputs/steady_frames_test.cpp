// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The outputs' own frame rate: repeats while the input stalls, black after
// 2 s, and a real receiver counting pictures across an input loss.
#include <cmath>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "outputs/rtsp_server.h"
#include "outputs/steady_frames.h"
#include "tests/outputs/helpers.h"
#include "tests/outputs/rtsp_client.h"

namespace vdt {
namespace {

using test::eventually;

double meanLuma(const uint8_t* luma, size_t size) {
    double sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += luma[i];
    return sum / double(size);
}

TEST(SteadyFrames, KeepTheRateAcrossAStallAndGoBlackAfterTwoSeconds) {
    FrameSlot slot;
    SteadyFrames steady(25);
    EXPECT_FALSE(steady.take(slot, nowMs() + 100).frame) << "nothing is due before the first frame";
    // Woven: the repeats and the black keep the field order, so the encoder stays in its mode.
    auto still = test::wovenFrame(320, 180, FieldOrder::TopFirst);
    slot.put(still);
    SteadyFrames::Next first = steady.take(slot, nowMs() + 100);
    ASSERT_EQ(first.frame, still);
    EXPECT_FALSE(first.repeated);

    // Nothing new for 3 s: the last picture goes on at the rate, black from 2 s on.
    double start = nowMs();
    int repeats = 0, black = 0;
    std::vector<InputState> states;
    while (nowMs() - start < 3000) {
        SteadyFrames::Next next = steady.take(slot, nowMs() + 100);
        if (states.empty() || states.back() != steady.input(nowMs()))
            states.push_back(steady.input(nowMs()));
        if (!next.frame)
            continue;
        EXPECT_TRUE(next.repeated);
        EXPECT_NEAR(next.frame->time, nowMs(), 20); // stamped when it goes, for steady timestamps
        ASSERT_EQ(next.frame->width, 320);
        EXPECT_EQ(next.frame->fields, FieldOrder::TopFirst);
        bool isBlack = meanLuma(next.frame->planes[0], 320 * 180) == 16;
        double since = next.frame->time - start;
        if (std::abs(since - SteadyFrames::blackAfterMs) > 60) {
            EXPECT_EQ(isBlack, since > SteadyFrames::blackAfterMs) << since;
        }
        if (isBlack) {
            EXPECT_EQ(next.frame->planes[0][320 * 180 + 7], 128); // neutral chroma
        }
        repeats += 1;
        black += isBlack ? 1 : 0;
    }
    EXPECT_NEAR(repeats, 75, 4);
    EXPECT_NEAR(black, 25, 4);
    EXPECT_EQ(states, (std::vector<InputState>{InputState::Live, InputState::Stalled, InputState::Lost}));

    // The input comes back: its frame goes on at once.
    auto back = test::stillFrame(320, 180);
    slot.put(back);
    SteadyFrames::Next next = steady.take(slot, nowMs() + 100);
    EXPECT_EQ(next.frame, back);
    EXPECT_FALSE(next.repeated);
    EXPECT_EQ(steady.input(nowMs()), InputState::Live);
}

// While its input is lost the engine goes on sending pictures (with the
// screen graphics over them) numbered as the last input frame: they say "no
// input" but are never replaced by black, also where one is repeated.
TEST(SteadyFrames, TheEnginesPicturesOfAnOutageCountAsNoInputButStayOnAir) {
    FrameSlot slot;
    SteadyFrames steady(25);
    auto outage = test::stillFrame(320, 180);
    outage->number = 7;
    std::vector<InputState> states;
    int black = 0, pictures = 0;
    double next = nowMs();
    for (double end = nowMs() + 3000; nowMs() < end;) {
        if (nowMs() >= next) {
            slot.put(outage); // 12 a second, so that the output repeats some
            next += 1000 / 12.0;
        }
        SteadyFrames::Next taken = steady.take(slot, std::min(next, nowMs() + 100));
        if (states.empty() || states.back() != steady.input(nowMs()))
            states.push_back(steady.input(nowMs()));
        if (!taken.frame)
            continue;
        pictures++;
        black += meanLuma(taken.frame->planes[0], 320 * 180) == 16;
    }
    EXPECT_EQ(states, (std::vector<InputState>{InputState::Live, InputState::Stalled, InputState::Lost}));
    EXPECT_NEAR(pictures, 75, 6);
    EXPECT_EQ(black, 0) << "an outage picture was blacked out";
}

TEST(SteadyFrames, ASlowInputIsFilledUpAndAFastOneIsNotHeldBack) {
    struct Case {
        double inputRate;
        double expected; // pictures a second
    } cases[] = {{12, 25}, {20, 25}, {25, 25}, {40, 40}};
    for (const Case& c : cases) {
        FrameSlot slot;
        SteadyFrames steady(25);
        std::atomic<bool> stop{false};
        std::thread input([&] {
            for (double next = nowMs(); !stop; next += 1000 / c.inputRate) {
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(next - nowMs()));
                slot.put(test::stillFrame(64, 36));
            }
        });
        int fresh = 0, all = 0;
        for (double end = nowMs() + 2000; nowMs() < end;) {
            SteadyFrames::Next next = steady.take(slot, nowMs() + 100);
            all += next.frame ? 1 : 0;
            fresh += next.frame && !next.repeated ? 1 : 0;
        }
        stop = true;
        input.join();
        EXPECT_NEAR(all / 2.0, c.expected, c.expected * 0.1) << c.inputRate;
        EXPECT_NEAR(fresh / 2.0, c.inputRate, c.inputRate * 0.1) << "every new frame goes on: " << c.inputRate;
    }
}

// ffmpeg receives from the RTSP server while the input is lost for 3.5 s in
// the middle: the count of pictures keeps the rate all along.
TEST(SteadyFrames, AReceiverCountsPicturesAtTheRateAcrossAnInputLoss) {
    int port = test::freePort(false);
    RtspServer server(port, 4, 25, test::testPassword);
    test::Feeder feeder(server.slot, 320, 180);
    ASSERT_TRUE(eventually([&] { return server.statusText() == "Ready for receivers, software encoder"; }, 10));
    test::TempFile file(".yuv");
    std::string url =
        "rtsp://verdanta:" + std::string(test::testPasswordInUrl) + "@127.0.0.1:" + std::to_string(port) + "/live";
    test::Process reader({"ffmpeg", "-hide_banner", "-nostdin", "-loglevel", "error", "-rtsp_transport", "tcp", "-i",
                          url, "-f", "rawvideo", "-pix_fmt", "nv12", "-fps_mode", "passthrough", "-y", file.path});
    const size_t frameBytes = 320 * 180 * 3 / 2;
    auto received = [&] {
        struct stat info {};
        return stat(file.path.c_str(), &info) == 0 ? size_t(info.st_size) / frameBytes : 0;
    };
    ASSERT_TRUE(eventually([&] { return received() >= 25; }, 20)) << reader.output();

    double start = nowMs();
    size_t atStart = received();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    feeder.pause(true);
    double lostAt = nowMs();
    EXPECT_TRUE(eventually([&] { return server.statusText() == "No input: sending the last picture."; }, 1.5))
        << server.statusText();
    EXPECT_TRUE(eventually([&] { return server.statusText() == "No input: sending a black picture."; }, 2.5))
        << server.statusText();
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(lostAt + 3500 - nowMs()));
    feeder.pause(false);
    EXPECT_TRUE(eventually([&] { return server.statusText() == "Sending to 1 receiver, software encoder"; }, 2))
        << server.statusText();
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(start + 7000 - nowMs()));
    double seconds = (nowMs() - start) / 1000;
    size_t count = received() - atStart;
    reader.terminate();

    auto frames = test::readRawFrames(file.path, 320, 180);
    size_t black = 0;
    for (const auto& frame : frames)
        black += meanLuma(frame.data(), 320 * 180) < 17 ? 1 : 0;
    std::printf("%zu pictures in %.2f s (%.1f a second) across a 3.5 s input loss, %zu of them black\n", count, seconds,
                double(count) / seconds, black);
    EXPECT_NEAR(double(count) / seconds, 25, 2.5);
    EXPECT_NEAR(double(black), 37, 8); // 1.5 s of the loss
    EXPECT_NEAR(meanLuma(frames.back().data(), 320 * 180), meanLuma(test::stillFrame(320, 180)->planes[0], 320 * 180),
                2)
        << "the input's picture again at the end";
}

} // namespace
} // namespace vdt
