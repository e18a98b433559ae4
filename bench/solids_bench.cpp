// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The 3D renderer on this machine's driver: one solid drawn (with the
// driver's samples, resolved when there are several) and one shadow drawn anew (silhouette and both blur passes), for
// a model of 2 000 and of 100 000 triangles seen as the demo camera sees a
// 3 m model, at 1280 x 720 and 1920 x 1080. Each draw is finished before the
// next, so the times are the GPU's whole work for it.
#include <cmath>
#include <memory>
#include <stdexcept>

#include <benchmark/benchmark.h>

#include "compositor/compositor.h"
#include "compositor/gpu_context.h"
#include "graphics/load.h"
#include "models/model.h"
#include "models/prepare.h"
#include "solids/solid_renderer.h"

namespace {

struct Gpu {
    vdt::GpuContext context;
    Gpu() { context.makeCurrent(); }
    ~Gpu() { vdt::GpuContext::releaseCurrent(); }
};

// A bumpy sphere of about `triangles` triangles, finished as models are.
std::shared_ptr<const vdt::Model> sphere(int triangles) {
    auto model = std::make_shared<vdt::Model>();
    int rings = std::max(2, int(std::sqrt(triangles / 2.0))), segments = std::max(3, triangles / (2 * rings));
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            double a = M_PI * r / rings, b = 2 * M_PI * s / segments;
            double bump = 1 + 0.05 * std::sin(7 * a) * std::cos(5 * b);
            vdt::ModelVertex v{};
            v.normal[0] = float(std::sin(a) * std::cos(b));
            v.normal[1] = float(std::sin(a) * std::sin(b));
            v.normal[2] = float(std::cos(a));
            for (int k = 0; k < 3; ++k)
                v.position[k] = float(v.normal[k] * bump);
            v.colour[0] = 200, v.colour[1] = 60, v.colour[2] = 40, v.colour[3] = 255;
            model->vertices.push_back(v);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            uint32_t i = uint32_t(r * (segments + 1) + s), j = i + uint32_t(segments + 1);
            for (uint32_t k : {i, j, i + 1, i + 1, j, j + 1})
                model->indices.push_back(k);
        }
    vdt::ModelPart part;
    part.indexCount = uint32_t(model->indices.size());
    model->parts.push_back(part);
    vdt::finishModel(*model);
    return model;
}

// A camera 25 m away and 12 m up, its focal length in proportion to the width.
vdt::SolidView viewFor(int width, int height) {
    double eye[3] = {0, -25, 12};
    double f = 1.6 * width;
    double fx[3] = {0, 25, -12}, length = std::sqrt(25.0 * 25 + 12 * 12);
    for (double& c : fx)
        c /= length;
    double right[3] = {1, 0, 0};
    double down[3] = {fx[1] * right[2] - fx[2] * right[1], fx[2] * right[0] - fx[0] * right[2],
                      fx[0] * right[1] - fx[1] * right[0]};
    vdt::SolidView view;
    const double* axes[3] = {right, down, fx};
    double centre[2] = {(width - 1) / 2.0, (height - 1) / 2.0};
    for (int r = 0; r < 3; ++r) {
        double row[3];
        for (int c = 0; c < 3; ++c)
            row[c] = (r < 2 ? f * axes[r][c] + centre[r] * fx[c] : fx[c]);
        for (int c = 0; c < 3; ++c)
            view.toPicture[size_t(r * 4 + c)] = row[c];
        view.toPicture[size_t(r * 4 + 3)] = -(row[0] * eye[0] + row[1] * eye[1] + row[2] * eye[2]);
    }
    view.eye = {eye[0], eye[1], eye[2]};
    view.place = {3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1};
    view.light = {-0.49, -0.41, 0.77};
    return view;
}

// One draw first (uploads and targets), then the timed draws, each waited for.
void timeSolidDraws(benchmark::State& state, vdt::SolidRenderer& renderer, const vdt::SolidView& view,
                    const vdt::PictureArea& area, const vdt::Texture* picture) {
    renderer.drawSolid(1, view, area, picture, false);
    vdt::waitForGpu(5000);
    uint64_t triangles = 0;
    for (auto _ : state) {
        triangles = renderer.drawSolid(1, view, area, picture, false).triangles;
        vdt::waitForGpu(5000);
    }
    state.counters["samples"] = renderer.samples();
    state.counters["triangles"] = double(triangles);
}

