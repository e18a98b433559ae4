// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One frame's arrangement: the field, the view measure, the camera and eight
// graphics of every kind, over the demo's penalty area.
#include <benchmark/benchmark.h>

#include "engine/arrange.h"
#include "inputs/demo.h"
#include "records/scene.h"

using namespace vdt;

namespace {

SceneSettings demoScene() {
    DemoScene camera;
    SceneSettings scene;
    scene.corners = demoPenaltyArea(camera, 2.0);
    scene.fieldWidth = 16.5f;
    scene.fieldLength = 40.32f;
    scene.graphics.clear();
    for (int i = 0; i < 8; i++) {
        GraphicSettings g;
        g.id = uint64_t(i);
        g.x = 2.0f * float(i);
        g.y = 3.0f + 4.0f * float(i);
        g.width = 4;
        // The remainders mix the kinds: graphics 1, 4 and 7 stand at 90 degrees, 3 and 7 are on
        // screen, so 7 is both, and only 2 spins.
        g.standAngle = i % 3 == 1 ? 90.0f : 0.0f;
        g.onScreen = i % 4 == 3;
        g.spin = i == 2 ? 10.0f : 0.0f;
        scene.graphics.push_back(g);
    }
    return scene;
}

void ArrangeEightGraphics(benchmark::State& state) {
    SceneSettings scene = demoScene();
    // One frame for each graphic of the scene, as the loop below uses one index for both.
    std::vector<GraphicFrame> frames(8);
    for (auto& f : frames) {
        f.fade = 1;
        f.aspect = 2.5;
    }
    TrackResult track;
    track.tracked = true;
    Arrangement arrangement;
    for (auto _ : state) {
        // Each angle continues from the previous pass, so the spinning graphic's input changes
        // between passes.
        for (size_t i = 0; i < frames.size(); i++)
            frames[i].spinDegrees = advanceSpin(frames[i].spinDegrees, scene.graphics[i].spin, 40);
        // Comes before arrange, which is handed neither the track nor the picture size. The one
        // Arrangement serves all passes.
        arrangement.placeField(scene, true, 1, track, 1280, 720, 40);
        arrangement.arrange(scene, frames, 1, 1);
        benchmark::DoNotOptimize(arrangement.items.data());
    }
    // Item count of the last pass.
    state.counters["items"] = double(arrangement.items.size());
}
BENCHMARK(ArrangeEightGraphics);

} // namespace
