// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The engine's GPU work for one 1080p frame on this machine's driver: upload,
// Convert, the empty layer and the NV12 read-back (Luma, Chroma, copy and
// map), each finished before the next so that the times add up. Upload,
// Convert and read-back together should stay under 10 ms.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/compositor.h"
#include "compositor/gpu_context.h"

namespace {

struct Gpu {
    vdt::GpuContext context;
    Gpu() { context.makeCurrent(); }
    ~Gpu() { vdt::GpuContext::releaseCurrent(); }
};

// A 1080p frame of the given format with a plausible picture in it.
struct Frame {
    std::vector<uint8_t> pixels;
    vdt::VideoFrame frame;

    explicit Frame(vdt::PixelFormat format) {
        int w = 1920, h = 1080;
        frame.width = w;
        frame.height = h;
        frame.format = format;
        if (format == vdt::PixelFormat::NV12) {
            pixels.resize(size_t(w) * h * 3 / 2);
            frame.planes[0] = pixels.data();
            frame.planes[1] = pixels.data() + size_t(w) * h;
            frame.strides[0] = frame.strides[1] = w;
        } else {
            pixels.resize(size_t(w) * h * 4);
            frame.planes[0] = pixels.data();
            frame.strides[0] = 4 * w;
        }
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t((i * 7) ^ (i >> 11));
    }
};

void FrameOnTheGpu(benchmark::State& state) {
    Gpu gpu;
    vdt::Compositor compositor;
    Frame input(vdt::PixelFormat(state.range(0)));
    double convert = 0, draw = 0, stream = 0, readBack = 0;
    for (auto _ : state) {
        double start = vdt::nowMs();
        compositor.upload(input.frame, {0.3f, 0.45f, 0.25f}); // upload and Convert
        vdt::finishGpu();
        double converted = vdt::nowMs();
        compositor.drawEmptyLayer();
        vdt::finishGpu();
        double drawn = vdt::nowMs();
        compositor.makeStreamPicture();
        vdt::finishGpu();
        double coded = vdt::nowMs();
        benchmark::DoNotOptimize(compositor.readStreamPicture(input.frame));
        double done = vdt::nowMs();
        convert += converted - start;
        draw += drawn - converted;
        stream += coded - drawn;
        readBack += done - coded;
    }
    double n = double(state.iterations());
    state.counters["upload+convert ms"] = convert / n;
    state.counters["empty layer ms"] = draw / n;
    state.counters["luma+chroma ms"] = stream / n;
    state.counters["map+copy ms"] = readBack / n;
    // What the engine pays for a frame without graphics, apart from the draw.
    state.counters["upload+convert+read-back ms"] = (convert + stream + readBack) / n;
}
BENCHMARK(FrameOnTheGpu)
    ->ArgName("format")
    ->Arg(int(vdt::PixelFormat::NV12))
    ->Arg(int(vdt::PixelFormat::BGRA))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace
