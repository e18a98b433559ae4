// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The demo pitch's cost per frame: one warp, the players, a colour conversion
// and the grain. It must stay well under the 33 ms frame interval on one core.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

#include "inputs/demo.h"

static void DemoRender(benchmark::State& state) {
    cv::setNumThreads(1);
    vdt::DemoScene scene = vdt::buildDemoScene(int(state.range(0)), int(state.range(1)), true, 2.5);
    int n = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(vdt::renderDemo(scene, n++ / 30.0));
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(DemoRender)->Args({1280, 720})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
