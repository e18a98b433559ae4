// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The 3D renderer. Map:
//   constants and geometry   the 240-byte block, the box, `clip` for both passes
//   level of detail          how many pixels a unit of the box spans
//   GPU objects              a model's mesh, coarser levels and textures
//                            (Solid), a shadow entry
//   SolidRenderer            creation, the targets and their size, drawSolid,
//                            drawShadow with its cache, the compositor's two layers
#include "solids/solid_renderer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <opencv2/core.hpp>

#include "compositor/compositor.h"
#include "models/prepare.h"
#include "solids/detail.h"

namespace vdt {

// The program text of solids/shaders/solid.glsl, embedded by the build.
extern const char* const solidShaderText;

struct SolidConstants {
    float clip[16];
    float place[12];
    float normals[12];
    float eye[4];
    float light[4];
    float colour[4];
    float kind[4];
    float material[4];
};
static_assert(sizeof(SolidConstants) == 240, "the programs read a block of 240 bytes");

namespace {

constexpr int shadowSize = 256;

// The rectangle starts this far into the solid targets (the sizing rule
// leaves 64 pixels spare). A software rasteriser shares a draw out among
// its threads by 64-pixel tiles, and a small solid drawn from the corner
// would lie on as few of them as it can: one on the tiles' borders spans up
// to three times as many, and draws a detailed model about a tenth faster.
constexpr int targetMargin = 32;

// The programs in the order they are compiled.
enum ProgramIndex : size_t { SolidProgram, SolidCutProgram, ShadowProgram, ShadowCutProgram, BlurProgram };

cv::Matx44d matrix44(const std::array<double, 16>& m) {
    return cv::Matx44d(m.data());
}

cv::Matx34d matrix34(const std::array<double, 12>& m) {
    return cv::Matx34d(m.data());
}

// The eight corners of the solid's box in its own units.
std::array<cv::Vec4d, 8> boxCorners(const Model& model, bool isPicture) {
    double x0 = 0, x1 = 1, y0 = 0, y1 = 1, z1 = 1;
    if (!isPicture) {
        x0 = -model.width / 2.0, x1 = model.width / 2.0;
        y0 = -model.depth / 2.0, y1 = model.depth / 2.0;
        z1 = model.height;
    }
    std::array<cv::Vec4d, 8> corners;
    for (int i = 0; i < 8; ++i)
        corners[size_t(i)] = {i & 1 ? x1 : x0, i & 2 ? y1 : y0, i & 4 ? z1 : 0.0, 1};
    return corners;
}

// The most pixels one unit of the solid's own space spans in its box, from
// the box's corners in pixels: along each axis the longest projected edge
// over its length, the three combined as the root of their squares' sum (a
// step's projection is at most that times its length).
double pixelsPerUnit(const std::array<cv::Vec2d, 8>& pixels, const Model& model, bool isPicture) {
    const double extent[3] = {isPicture ? 1.0 : model.width, isPicture ? 1.0 : model.depth,
                              isPicture ? 1.0 : model.height};
    double sum = 0;
    for (int axis = 0; axis < 3; ++axis) {
        if (!(extent[axis] > 0))
            continue;
        double longest = 0;
        for (int i = 0; i < 8; ++i)
            if (!(i & (1 << axis)))
                longest = std::max(longest, cv::norm(pixels[size_t(i)] - pixels[size_t(i | (1 << axis))]));
        sum += (longest / extent[axis]) * (longest / extent[axis]);
    }
    return std::sqrt(sum);
}

void putRows(float* into, const cv::Matx44d& m, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            into[r * 4 + c] = float(m(r, c));
}

// The inverse transpose of place's 3 x 3 (with the flat slab's missing
// third column made up first), identity when it cannot be inverted.
cv::Matx33d normalMatrix(const cv::Matx44d& place, bool flatSlab) {
    cv::Matx33d m = place.get_minor<3, 3>(0, 0);
    if (flatSlab) {
        cv::Vec3d a(m(0, 0), m(1, 0), m(2, 0)), b(m(0, 1), m(1, 1), m(2, 1));
        cv::Vec3d c = a.cross(b);
        double length = cv::norm(c);
        if (length > 0)
            c /= length;
        for (int r = 0; r < 3; ++r)
            m(r, 2) = c[r];
    }
    if (std::abs(cv::determinant(m)) <= 1e-30)
        return cv::Matx33d::eye();
    return m.inv().t();
}

// Whether the eye sees the slab's front face (its z = 1 side).
bool frontSeen(const SolidView& view) {
    cv::Matx44d place = matrix44(view.place);
    cv::Vec4d centre = place * cv::Vec4d(0.5, 0.5, 0.5, 1);
    cv::Vec3d a(place(0, 0), place(1, 0), place(2, 0)), b(place(0, 1), place(1, 1), place(2, 1));
    cv::Vec3d toEye(view.eye[0] - centre[0], view.eye[1] - centre[1], view.eye[2] - centre[2]);
    return toEye.dot(a.cross(b)) >= 0;
}

GpuSampler makeSampler(Wrap wrap, float anisotropy) {
    return GpuSampler("3D sampler", {wrap, anisotropy});
}

// A shadow texture: one channel, read as black with it as alpha.
Texture shadowTexture() {
    Texture texture("3D picture", shadowSize, shadowSize, TextureFormat::R8, mipLevels(shadowSize, shadowSize));
    readRedAsAlpha(texture);
    return texture;
}

// Where ModelVertex keeps position, normal, texture coordinates and colour.
const std::vector<VertexAttribute> vertexLayout = {{3, VertexAttribute::Type::Float, 0},
                                                   {3, VertexAttribute::Type::Float, 12},
                                                   {2, VertexAttribute::Type::Float, 24},
                                                   {4, VertexAttribute::Type::UnsignedByteNormalised, 32}};

} // namespace

bool TargetSizing::fit(int width, int height) {
    int needW = needed(width), needH = needed(height);
    if (w >= needW && h >= needH) {
        if (double(w) * h >= 3.0 * needW * needH) {
            if (++oversized >= keepDraws) {
                w = needW, h = needH, oversized = 0;
                return true;
            }
        } else {
            oversized = 0;
        }
        return false;
    }
    w = std::max(w, needW), h = std::max(h, needH), oversized = 0;
    return true;
}

// A model on the GPU: its vertices, indices and textures, uploaded once,
// with its parts' coarser levels after its own vertices and indices.
struct SolidRenderer::Solid {
    std::shared_ptr<const Model> model;
    uint64_t serial = 0; // which upload this is, for the shadow cache
    GpuMesh mesh;
    std::vector<Texture> textures; // empty where the model's picture is none
    ModelDetail detail;            // its firstIndex values count from the model's last index

