// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/composite.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "compositor/compositor.h"

namespace vdt {
namespace {

// The lens curve's unit: v = (p - centre) / r0 with r0 half the picture width.
struct LensUnit {
    double cx, cy, r0;
    LensUnit(int width, int height) : cx((width - 1) / 2.0), cy((height - 1) / 2.0), r0(width / 2.0) {}
};

cv::Matx33d matrixOf(const std::array<double, 9>& m) {
    return cv::Matx33d(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
}

std::array<double, 9> arrayOf(const cv::Matx33d& m) {
    return {m(0, 0), m(0, 1), m(0, 2), m(1, 0), m(1, 1), m(1, 2), m(2, 0), m(2, 1), m(2, 2)};
}

// Texture coordinates to straight pixels for a renderer's placement; its
// pixel centres sit half a pixel off ours.
std::array<double, 9> placementMatrix(const Placement& placement) {
    return {
        placement.scale[0], 0, placement.offset[0] - 0.5, 0, placement.scale[1], placement.offset[1] - 0.5, 0, 0, 1};
}

const char* timingLabel(int kind) {
    switch (kind) {
    case DrawShadow:
        return "blend shadow";
    case DrawStanding:
        return "blend solid";
    default:
        return "blend flat";
    }
}

// Whether the anisotropic filter may read this layer: its footprints, over
// the whole graphic, are ellipses at most `longest` times longer than wide,
// and none of it lies at or past the horizon. The software rasteriser's
// filter walks every texel of a footprint's bounding box, taking its size
// from neighbouring pixels, so a near-singular or horizon-crossing
// homography would cost it minutes a frame; such layers are read
// trilinearly, at the cost of any plain pass.
bool footprintsStayNarrow(const std::array<double, 9>& m, float bend, int textureWidth, int textureHeight) {
    constexpr double longest = 32;
    const double centre = m[6] * 0.5 + m[7] * (0.5 + bend) + m[8];
    for (int i = 0; i <= 8; ++i)
        for (int j = 0; j <= 8; ++j) {
            double u = i / 8.0, v = j / 8.0 + 4 * bend * (i / 8.0 - 0.5) * (i / 8.0 - 0.5);
            double z = m[6] * u + m[7] * v + m[8];
            if (!(std::abs(z) > 1e-9 * (std::abs(m[6]) + std::abs(m[7]) + std::abs(m[8]))) || (z > 0) != (centre > 0))
                return false;
            double x = (m[0] * u + m[1] * v + m[2]) / z, y = (m[3] * u + m[4] * v + m[5]) / z;
            // Picture pixels per texel along the graphic's two axes.
            double a = (m[0] - x * m[6]) / (z * textureWidth), b = (m[1] - x * m[7]) / (z * textureHeight);
            double c = (m[3] - y * m[6]) / (z * textureWidth), d = (m[4] - y * m[7]) / (z * textureHeight);
            double spread = a * a + b * b + c * c + d * d, area = std::abs(a * d - b * c);
            // The singular values' ratio r has r + 1/r = spread / area.
            if (!std::isfinite(spread) || !(area > 0) || spread > (longest + 1 / longest) * area)
                return false;
        }
    return true;
}

} // namespace

VideoFrame frameOfPicture(const cv::Mat& bgra) {
    VideoFrame frame = *frameOfPicture(std::make_shared<cv::Mat>(bgra));
    frame.bt709 = bgra.rows >= 720;
    return frame;
}

std::array<double, 2> straightenPoint(std::array<double, 2> p, double k, int width, int height) {
    LensUnit unit(width, height);
    if (unit.r0 <= 0)
        return p;
    double vx = (p[0] - unit.cx) / unit.r0, vy = (p[1] - unit.cy) / unit.r0;
    double e = 1 + k * (vx * vx + vy * vy);
    return {unit.cx + unit.r0 * vx * e, unit.cy + unit.r0 * vy * e};
}

std::array<double, 2> unstraightenPoint(std::array<double, 2> s, double k, int width, int height) {
    LensUnit unit(width, height);
    if (unit.r0 <= 0 || k == 0)
        return s;
    double vx = (s[0] - unit.cx) / unit.r0, vy = (s[1] - unit.cy) / unit.r0;
    double r = std::hypot(vx, vy);
    if (r < 1e-12)
        return s;
    // Newton steps on m (1 + k m²) = r for the picture radius m.
    double m = std::min(r, 1.2);
    for (int step = 0; step < 12; ++step)
        m -= (m * (1 + k * m * m) - r) / std::max(1 + 3 * k * m * m, 0.1);
    m = std::max(m, 0.0);
    return {unit.cx + unit.r0 * vx * m / r, unit.cy + unit.r0 * vy * m / r};
}

PixelRect scissorRectangle(const std::array<double, 9>& toPicture, float bend, bool onScreen, int width, int height,
                           double k) {
    const PixelRect whole{0, 0, width, height};
    if (onScreen)
        k = 0;
    const auto& m = toPicture;
    double centre = m[6] * 0.5 + m[7] * 0.5 + m[8];
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (int i = 0; i < 64; ++i) {
        double t = (i % 16) / 16.0, u, v;
        switch (i / 16) {
        case 0:
            u = t, v = 0;
            break;
        case 1:
            u = 1, v = t;
            break;
        case 2:
            u = 1 - t, v = 1;
            break;
        default:
            u = 0, v = 1 - t;
            break;
        }
        v += 4 * bend * (u - 0.5) * (u - 0.5);
        double x = m[0] * u + m[1] * v + m[2], y = m[3] * u + m[4] * v + m[5], z = m[6] * u + m[7] * v + m[8];
        if (z == 0 || (z > 0) != (centre > 0) || !std::isfinite(x / z) || !std::isfinite(y / z))
            return whole; // part of the outline lies behind the camera: the layer may reach anywhere
        auto p = unstraightenPoint({x / z, y / z}, k, width, height);
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    double marginX = 4 + 0.01 * (maxX - minX), marginY = 4 + 0.01 * (maxY - minY);
    return {int(std::clamp(minX - marginX, 0.0, double(width))), int(std::clamp(minY - marginY, 0.0, double(height))),
            int(std::clamp(maxX + marginX, 0.0, double(width))), int(std::clamp(maxY + marginY, 0.0, double(height)))};
}

StraightExtent straightExtent(int width, int height, double k) {
    if (k == 0)
        return {-1, -1, width + 2.0, height + 2.0};
    double minX = std::numeric_limits<double>::infinity(), minY = minX, maxX = -minX, maxY = -minX;
    for (auto corner :
         {std::array<double, 2>{0, 0}, {width - 1.0, 0}, {0, height - 1.0}, {width - 1.0, height - 1.0}}) {
        auto p = straightenPoint(corner, k, width, height);
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
    }
    // Corners are pixel centres: one more pixel on every side, counted inclusively.
    return {minX - 1, minY - 1, maxX - minX + 3, maxY - minY + 3};
}

bool layerConstants(const DrawItem& item, const std::array<double, 9>& toPicture, const LayerColours& colours,
                    const LayerFrame& frame, Constants& constants) {
    cv::Matx33d graphicToPicture = matrixOf(toPicture);
    cv::Matx33d inverse = graphicToPicture.inv();
    cv::Vec3d centre = graphicToPicture * cv::Vec3d(0.5, 0.5, 1);
    if (centre[2] == 0)
        return false;
    double t = (inverse * cv::Vec3d(centre[0] / centre[2], centre[1] / centre[2], 1))[2];
    if (!std::isfinite(t) || std::abs(t) < 1e-300)
        return false;
    // The third coordinate is 1 at the graphic's centre and positive on its side of the horizon.
    inverse *= (t < 0 ? -1.0 : 1.0) / std::abs(t);
    // The shader works in single precision: constants it cannot hold, or
    // whose products with pixel positions it cannot, give no layer.
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(inverse.val[i]) || std::abs(inverse.val[i]) > 1e30)
            return false;

    const auto& look = item.look;
    float lens = item.onScreen ? 0.0f : float(frame.lensCurve);
    // A graphic fixed on the screen lies over the picture, not on the pitch:
    // it takes on neither the grass's texture, light and paint colour nor
    // the camera's grain, and nothing in the picture stands in front of it.
    bool onGround = !item.onScreen;
    bool matchGround = onGround && colours.colourMeasured;
    // A standing solid is seen in front of the grass, not painted on it: it
    // takes the field's light and shade, but not the fine texture of the
    // grass that happens to lie behind it in the picture.
    bool onGrass = onGround && item.kind != DrawStanding;
    constants = Constants{};
    constants.h0 = {float(inverse(0, 0)), float(inverse(0, 1)), float(inverse(0, 2)), 0};
    constants.h1 = {float(inverse(1, 0)), float(inverse(1, 1)), float(inverse(1, 2)), 0};
    constants.h2 = {float(inverse(2, 0)), float(inverse(2, 1)), float(inverse(2, 2)), 0};
    constants.size = {float(frame.width), float(frame.height), float(int(frame.format)), frame.bt709 ? 1.0f : 0.0f};
    constants.range = {frame.fullRange ? 1.0f : 0.0f, 1, item.alpha, float(frame.grainSeed % 251)};
    constants.tone = {look[2], look[3], look[4], look[5] * 0.017453292f};
    constants.look = {look[0], look[6], look[7], look[8]};
    constants.blend = {onGrass ? look[9] : 0.0f, matchGround ? look[10] : 0.0f, onGround ? look[11] : 0.0f,
                       onGround && item.playersInFront && frame.hasGround ? 1.0f : 0.0f};
    constants.field = {colours.field[0], colours.field[1], colours.field[2], item.keyTolerance};
    constants.key = {item.keySoftness, lens, item.bend, frame.hasGround ? 1.0f : 0.0f};
    constants.lineCol = {colours.line[0], colours.line[1], colours.line[2], matchGround ? look[1] : 0.0f};
    if (item.standWidth > 0) {
        auto left = unstraightenPoint(item.footLeft, lens, frame.width, frame.height);
        auto right = unstraightenPoint(item.footRight, lens, frame.width, frame.height);
        constants.foot = {float(left[0] + 0.5), float(left[1] + 0.5), float(right[0] + 0.5), float(right[1] + 0.5)};
        constants.stand = {float(item.standWidth), 0, 0, 0};
    }
    return true;
}

void Compositor::makeGroundPicture(const Constants& conversion, bool colourMeasured) {
    groundMade = !graphics.empty() && colourMeasured;
    if (groundMade) {
        drawPass(Program::Ground, groundFramebuffer, {0, 0, ground.width(), ground.height()}, conversion,
                 {&picture, nullptr, nullptr, nullptr});
        generateMips(ground);
    } else if (!graphics.empty()) {
        generateMips(picture); // layers read the picture's own mean instead
    } else {
        return;
    }
    if (report)
        report->mark("ground");
}

void Compositor::uploadGraphic(uint64_t id, const cv::Mat& picture) {
    if (picture.empty()) {
        graphics.erase(id);
        return;
    }
    if (picture.type() != CV_8UC4)
        throw std::runtime_error("A graphic's picture must be 8-bit with four channels.");
    int w = picture.cols, h = picture.rows;
    GraphicTexture& entry = graphics[id];
    if (entry.width != w || entry.height != h) {
        entry = GraphicTexture{};
        entry.upload = Texture("Graphic texture", w, h, TextureFormat::RGBA8);
        entry.texture = Texture("Graphic texture", w, h, TextureFormat::RGBA16F, mipLevels(w, h));
        entry.target = RenderTarget("Graphic target", entry.texture);
        entry.width = w;
        entry.height = h;
        entry.aspect = double(w) / h;
    }
    uploadTexels(entry.upload, picture.data, ptrdiff_t(picture.step[0]), w, h, TexelLayout::BGRA);
    checkGpu("Graphic upload");

    Constants constants;
    constants.size = {float(w), float(h), 0, 0};
    drawPass(Program::Load, entry.target, {0, 0, w, h}, constants, {&entry.upload, nullptr, nullptr, nullptr});
    generateMips(entry.texture);
    entry.version = ++graphicUploads;
}

const GraphicTexture* Compositor::graphicTexture(uint64_t id) const {
    auto found = graphics.find(id);
    return found == graphics.end() ? nullptr : &found->second;
}

bool Compositor::drawLayer(const VideoFrame& frame, const DrawItem& item, const std::array<double, 9>& toPicture,
                           PixelRect rectangle, const Texture& texture, const LayerColours& colours, uint32_t grainSeed,
                           double lensCurve, bool first) {
    LayerFrame layer{width, height, format, frame.bt709, frame.fullRange, grainSeed, lensCurve, groundMade};
    Constants constants;
    if (rectangle.empty() || !layerConstants(item, toPicture, colours, layer, constants))
        return false;
    int w = rectangle.right - rectangle.left, h = rectangle.bottom - rectangle.top;
    PixelArea area{rectangle.left, rectangle.top, w, h};
    if (!first)
        copyTexture(output, working, area);
    Program program = item.standWidth > 0 ? Program::CompositeStands : Program::Composite;
    layerAnisotropic = footprintsStayNarrow(toPicture, item.bend, texture.width(), texture.height());
    drawPass(program, outputFramebuffer, {0, 0, width, height}, constants,
             {&picture, &texture, &ground, first ? &picture : &working}, area);
    layerAnisotropic = true;
    if (report)
        report->mark(timingLabel(item.kind));
    return true;
}

void Compositor::drawItems(const VideoFrame& frame, const std::vector<DrawItem>& items, const LayerColours& colours,
                           uint32_t grainSeed, double lensCurve) {
    if (!output)
        return;
    if (report)
        report->mark("idle");
    // The output starts as the picture itself (the empty layer), so that
    // each layer touches only its own rectangle and leaves every pixel it
    // does not change. A plain copy: the software rasteriser would run the
    // whole Composite program for every pixel.
    Constants empty;
    empty.size = {0, 0, float(width), float(height)};
    drawPass(Program::Blit, outputFramebuffer, {0, 0, width, height}, empty, {&picture, nullptr, nullptr, nullptr});

    bool drawn = false;
    for (const DrawItem& item : items) {
        if (item.alpha <= 0)
            continue;
        if (item.kind == DrawFlat) {
            const GraphicTexture* graphic = graphicTexture(item.id);
            if (!graphic)
                continue;
            PixelRect rectangle = scissorRectangle(item.toPicture, item.bend, item.onScreen, width, height, lensCurve);
            drawn |= drawLayer(frame, item, item.toPicture, rectangle, graphic->texture, colours, grainSeed, lensCurve,
                               !drawn);
            continue;
        }
        // Shadows and standing solids are drawn by the 3D renderer first;
        // a compositor without one (tools, tests) skips them.
        if (!solidLayers)
            continue;
        if (item.kind == DrawShadow) {
            SolidPicture shadow = solidLayers->shadow(item);
            if (!shadow.texture)
                continue;
            const Placement& s = shadow.whole;
            cv::Matx33d inSquare(s.scale[0], 0, s.offset[0], 0, s.scale[1], s.offset[1], 0, 0, 1);
            auto toPicture = arrayOf(matrixOf(item.toPicture) * inSquare);
            PixelRect rectangle = scissorRectangle(toPicture, item.bend, item.onScreen, width, height, lensCurve);
            drawn |=
                drawLayer(frame, item, toPicture, rectangle, *shadow.texture, colours, grainSeed, lensCurve, !drawn);
        } else if (item.kind == DrawStanding) {
            bool smooth = lensCurve != 0 || item.look[7] > 0;
            SolidPicture solid = solidLayers->standing(item, straightExtent(width, height, lensCurve), smooth);
            if (!solid.texture)
                continue;
            PixelRect rectangle =
                scissorRectangle(placementMatrix(solid.covers), 0, item.onScreen, width, height, lensCurve);
            drawn |= drawLayer(frame, item, placementMatrix(solid.whole), rectangle, *solid.texture, colours, grainSeed,
                               lensCurve, !drawn);
        }
    }
    if (!drawn && report)
        report->mark("blend flat"); // the empty layer
}

} // namespace vdt
