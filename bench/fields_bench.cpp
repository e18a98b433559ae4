// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// An interlaced 1080 frame split into its two full-height fields on the engine
// thread, for the demo's BGRA and for NV12, and two finished NV12 fields woven
// back into the outputs' picture.
#include <benchmark/benchmark.h>

#include "engine/fields.h"
#include "inputs/demo.h"

using namespace vdt;

namespace {

FramePtr wovenDemo() {
    DemoScene scene = buildDemoScene(1920, 1080, true, 2.5);
    auto picture = std::make_shared<cv::Mat>(renderDemoWoven(scene, 1.0, 0.02));
    return frameOfPicture(picture, 0, 1);
}

FramePtr greyNv12() {
    uint8_t* pixels = nullptr;
    std::shared_ptr<VideoFrame> frame = makeOutputFrame(1920, 1080, &pixels);
    cv::Mat all(1080 * 3 / 2, 1920, CV_8U, pixels);
    cv::randu(all, 16, 235);
    return frame;
}

void SplitBgra1080(benchmark::State& state) {
    FramePtr woven = wovenDemo();
    for (auto _ : state)
        benchmark::DoNotOptimize(splitFields(woven, FieldOrder::TopFirst, 20));
}
BENCHMARK(SplitBgra1080)->Unit(benchmark::kMillisecond);

void SplitNv12At1080(benchmark::State& state) {
    FramePtr woven = greyNv12();
    for (auto _ : state)
        benchmark::DoNotOptimize(splitFields(woven, FieldOrder::TopFirst, 20));
}
BENCHMARK(SplitNv12At1080)->Unit(benchmark::kMillisecond);

void WeaveNv12At1080(benchmark::State& state) {
    FramePtr top = greyNv12(), bottom = greyNv12();
    for (auto _ : state)
        benchmark::DoNotOptimize(weaveFields(*top, *bottom, FieldOrder::TopFirst));
}
BENCHMARK(WeaveNv12At1080)->Unit(benchmark::kMillisecond);

} // namespace
