// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One operator frame's overlay work on the Graphic tab: eight graphics of
// every kind placed on screen, the graphic under the pointer and a move.
#include <benchmark/benchmark.h>

#include "panels/preview_geometry.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

void PlaceAndHitEightGraphics(benchmark::State& state) {
    SceneSettings scene;
    scene.corners = defaultCorners(1920, 1080);
    // Matches status.generation below, so scene and status speak of the same generation.
    scene.generationSeen = 1;
    scene.graphics.clear();
    for (int i = 0; i < 8; i++) {
        GraphicSettings g;
        g.x = 2.0f * float(i);
        g.y = 3.0f + float(i);
        g.width = 4;
        // Graphic 0 is bent, 1, 4 and 7 have a stand angle of 90, and 3 and 7 are on screen, so 7
        // combines two of these.
        g.bend = i == 0 ? 0.3f : 0.0f;
        g.standAngle = i % 3 == 1 ? 90.0f : 0.0f;
        g.onScreen = i % 4 == 3;
        scene.graphics.push_back(g);
    }
    EngineStatus status;
    status.hasVideo = true;
    status.frameWidth = 1920;
    status.frameHeight = 1080;
    status.generation = 1;
    status.tracking.tracked = true;
    status.lensNow = -0.05;
    status.viewEstimate = {0.08, 0};
    // The preview state and the selection live outside the loop, so each iteration starts from
    // what the one before left, as successive operator frames would.
    PreviewState preview;
    size_t selected = 0;
    PointerInput pointer;
    pointer.hovered = pointer.held = true;
    for (auto _ : state) {
        PreviewScene view = previewScene(scene, status, 468, 24, 876, 732);
        // Filled in the order of scene.graphics, so one index means the same graphic in both
        // lists.
        std::vector<GraphicShape> shapes;
        for (const auto& g : scene.graphics)
            shapes.push_back(graphicShape(view, g, {2, false, {}}));
        // Aims at the middle of graphic 0, the bent one, whose place must be known first.
        pointer.position = shapes[0].centre;
        pointer.pressed = true;
        graphicPointer(preview, view, scene.graphics, shapes, selected, pointer, 1);
        pointer.pressed = false;
        publishHandles(preview, view, scene.corners, shapes, selected);
        benchmark::DoNotOptimize(candidateAt(view, shapes, pointer.position));
    }
}
BENCHMARK(PlaceAndHitEightGraphics)->Unit(benchmark::kMicrosecond);

} // namespace
