// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The shared H.264 encoder's cost per frame on moving demo pictures, paid once
// per picture whatever the number of outputs (a frame must go well within its
// 33-40 ms), and the RTSP server's cost of cutting one picture into RTP.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "inputs/demo.h"
#include "outputs/encoder.h"
#include "outputs/rtp.h"

namespace {

// Renders count pictures at steps of a thirtieth of a second and stores each as NV12: the luma
// plane, then U and V in turn. Width and height must be even, since each chroma plane is taken as
// exactly a quarter of the luma.
std::vector<std::shared_ptr<vdt::VideoFrame>> demoFrames(int width, int height, int count) {
    vdt::DemoScene scene = vdt::buildDemoScene(width, height, true, 2.5);
    std::vector<std::shared_ptr<vdt::VideoFrame>> frames;
    for (int i = 0; i < count; ++i) {
        cv::Mat i420;
        cv::cvtColor(vdt::renderDemo(scene, i / 30.0), i420, cv::COLOR_BGRA2YUV_I420);
        uint8_t* pixels = nullptr;
        auto frame = vdt::makeOutputFrame(width, height, &pixels);
        size_t luma = size_t(width) * height;
        std::memcpy(pixels, i420.data, luma);
        // I420 holds all of U and then all of V, so the two are interleaved here. At 1920 × 1080
        // the luma takes 2,073,600 bytes: U sample j is read at 2,073,600 + j and V sample j at
        // 2,592,000 + j, and they land side by side from 2,073,600 + 2j.
        for (size_t j = 0; j < luma / 4; ++j) {
            pixels[luma + 2 * j] = i420.data[luma + j];
            pixels[luma + 2 * j + 1] = i420.data[luma + luma / 4 + j];
        }
        frames.push_back(frame);
    }
    return frames;
}

void EncodeFrame(benchmark::State& state) {
    int width = int(state.range(0)), height = int(state.range(1));
    auto frames = demoFrames(width, height, 60);
    vdt::Encoder encoder;
    if (!vdt::openEncoder(encoder, width, height, height >= 720, 30, 12, false)) {
        state.SkipWithError("No encoder opened.");
        return;
    }
    state.SetLabel(encoder.label);
    // Accepts each packet and drops it, so only the encoding is measured.
    auto count = [&](AVPacket*) { return true; };
    int n = 0;
    for (auto _ : state) {
        // The 60 pictures are used in turn, but the time keeps rising: iteration 60 shows picture
        // 0 again at 1998 ms. The frame object is copied so that the stored one keeps its own
        // time.
        auto frame = std::make_shared<vdt::VideoFrame>(*frames[n % frames.size()]);
        frame->time = n * 33.3;
        if (!vdt::encodeFrame(encoder, *frame, frame->time, false, count)) {
            state.SkipWithError("A frame failed to encode.");
            break;
        }
        ++n;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EncodeFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoded demo pictures, as the encoder hands them out: a key picture first.
std::vector<std::vector<uint8_t>> encodedPictures(int width, int height, int count) {
    std::vector<std::vector<uint8_t>> pictures;
    vdt::Encoder encoder;
    if (!vdt::openEncoder(encoder, width, height, height >= 720, 30, 12, false))
        return pictures;
    int n = 0;
    for (auto& frame : demoFrames(width, height, count)) {
        // n is raised before the encoder is called, so n == 1 holds for the first picture alone,
        // whose time is 0.
        frame->time = n++ * 33.3;
        vdt::encodeFrame(encoder, *frame, frame->time, n == 1, [&](AVPacket* packet) {
            // The bytes are copied, so the list does not depend on the packet once the callback
            // returns.
            pictures.emplace_back(packet->data, packet->data + packet->size);
            return true;
        });
    }
    return pictures;
}

void PacketiseForRtp(benchmark::State& state) {
    auto pictures = encodedPictures(int(state.range(0)), int(state.range(1)), 30);
    if (pictures.empty()) {
        state.SkipWithError("No encoder opened.");
        return;
    }
    uint16_t sequence = 0;
    size_t n = 0, bytes = 0;
    for (auto _ : state) {
        const auto& picture = pictures[n++ % pictures.size()];
        std::vector<uint8_t> out;
        // n has already been raised, so picture 0 goes out with timestamp 3000. That step is one
        // picture at 30 a second on the 90 kHz clock RTP uses for H.264. The cast lets the
        // timestamp wrap at 32 bits.
        vdt::appendRtpFrames(out, vdt::unitsToSend(picture.data(), picture.size()), uint32_t(n * 3000), 0x1234,
                             sequence);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MB/s"] = benchmark::Counter(double(bytes) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(PacketiseForRtp)->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace
