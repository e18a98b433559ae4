// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The 3D renderer: draws solids (3D models and picture slabs) lit and shaded
// into an off-screen picture cropped to the screen area they cover, and their
// soft shadows into a small ground-aligned picture, on the compositor's
// context. It is the compositor's SolidLayers: the draw asks it for both.
// Engine thread only, with the engine's context current.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "compositor/composite.h"
#include "compositor/draw_item.h"
#include "compositor/gpu.h"
#include "compositor/gpu_pass.h"
#include "models/model.h"

namespace vdt {

class Compositor;
struct SolidConstants;

// The size the solid targets keep: at least the rectangle plus 64 pixels in
// each direction, in steps of 128; grown at once, shrunk only after 500
// draws in a row that needed a third of their area or less.
class TargetSizing {
public:
    static constexpr int keepDraws = 500;
    static int needed(int extent) { return (extent + 64 + 127) / 128 * 128; }
    // The size for a rectangle of width x height; true when the targets
    // must be made anew at that size.
    bool fit(int width, int height);
    int width() const { return w; }
    int height() const { return h; }

private:
    int w = 0, h = 0;
    int oversized = 0; // draws in a row at three times the needed area or more
};

// What drawSolid answers: the single-sample picture, the pixel rectangle of
// the frame it covers (right and bottom exclusive), where the rectangle's
// first pixel lies in the target, and the target's size.
struct SolidDraw {
    const Texture* texture = nullptr; // null: nothing drawn
    PixelRect rectangle;
    int originX = 0, originY = 0;
    int targetWidth = 0, targetHeight = 0;
    uint64_t triangles = 0; // drawn, over every level chosen
};

// What drawShadow answers: the 256 x 256 shadow and its ground rectangle.
struct ShadowDraw {
    const Texture* texture = nullptr; // null: no shadow
    std::array<double, 4> ground{};   // x, y, width, height in metres
    bool fromCache = false;
    uint64_t triangles = 0; // drawn anew (none from the cache)
};

// A rectangle of picture pixels, as doubles (the straight extent).
struct PictureArea {
    double left = 0, top = 0, right = 0, bottom = 0;
};

class SolidRenderer : public SolidLayers {
public:
    // Compiles the programs and makes the shared resources. `compositor`
    // gives the graphics' pictures and the timing report (null in tests:
    // pictures are then passed in). `samples` a pixel for the solids: 0 for
    // the driver's (halfFloatTargetSamples), else one the driver offers.
    explicit SolidRenderer(Compositor* compositor = nullptr, int samples = 0);
    ~SolidRenderer() override;
    SolidRenderer(const SolidRenderer&) = delete;
    SolidRenderer& operator=(const SolidRenderer&) = delete;

    // None forgets the key; the same model again changes nothing.
    void setModel(uint64_t key, std::shared_ptr<const Model> model);
    bool hasModel(uint64_t key) const { return solids.count(key) != 0; }

    SolidDraw drawSolid(uint64_t key, const SolidView& view, const PictureArea& picture, const Texture* pictureTexture,
                        bool smooth);
    ShadowDraw drawShadow(uint64_t key, const SolidView& view, const Texture* pictureTexture, uint64_t pictureVersion);

    // SolidLayers, for the compositor's draw.
    SolidPicture shadow(const DrawItem& item) override;
    SolidPicture standing(const DrawItem& item, const StraightExtent& extent, bool smooth) override;

    int samples() const { return sampleCount; }
    // Shadows drawn anew (not taken from their cache) since creation.
    uint64_t shadowsDrawn() const { return shadowDraws; }
    const TargetSizing& targetSizing() const { return sizing; }

private:
    struct Solid;
    struct Shadow;
    void makeTargets();
    uint64_t drawParts(RenderPass& pass, const Solid& solid, const SolidView& view, const Texture* pictureTexture,
                       bool frontSeen, SolidConstants& block, bool shadowPass, double pixelsPerUnit);
    void mark(const char* label);

    Compositor* compositor;
    std::vector<GpuProgram> programs;   // PS, Shadow (each also cutting out), Blur
    std::array<GpuSampler, 3> samplers; // wrapping, clamping (both anisotropic), and clamping at a chosen level
    GpuBuffer constants;
    GpuMesh noVertices; // the blur's
    int sampleCount = 1;
    TargetSizing sizing;
    MultisampleTexture colourSamples, depth;
    Texture colour;
    DepthRenderTarget drawTarget; // into colourSamples, or colour without multisampling
    RenderTarget resolved;        // colour
    std::array<Texture, 2> scratch;
    std::array<RenderTarget, 2> scratchTargets;
    std::map<uint64_t, std::unique_ptr<Solid>> solids;
    std::map<uint64_t, std::unique_ptr<Shadow>> shadows;
    uint64_t solidsMade = 0;
    uint64_t shadowDraws = 0;
};

} // namespace vdt
