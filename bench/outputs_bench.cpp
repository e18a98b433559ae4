// The shared H.264 encoder's cost per frame on moving demo pictures, as the
// SRT and RTSP outputs pay it. A frame must go well within its 33-40 ms.
#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstring>

#include "inputs/demo.h"
#include "outputs/output.h"

namespace {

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
    auto count = [&](AVPacket*) { return true; };
    int n = 0;
    for (auto _ : state) {
        auto frame = std::make_shared<vdt::VideoFrame>(*frames[n % frames.size()]);
        frame->time = n * 33.3;
        if (!vdt::encodeFrame(encoder, *frame, false, count)) {
            state.SkipWithError("A frame failed to encode.");
            break;
        }
        ++n;
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(EncodeFrame)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