    Solid(std::shared_ptr<const Model> shape, uint64_t number) : model(std::move(shape)), serial(number) {
        const Model& m = *model;
        detail = simplifyModel(m);
        // Immutable buffers, so each is made whole first.
        std::vector<ModelVertex> allVertices(m.vertices);
        allVertices.insert(allVertices.end(), detail.vertices.begin(), detail.vertices.end());
        std::vector<uint32_t> allIndices(m.indices);
        allIndices.insert(allIndices.end(), detail.indices.begin(), detail.indices.end());
        static_assert(sizeof(ModelVertex) == 36, "the vertex layout covers the whole vertex");
        mesh = GpuMesh("3D shape", allVertices.data(), allVertices.size() * sizeof(ModelVertex), sizeof(ModelVertex),
                       vertexLayout, allIndices.data(), allIndices.size());
        for (const cv::Mat& picture : m.textures)
            textures.push_back(uploadTexture(picture));
    }

    static Texture uploadTexture(const cv::Mat& picture) {
        if (picture.empty() || picture.type() != CV_8UC4)
            return {};
        Texture texture("3D texture", picture.cols, picture.rows, TextureFormat::SRGB8A8,
                        mipLevels(picture.cols, picture.rows));
        uploadTexels(texture, picture.data, ptrdiff_t(picture.step[0]), picture.cols, picture.rows, TexelLayout::BGRA);
        generateMips(texture);
        checkGpu("3D texture");
        return texture;
    }
};

// A solid's shadow and what it was drawn with.
struct SolidRenderer::Shadow {
    Texture texture;
    RenderTarget target;
    std::array<double, 4> ground{};
    bool drawn = false;
    std::array<double, 16> place{};
    std::array<double, 3> light{};
    bool isPicture = false, thick = false, front = false;
    uint64_t pictureVersion = 0, solid = 0;
};

SolidRenderer::SolidRenderer(Compositor* owner, int samples) : compositor(owner) {
    std::string text = solidShaderText;
    programs = compilePrograms(
        text, {{"PS", {}}, {"PS", {{"ALPHA_CUT", "1"}}}, {"Shadow", {}}, {"Shadow", {{"ALPHA_CUT", "1"}}}});
    std::vector<GpuProgram> blur = compilePrograms("#define BLUR_VERTEX 1\n" + text, {{"Blur", {}}});
    programs.push_back(std::move(blur.at(0)));
    // The blur and a slab's edges read at a level of their own choosing,
    // where anisotropy means nothing; a software rasteriser still walks an
    // anisotropic footprint from the derivatives there, and the edges' are
    // degenerate (their picture coordinates do not change across the
    // thickness): through the anisotropic sampler they made a thick slab's
    // draw two to nine times as long.
    samplers = {makeSampler(Wrap::Repeat, 8), makeSampler(Wrap::ClampToEdge, 8), makeSampler(Wrap::ClampToEdge, 1)};
    constants = GpuBuffer("3D constants", sizeof(SolidConstants), BufferUse::Constants);
    noVertices = GpuMesh("3D layout");
    sampleCount = samples > 0 ? samples : halfFloatTargetSamples();
    for (size_t i = 0; i < scratch.size(); ++i) {
        scratch[i] = shadowTexture();
        scratchTargets[i] = RenderTarget("3D picture", scratch[i]);
    }
}

SolidRenderer::~SolidRenderer() = default;

void SolidRenderer::setModel(uint64_t key, std::shared_ptr<const Model> model) {
    if (!model) {
        solids.erase(key);
        shadows.erase(key);
        return;
    }
    auto found = solids.find(key);
    if (found != solids.end() && found->second->model == model)
        return;
    solids[key] = std::make_unique<Solid>(std::move(model), ++solidsMade);
}

void SolidRenderer::mark(const char* label) {
    if (TimingReport* report = compositor ? compositor->timing() : nullptr)
        report->mark(label);
}

void SolidRenderer::makeTargets() {
    // The old ones go first, so that both never occupy memory together.
    drawTarget = DepthRenderTarget();
    resolved = RenderTarget();
    colourSamples = MultisampleTexture();
    depth = MultisampleTexture();
    colour = Texture();
    int w = sizing.width(), h = sizing.height();
    colour = Texture("3D picture", w, h, TextureFormat::RGBA16F, mipLevels(w, h));
    resolved = RenderTarget("3D picture", colour);
    depth = MultisampleTexture("3D depth picture", w, h, TargetStorage::Depth32F, sampleCount);
    if (sampleCount > 1) {
        colourSamples = MultisampleTexture("3D picture", w, h, TargetStorage::ColourHalfFloat, sampleCount);
        drawTarget = DepthRenderTarget("3D picture", colourSamples, depth);
    } else {
        drawTarget = DepthRenderTarget("3D picture", colour, depth);
    }
}

// Draws the parts the view shows, with the constants' matrices already set:
// a slab's edges and its seen face, or a model's opaque parts then its
// blended ones, each at the coarsest level that departs from it by at most
// half a pixel where a unit spans `pixels` pixels. Answers the triangles
// drawn.
uint64_t SolidRenderer::drawParts(RenderPass& pass, const Solid& solid, const SolidView& view,
                                  const Texture* pictureTexture, bool front, SolidConstants& block, bool shadowPass,
                                  double pixels) {
    const Model& model = *solid.model;
    uint64_t triangles = 0;
    // Solids are depth tested and written, source over; shadows keep the
    // densest silhouette.
    Blending blending = shadowPass ? Blending::Max : Blending::PremultipliedOver;
    DepthTest depth = shadowPass ? DepthTest::Off : DepthTest::NearerOrEqual;
    auto draw = [&](const ModelPart& part, float kind, const Texture* texture, const GpuSampler& sampler,
                    size_t index) {
        if (texture && !*texture)
            texture = nullptr;
        std::copy(part.baseColour, part.baseColour + 4, block.colour);
        block.kind[0] = kind;
        block.kind[1] = texture ? 1.0f : 0.0f;
        block.kind[2] = float(part.alphaMode);
        block.kind[3] = 0;
        block.material[0] = part.metal;
        block.material[1] = part.rough;
        bool cut = kind == 0 && part.alphaMode == AlphaCut;
        const GpuProgram& program =
            programs[shadowPass ? (cut ? ShadowCutProgram : ShadowProgram) : (cut ? SolidCutProgram : SolidProgram)];
        writeConstants(constants, &block, sizeof block);
        uint64_t first = part.firstIndex, count = part.indexCount;
        const std::vector<DetailLevel>& levels = solid.detail.parts[index];
        if (int level = chooseLevel(levels, pixels); level >= 0) {
            first = model.indices.size() + levels[size_t(level)].firstIndex;
            count = levels[size_t(level)].indexCount;
        }
        triangles += count / 3;
        DrawCall call;
        call.pipeline = {&program, blending, depth, {}};
        call.textures[0] = {texture, &sampler};
        call.constants = &constants;
        call.mesh = &solid.mesh;
        call.firstIndex = uint32_t(first);
        call.indexCount = uint32_t(count);
        pass.draw(call);
    };
    if (view.isPicture) {
        if (view.thick && model.parts.size() > SlabEdges)
            draw(model.parts[SlabEdges], 2, pictureTexture, samplers[2], SlabEdges);
        size_t face = front ? 0 : 1;
        if (face < model.parts.size())
            draw(model.parts[face], 1, pictureTexture, samplers[1], face);
    } else {
        for (bool blended : {false, true})
            for (size_t index = 0; index < model.parts.size(); ++index) {
                const ModelPart& part = model.parts[index];
                if ((part.alphaMode == AlphaBlended) != blended)
                    continue;
                const Texture* texture = part.texture >= 0 && size_t(part.texture) < solid.textures.size()
                                             ? &solid.textures[size_t(part.texture)]
                                             : nullptr;
                draw(part, 0, texture, samplers[0], index);
            }
    }
    return triangles;
}

SolidDraw SolidRenderer::drawSolid(uint64_t key, const SolidView& view, const PictureArea& picture,
                                   const Texture* pictureTexture, bool smooth) {
    auto found = solids.find(key);
    if (found == solids.end() || (view.isPicture && !pictureTexture))
        return {};
    const Solid& solid = *found->second;
    cv::Matx44d place = matrix44(view.place);
    cv::Matx34d camera = matrix34(view.toPicture);

    // 1-3. The box's projection gives the pixel rectangle and the depth range.
    cv::Matx34d toPixels = camera * place;
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, near = INFINITY, far = 0;
    bool behind = false, seen = false;
    std::array<cv::Vec2d, 8> cornerPixels;
    std::array<cv::Vec4d, 8> corners = boxCorners(*solid.model, view.isPicture);
    for (size_t i = 0; i < corners.size(); ++i) {
        cv::Vec3d p = toPixels * corners[i];
        if (!(p[2] > 0)) {
            behind = true;
            continue;
        }
        seen = true;
        cornerPixels[i] = {p[0] / p[2], p[1] / p[2]};
        minX = std::min(minX, p[0] / p[2]), maxX = std::max(maxX, p[0] / p[2]);
        minY = std::min(minY, p[1] / p[2]), maxY = std::max(maxY, p[1] / p[2]);
        near = std::min(near, p[2]), far = std::max(far, p[2]);
    }
    if (!seen)
        return {};
    PixelRect rect;
    if (behind) {
        near = 0.01 * far;
        rect = {int(std::floor(picture.left)), int(std::floor(picture.top)), int(std::ceil(picture.right)),
                int(std::ceil(picture.bottom))};
    } else {
        rect = {int(std::floor(std::max(picture.left, minX - 2))), int(std::floor(std::max(picture.top, minY - 2))),
                int(std::ceil(std::min(picture.right, maxX + 2))), int(std::ceil(std::min(picture.bottom, maxY + 2)))};
    }
    if (rect.empty())
        return {};

    // 4. Targets.
    int rectW = rect.right - rect.left, rectH = rect.bottom - rect.top;
    if (sizing.fit(rectW, rectH) || !colour)
        makeTargets();
    int tw = sizing.width(), th = sizing.height();

    // 5. Metres to the target: picture pixels with the rectangle's corner
    // `targetMargin` pixels into the target, depth from 0.9 near to 1.1 far.
    double n = 0.9 * near, f = 1.1 * far;
    double a = f / (f - n), b = n * f / (n - f); // z/w = a + b/w: 0 at n, 1 at f
    cv::Matx14d wRow(camera(2, 0), camera(2, 1), camera(2, 2), camera(2, 3));
    cv::Matx14d one(0, 0, 0, 1);
    auto row = [&](int r) { return cv::Matx14d(camera(r, 0), camera(r, 1), camera(r, 2), camera(r, 3)); };
    cv::Matx14d clipX = row(0) * (2.0 / tw) + wRow * ((0.5 - rect.left + targetMargin) * 2.0 / tw - 1);
    cv::Matx14d clipY = row(1) * (2.0 / th) + wRow * ((0.5 - rect.top + targetMargin) * 2.0 / th - 1);
    cv::Matx14d clipZ = wRow * (2 * a - 1) + one * (2 * b); // GL's depth runs -1 to 1 before the range
    SolidConstants block{};
    for (int c = 0; c < 4; ++c) {
        block.clip[c] = float(clipX(0, c));
        block.clip[4 + c] = float(clipY(0, c));
        block.clip[8 + c] = float(clipZ(0, c));
        block.clip[12 + c] = float(wRow(0, c));
    }
    // 7. Place, normals, eye and light.
    putRows(block.place, place, 3);
    cv::Matx33d normals = normalMatrix(place, view.isPicture && !view.thick);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block.normals[r * 4 + c] = float(normals(r, c));
    for (int k = 0; k < 3; ++k) {
        block.eye[k] = float(view.eye[size_t(k)]);
        block.light[k] = float(view.light[size_t(k)]);
    }
    block.eye[3] = 1;
    block.light[3] = 0.5f;

    // 6. Cleared to transparent and farthest; the parts set their states.
    uint64_t triangles = 0;
    {
        RenderPass pass(drawTarget, {0, 0, tw, th});
        pass.clear({0, 0, 0, 0}, 1);

        // 8. The parts.
        // The full mesh when the camera is inside the box: a unit there spans
        // more pixels than the box's corners tell.
        double pixels = behind ? INFINITY : pixelsPerUnit(cornerPixels, *solid.model, view.isPicture);
        triangles =
            drawParts(pass, solid, view, pictureTexture, view.isPicture && frontSeen(view), block, false, pixels);
        checkGpu("3D state");
    }

    // 9. Resolve, and mips when asked for.
    if (sampleCount > 1)
        resolveTarget(drawTarget, resolved, tw, th);
    mark("solid draw");
    if (smooth) {
        generateMips(colour);
        mark("solid smooth");
    }
    return {&colour, rect, targetMargin, targetMargin, tw, th, triangles};
}

ShadowDraw SolidRenderer::drawShadow(uint64_t key, const SolidView& view, const Texture* pictureTexture,
                                     uint64_t pictureVersion) {
    auto found = solids.find(key);
    const auto& light = view.light;
    if (found == solids.end() || light[2] < 0.05 || (view.isPicture && !pictureTexture))
        return {};
    const Solid& solid = *found->second;
    bool front = view.isPicture && frontSeen(view);

    // 2. The stored shadow when nothing it depends on has changed.
    std::unique_ptr<Shadow>& entry = shadows[key];
    if (!entry)
        entry = std::make_unique<Shadow>();
    Shadow& shadow = *entry;
    if (shadow.drawn && shadow.place == view.place && shadow.light == light && shadow.isPicture == view.isPicture &&
        shadow.thick == view.thick && shadow.front == front && shadow.pictureVersion == pictureVersion &&
        shadow.solid == solid.serial)
        return {&shadow.texture, shadow.ground, true};

    // 3. The box cast along the light onto the ground, widened by the blur.
    cv::Matx44d place = matrix44(view.place);
    double lx = light[0] / light[2], ly = light[1] / light[2];
    double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY, top = -INFINITY, low = INFINITY;
    std::array<cv::Vec2d, 8> cast;
    std::array<cv::Vec4d, 8> corners = boxCorners(*solid.model, view.isPicture);
    for (size_t i = 0; i < corners.size(); ++i) {
        cv::Vec4d p = place * corners[i];
        double x = p[0] - p[2] * lx, y = p[1] - p[2] * ly;
        cast[i] = {x, y};
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
        top = std::max(top, p[2]), low = std::min(low, p[2]);
    }
    low = std::max(0.0, low);
    double sigma = 0.03 + 0.035 * top + 0.05 * low;
    double x0 = minX - 3.2 * sigma, y0 = minY - 3.2 * sigma;
    double width = maxX - minX + 6.4 * sigma, height = maxY - minY + 6.4 * sigma;
    if (!(width > 0 && width < 10000 && height > 0 && height < 10000))
        return {};

    // 4. The solid's silhouette along the light, 256 x 256 over that rectangle.
    SolidConstants block{};
    const float rows[16] = {float(2 / width),
                            0,
                            float(-2 * lx / width),
                            float(-2 * x0 / width - 1),
                            0,
                            float(2 / height),
                            float(-2 * ly / height),
                            float(-2 * y0 / height - 1),
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            0,
                            1};
    std::copy(rows, rows + 16, block.clip);
    putRows(block.place, place, 3);
    cv::Matx33d normals = normalMatrix(place, view.isPicture && !view.thick);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            block.normals[r * 4 + c] = float(normals(r, c));
    for (cv::Vec2d& corner : cast)
        corner = {corner[0] * shadowSize / width, corner[1] * shadowSize / height};
    const PixelArea square{0, 0, shadowSize, shadowSize};
    uint64_t triangles = 0;
    {
        RenderPass pass(scratchTargets[0], square);
        pass.clear({0, 0, 0, 0});
        triangles = drawParts(pass, solid, view, pictureTexture, front, block, true,
                              pixelsPerUnit(cast, *solid.model, view.isPicture));
    }
    mark("shadow draw");

    // 5. Softened across, then down into the entry's own texture.
    if (!shadow.texture) {
        shadow.texture = shadowTexture();
        shadow.target = RenderTarget("3D picture", shadow.texture);
    }
    auto soften = [&](const Texture& from, const RenderTarget& into, double stepX, double stepY) {
        double step = std::max(stepX, stepY);
        double level = std::max(0.0, std::log2(step * shadowSize));
        // Only the two levels the blur reads between are made: each level
        // is a pass of its own, and most of a shadow's cost on a software
        // rasteriser.
        int top = std::min(int(level) + 1, mipLevels(shadowSize, shadowSize) - 1);
        limitLevels(from, top);
        generateMips(from);
        SolidConstants blur{};
        blur.kind[3] = float(level);
        blur.material[2] = float(stepX);
        blur.material[3] = float(stepY);
        writeConstants(constants, &blur, sizeof blur);
        DrawCall call;
        call.pipeline.program = &programs[BlurProgram];
        call.textures[0] = {&from, &samplers[2]};
        call.constants = &constants;
        call.mesh = &noVertices;
        RenderPass(into, square).draw(call);
    };
    soften(scratch[0], scratchTargets[1], sigma / width * 0.75, 0);
    soften(scratch[1], shadow.target, 0, sigma / height * 0.75);
    checkGpu("3D state");

    // 6. Mips, and what it was drawn with.
    generateMips(shadow.texture);
    mark("shadow soften");
    shadow.drawn = true;
    ++shadowDraws;
    shadow.ground = {x0, y0, width, height};
    shadow.place = view.place;
    shadow.light = light;
    shadow.isPicture = view.isPicture;
    shadow.thick = view.thick;
    shadow.front = front;
    shadow.pictureVersion = pictureVersion;
    shadow.solid = solid.serial;
    return {&shadow.texture, shadow.ground, false, triangles};
}

SolidPicture SolidRenderer::shadow(const DrawItem& item) {
    const GraphicTexture* graphic = compositor ? compositor->graphicTexture(item.id) : nullptr;
    ShadowDraw drawn =
        drawShadow(item.id, item.solid, graphic ? &graphic->texture : nullptr, graphic ? graphic->version : 0);
    SolidPicture picture;
    if (!drawn.texture)
        return picture;
    picture.texture = drawn.texture;
    picture.whole = {{drawn.ground[2], drawn.ground[3]}, {drawn.ground[0], drawn.ground[1]}};
    picture.covers = picture.whole;
    return picture;
}

SolidPicture SolidRenderer::standing(const DrawItem& item, const StraightExtent& extent, bool smooth) {
    const GraphicTexture* graphic = compositor ? compositor->graphicTexture(item.id) : nullptr;
    PictureArea area{extent.x, extent.y, extent.x + extent.width, extent.y + extent.height};
    SolidDraw drawn = drawSolid(item.id, item.solid, area, graphic ? &graphic->texture : nullptr, smooth);
    SolidPicture picture;
    if (!drawn.texture)
        return picture;
    const PixelRect& r = drawn.rectangle;
    picture.texture = drawn.texture;
    picture.covers = {{double(r.right - r.left), double(r.bottom - r.top)}, {double(r.left), double(r.top)}};
    picture.whole = {{double(drawn.targetWidth), double(drawn.targetHeight)},
                     {double(r.left - drawn.originX), double(r.top - drawn.originY)}};
    return picture;
}

} // namespace vdt