void SolidDraw(benchmark::State& state) {
    Gpu gpu;
    vdt::SolidRenderer renderer;
    renderer.setModel(1, sphere(int(state.range(0))));
    int width = int(state.range(1)), height = width * 9 / 16;
    vdt::SolidView view = viewFor(width, height);
    vdt::PictureArea picture{-1, -1, width + 1.0, height + 1.0};
    timeSolidDraws(state, renderer, view, picture, nullptr);
}

// The real model the engine measurements use (121 496 triangles in 115 parts),
// when Debian's test models are installed; with the samples the driver is
// drawn with (0) and with 4, as a graphics card draws it; 3 m wide (about
// 220 pixels) and 1.5 m (about the size the demo's camera sees it at, from
// the penalty spot).
void EngineModelSolidDraw(benchmark::State& state) {
    const char* path = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    Gpu gpu;
    if (state.range(0) > 1 && vdt::offeredHalfFloatSamples() < state.range(0)) {
        state.SkipWithError("the driver offers no 4 samples");
        return;
    }
    vdt::SolidRenderer renderer(nullptr, int(state.range(0)));
    try {
        renderer.setModel(1, std::make_shared<const vdt::Model>(vdt::readModelFile(path)));
    } catch (const std::exception& failure) {
        state.SkipWithError(failure.what());
        return;
    }
    vdt::SolidView view = viewFor(1280, 720);
    double size = double(state.range(1)) / 10;
    view.place[0] = view.place[5] = view.place[10] = size;
    vdt::PictureArea picture{-1, -1, 1281, 721};
    timeSolidDraws(state, renderer, view, picture, nullptr);
}

// The sample logo (1280 x 512) standing 5 m wide with 0.3 m of thickness,
// turned by `range(0)` degrees from facing the camera, at 1280 x 720: the
// picture slab the engine measurements stand beside the model.
void SlabSolidDraw(benchmark::State& state) {
    Gpu gpu;
    vdt::Compositor compositor;
    cv::Mat logo = vdt::samplePicture().picture;
    compositor.uploadGraphic(1, logo);
    vdt::SolidRenderer renderer(&compositor);
    renderer.setModel(1, vdt::makeSlab(logo, true));
    vdt::SolidView view = viewFor(1280, 720);
    double turn = double(state.range(0)) * M_PI / 180, c = std::cos(turn), s = std::sin(turn);
    double w = 5, h = w * logo.rows / logo.cols, d = 0.3;
    // The slab's own (u, v, t) standing upright (the arrangement's
    // formula at 90 degrees), then turned about the vertical.
    double upright[3][4] = {{w, 0, 0, -w / 2}, {0, 0, d, -d / 2}, {0, -h, 0, h}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) {
            double turned = r == 0   ? c * upright[0][k] - s * upright[1][k]
                            : r == 1 ? s * upright[0][k] + c * upright[1][k]
                                     : upright[2][k];
            view.place[size_t(r * 4 + k)] = turned;
        }
    view.place[12] = view.place[13] = view.place[14] = 0, view.place[15] = 1;
    view.isPicture = true;
    view.thick = true;
    const vdt::Texture* picture = &compositor.graphicTexture(1)->texture;
    vdt::PictureArea area{-1, -1, 1281, 721};
    timeSolidDraws(state, renderer, view, area, picture);
}

void ShadowDraw(benchmark::State& state) {
    Gpu gpu;
    vdt::SolidRenderer renderer;
    renderer.setModel(1, sphere(int(state.range(0))));
    int width = int(state.range(1)), height = width * 9 / 16;
    vdt::SolidView view = viewFor(width, height);
    int turn = 0;
    for (auto _ : state) {
        view.place[0] = 3 + 1e-6 * (++turn & 1); // a changed solid: the cache cannot answer
        renderer.drawShadow(1, view, nullptr, 0);
        vdt::waitForGpu(5000);
    }
}

} // namespace

BENCHMARK(SolidDraw)->ArgsProduct({{2000, 100000}, {1280, 1920}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SlabSolidDraw)->Arg(0)->Arg(60)->Arg(85)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(EngineModelSolidDraw)->ArgsProduct({{0, 4}, {30, 15}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(ShadowDraw)->ArgsProduct({{2000, 100000}, {1280, 1920}})->Unit(benchmark::kMillisecond)->UseRealTime();
