// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One graphic layer over a 1080p frame of the demo pitch with players: the
// ground picture, then the Composite pass, each finished before it is timed.
// Cases: the sample logo lying on the pitch 10 m or 30 m wide, the same
// 30 m with the key off, and a standing logo judged by the STANDS test.
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "compositor/compositor.h"
#include "compositor/gpu_context.h"
#include "engine/arrange.h"
#include "graphics/load.h"
#include "inputs/demo.h"

namespace {

struct Gpu {
    vdt::GpuContext context;
    Gpu() { context.makeCurrent(); }
    ~Gpu() { vdt::GpuContext::releaseCurrent(); }
};

// The logo's own texture stood over the middle of the picture, its foot on row 700.
class StandingLogo final : public vdt::SolidLayers {
public:
    const vdt::Texture* texture = nullptr;
    vdt::SolidPicture shadow(const vdt::DrawItem&) override { return {}; }
    vdt::SolidPicture standing(const vdt::DrawItem&, const vdt::StraightExtent&, bool) override {
        vdt::Placement placed{{960, 384}, {480, 316}};
        return {texture, placed, placed};
    }
};

enum Case { Lying10, Lying30, Lying30NoKey, Standing };

void CompositeAt1080p(benchmark::State& state) {
    const int w = 1920, h = 1080;
    Gpu gpu;
    vdt::Compositor compositor;
    vdt::DemoScene scene = vdt::buildDemoScene(w, h, true, 2.5);
    cv::Mat picture = vdt::renderDemo(scene, 2.0);
    vdt::VideoFrame frame = vdt::frameOfPicture(picture);

    vdt::GraphicContent logo = vdt::samplePicture();
    compositor.uploadGraphic(0, logo.picture);
    StandingLogo standing;
    standing.texture = &compositor.graphicTexture(0)->texture;
    compositor.setSolidLayers(&standing);

    auto which = Case(state.range(0));
    std::vector<vdt::GraphicSettings> graphics(1);
    graphics[0].x = 20;
    graphics[0].y = -34;
    graphics[0].turn = 180;
    graphics[0].width = which == Lying10 ? 10 : 30;
    graphics[0].look.playersInFront = which != Lying30NoKey;
    std::vector<vdt::GraphicFrame> frames(1);
    frames[0].fade = 1;
    frames[0].aspect = double(logo.picture.cols) / logo.picture.rows;
    vdt::FrameGeometry geometry;
    geometry.fieldUsable = true;
    geometry.toFrame = vdt::demoGroundToPicture(scene, 2.0) * cv::Matx33d(1, 0, 0, 0, -1, 0, 0, 0, 1);
    geometry.width = w;
    geometry.height = h;
    geometry.trackingFade = geometry.onAirFade = 1;
    std::vector<vdt::DrawItem> items = vdt::arrangeGraphics(graphics, frames, geometry);
    if (which == Standing) {
        items[0].kind = vdt::DrawStanding;
        items[0].footLeft = {480, 700};
        items[0].footRight = {1440, 700};
        items[0].standWidth = 12;
        items[0].keyTolerance *= 1.5f;
    }
    vdt::LayerColours colours{true, {0.23f, 0.45f, 0.21f}, {1, 1, 1}};

    double plain = 0, ground = 0, layer = 0;
    for (auto _ : state) {
        double start = vdt::nowMs();
        compositor.upload(frame, colours.field, false); // with the picture's mips instead
        vdt::finishGpu();
        double uploaded = vdt::nowMs();
        compositor.upload(frame, colours.field, true); // with the ground picture
        vdt::finishGpu();
        double grounded = vdt::nowMs();
        compositor.drawItems(frame, items, colours, 7, 0);
        vdt::finishGpu();
        double done = vdt::nowMs();
        plain += uploaded - start;
        ground += grounded - uploaded;
        layer += done - grounded;
    }
    double n = double(state.iterations());
    state.counters["upload+mips ms"] = plain / n;
    state.counters["upload+ground ms"] = ground / n;
    state.counters["copy+composite ms"] = layer / n;
}
BENCHMARK(CompositeAt1080p)
    ->ArgName("case")
    ->Arg(Lying10)
    ->Arg(Lying30)
    ->Arg(Lying30NoKey)
    ->Arg(Standing)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
