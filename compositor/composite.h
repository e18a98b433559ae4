// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Graphic layers: the uploaded graphic textures, the rectangle a layer can
// touch, and what the 3D renderer hands the draw for shadows and standing
// solids. The passes themselves are members of Compositor (composite.cpp).
#pragma once

#include <array>
#include <cstdint>

#include <opencv2/core.hpp>

#include "compositor/draw_item.h"
#include "compositor/gpu.h"
#include "frame/frame.h"

namespace vdt {

// An 8-bit BGRA picture seen as a BGRA frame (BT.709 from 720 rows up), for
// compositing over pictures that are not video: tools and benchmarks.
VideoFrame frameOfPicture(const cv::Mat& bgra);

// The scene's colours as the layers use them.
struct LayerColours {
    bool colourMeasured = false;
    std::array<float, 3> field{0.3f, 0.45f, 0.25f};
    std::array<float, 3> line{1, 1, 1};
};

// One graphic's picture on the GPU: the upload texture and the linear,
// premultiplied texture with its mip chain that layers sample.
struct GraphicTexture {
    Texture upload;
    Texture texture;
    RenderTarget target;
    int width = 0, height = 0;
    double aspect = 1;    // width / height
    uint64_t version = 0; // the upload count when this picture came
};

// Pixel rectangle, right and bottom exclusive.
struct PixelRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// The lens curve k between picture and straight pixels of a w x h picture.
std::array<double, 2> straightenPoint(std::array<double, 2> picture, double k, int width, int height);
std::array<double, 2> unstraightenPoint(std::array<double, 2> straight, double k, int width, int height);

// The part of the picture a layer can touch: its outline through `toPicture`
// (bent), taken through the lens, widened by a margin. The whole picture
// when part of the outline lies behind the camera.
PixelRect scissorRectangle(const std::array<double, 9>& toPicture, float bend, bool onScreen, int width, int height,
                           double k);

// The straight pixels that the picture covers, one pixel wider on every side.
struct StraightExtent {
    double x = 0, y = 0, width = 0, height = 0;
};
StraightExtent straightExtent(int width, int height, double k);

// A texture the 3D renderer drew, with where it goes: texture coordinates
// (u, v) land on (scale·u + offset, scale·v + offset) per axis.
struct Placement {
    std::array<double, 2> scale{1, 1}, offset{0, 0};
};
struct SolidPicture {
    const Texture* texture = nullptr; // null: nothing to draw
    Placement covers;                 // where the solid lies, for the rectangle
    Placement whole;                  // the whole texture, for drawing
};

// The 3D renderer's two operations the draw relies on.
class SolidLayers {
public:
    virtual ~SolidLayers() = default;
    // The shadow of a shadow item's solid; its placement puts the texture
    // inside the graphic's texture square (only `whole` is used).
    virtual SolidPicture shadow(const DrawItem& item) = 0;
    // A standing item's solid drawn for this frame over `extent`, in straight
    // pixels; `smooth` when the lens curve is on or the item is sharpened.
    virtual SolidPicture standing(const DrawItem& item, const StraightExtent& extent, bool smooth) = 0;
};

// The constant block of one Composite layer.
struct LayerFrame {
    int width = 0, height = 0;
    PixelFormat format = PixelFormat::NV12;
    bool bt709 = false, fullRange = false;
    uint32_t grainSeed = 0;
    double lensCurve = 0;
    bool hasGround = false;
};
// False when the layer's mapping cannot be inverted.
bool layerConstants(const DrawItem& item, const std::array<double, 9>& toPicture, const LayerColours& colours,
                    const LayerFrame& frame, Constants& constants);

} // namespace vdt
