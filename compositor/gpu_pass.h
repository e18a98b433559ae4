// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Drawing on the GPU: samplers, vertex data, and the render pass through
// which the compositor and the 3D renderer draw everything they draw. A pass
// binds one target with its viewport; each draw in it names its program, its
// pipeline state (blending, depth, scissor), the textures it reads with their
// samplers, its constant block and its vertices. The state is set whole for
// every draw, so that no renderer depends on what another left behind.
// Every call needs a current context (gpu_context.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "compositor/gpu.h"

namespace vdt {

enum class Wrap : uint8_t {
    ClampToEdge,
    Repeat,
};

// How a sampler reads: trilinearly between mip levels, linearly within one.
struct SamplerSettings {
    Wrap wrap = Wrap::ClampToEdge;
    float anisotropy = 1;   // more than 1: anisotropic filtering up to that ratio
    float minLevel = -1000; // the lowest level of detail taken
};

class GpuSampler {
public:
    GpuSampler() = default;
    GpuSampler(const char* name, const SamplerSettings& settings);
    ~GpuSampler();
    GpuSampler(GpuSampler&& other) noexcept;
    GpuSampler& operator=(GpuSampler&& other) noexcept;

    unsigned id() const { return sampler; }
    explicit operator bool() const { return sampler != 0; }

private:
    unsigned sampler = 0;
};

// One attribute of a vertex, read from `offset` bytes into it.
struct VertexAttribute {
    enum class Type : uint8_t {
        Float,                  // `count` 32-bit floats
        UnsignedByteNormalised, // `count` bytes read as 0 to 1
    };
    int count = 0;
    Type type = Type::Float;
    uint32_t offset = 0;
};

// Vertices and 32-bit triangle indices in immutable buffers with their
// layout (attribute i at location i). A mesh made from its name alone has
// no vertices: a draw of it is one triangle whose three corners the vertex
// program places.
class GpuMesh {
public:
    GpuMesh() = default;
    explicit GpuMesh(const char* name);
    GpuMesh(const char* name, const void* vertices, size_t vertexBytes, uint32_t stride,
            const std::vector<VertexAttribute>& layout, const uint32_t* indices, size_t indexCount);
    ~GpuMesh();
    GpuMesh(GpuMesh&& other) noexcept;
    GpuMesh& operator=(GpuMesh&& other) noexcept;

    explicit operator bool() const { return vertexArray != 0; }

private:
    friend class RenderPass;
    void release();
    unsigned vertexArray = 0, vertices = 0, indices = 0;
};

enum class Blending : uint8_t {
    Off,               // the draw overwrites its target
    PremultipliedOver, // source + (1 - source alpha) destination
    Max,               // the larger of source and destination, per channel
};

enum class DepthTest : uint8_t {
    Off,
    NearerOrEqual, // drawn where no nearer depth was written; depth written
};

struct PipelineState {
    const GpuProgram* program = nullptr;
    Blending blending = Blending::Off;
    DepthTest depth = DepthTest::Off;
    std::optional<PixelArea> scissor; // none: the whole viewport
};

// A texture a draw reads at a unit, and how. An empty binding leaves the
// unit without a texture.
struct TextureBinding {
    const Texture* texture = nullptr;
    const GpuSampler* sampler = nullptr;
};

inline constexpr size_t textureUnits = 4;

struct DrawCall {
    PipelineState pipeline;
    std::array<TextureBinding, textureUnits> textures{};
    const GpuBuffer* constants = nullptr; // the program's block 0
    const GpuMesh* mesh = nullptr;
    // The triangles of these of a mesh's indices (a mesh without vertices
    // has none).
    uint32_t firstIndex = 0, indexCount = 0;
};

// Writes a constant block whole. New storage each time lets the driver
// keep the old contents for draws still queued.
void writeConstants(const GpuBuffer& block, const void* data, size_t bytes);

// Draws into one target over one viewport, until it goes. Passes follow
// each other; they do not nest.
class RenderPass {
public:
    RenderPass(const RenderTarget& target, PixelArea viewport);
    RenderPass(const DepthRenderTarget& target, PixelArea viewport);
    ~RenderPass();
    RenderPass(const RenderPass&) = delete;
    RenderPass& operator=(const RenderPass&) = delete;

    // Every pixel of the target, whatever the viewport.
    void clear(const std::array<float, 4>& colour);
    // Colour and depth, for a depth target.
    void clear(const std::array<float, 4>& colour, float depth);
    void draw(const DrawCall& call);

private:
    unsigned framebuffer = 0;
    bool hasDepth = false;
};

// The window surface current on this context, drawn into outside passes:
// its back buffer filled with one colour over width x height (the operator
// window before its widgets are drawn), the first pixels of a target copied
// into it (scaled from `from` to `to` pixels, nearest), and its pixels read
// back (rows bottom first, as the window holds them).
void clearWindow(int width, int height, const std::array<float, 4>& colour);
void copyToWindow(const RenderTarget& target, PixelArea from, PixelArea to);
std::vector<uint8_t> readWindowPixels(PixelArea area, TexelLayout layout);

} // namespace vdt
