// One Tracker::update on the demo pitch, as the engine runs it, on one core.
// Frames are rendered beforehand and played back and forth, so that the camera
// keeps moving smoothly and only tracking is timed.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/measure.h"
#include "inputs/demo.h"
#include "tracking/tracker.h"

namespace {

struct Recorded {
    cv::Mat luma;
    cv::Mat grass;
};

std::vector<Recorded> record(int width, int height, int frames) {
    vdt::DemoScene scene = vdt::buildDemoScene(width, height, true, 2.5);
    std::vector<Recorded> recorded;
    for (int n = 0; n < frames; n++) {
        cv::Mat bgra = vdt::renderDemo(scene, n / 30.0);
        vdt::FramePtr frame = vdt::frameOfPicture(std::make_shared<cv::Mat>(bgra));
        recorded.push_back({vdt::lumaOf(*frame).clone(), vdt::grassMask(*frame)});
    }
    return recorded;
}

void TrackerUpdate(benchmark::State& state) {
    cv::setNumThreads(1);
    auto frames = record(int(state.range(0)), int(state.range(1)), 60);
    vdt::Tracker tracker;
    double stages[4] = {0, 0, 0, 0};
    int64_t tracked = 0, n = 0, step = 1;
    size_t index = 0;
    for (auto _ : state) {
        const Recorded& frame = frames[index];
        vdt::TrackResult result = tracker.update(frame.luma, [&frame] { return frame.grass; });
        tracked += result.tracked ? 1 : 0;
        stages[0] += result.preprocessMs;
        stages[1] += result.warpMs;
        stages[2] += result.flowMs;
        stages[3] += result.homographyMs;
        n++;
        if (index + step >= frames.size() || (step < 0 && index == 0))
            step = -step;
        index = size_t(int64_t(index) + step);
    }
    const char* names[] = {"preprocessMs", "warpMs", "flowMs", "homographyMs"};
    for (int i = 0; i < 4; i++)
        state.counters[names[i]] = stages[i] / double(n);
    state.counters["trackedShare"] = double(tracked) / double(n);
}

} // namespace

BENCHMARK(TrackerUpdate)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
