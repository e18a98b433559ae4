// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The GPU operations the compositor, the 3D renderer and the windows rely on,
// over OpenGL 4.5 core. Every call needs a current context (gpu_context.h).
// Failures throw "<name> failed (0x%08lx)" with the GL error or status code.
// Formats, objects, programs and fences are typed here, and drawing goes
// through the passes of gpu_pass.h, so that no other file needs a GL name or
// constant: only the operator window hands texture names (`Texture::id`) to
// its widget toolkit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "records/gpu_handles.h"

namespace vdt {

[[noreturn]] void throwGpuFailure(const char* name, unsigned long code);
// Throws for `name` if GL has recorded an error since the last check.
void checkGpu(const char* name);

// Levels of a full mip chain for a w x h texture.
int mipLevels(int width, int height);

// How a texture stores its texels.
enum class TextureFormat : uint8_t {
    R8,      // one 8-bit channel
    RG8,     // two 8-bit channels
    RGBA8,   // four 8-bit channels
    RGB10A2, // 10-bit colour channels, 2-bit alpha
    RGBA16F, // four half floats
    SRGB8A8, // four 8-bit channels, the colours sRGB-coded
};

// The order of a texel's channels in memory, one byte each, for uploads and
// read-backs.
enum class TexelLayout : uint8_t {
    Red,
    RedGreen,
    RGBA,
    BGRA,
};
int bytesPerTexel(TexelLayout layout);

// A rectangle of a texture's or target's pixels, from its first row.
struct PixelArea {
    int x = 0, y = 0, width = 0, height = 0;
};

// A 2D texture with immutable storage.
class Texture {
public:
    Texture() = default;
    Texture(const char* name, int width, int height, TextureFormat format, int levels = 1);
    ~Texture();
    Texture(Texture&& other) noexcept;
    Texture& operator=(Texture&& other) noexcept;

    // An 8-bit BGRA picture as an RGBA8 texture that is sampled linearly and
    // clamped at its edges (the operator window's pictures).
    static Texture fromPicture(const char* name, const cv::Mat& bgra);

    unsigned id() const { return texture; }
    SharedTexture shared() const { return {texture}; }
    int width() const { return w; }
    int height() const { return h; }
    explicit operator bool() const { return texture != 0; }

private:
    unsigned texture = 0;
    int w = 0, h = 0;
};

// A framebuffer drawing into level 0 of one texture.
class RenderTarget {
public:
    RenderTarget() = default;
    RenderTarget(const char* name, const Texture& texture);
    ~RenderTarget();
    RenderTarget(RenderTarget&& other) noexcept;
    RenderTarget& operator=(RenderTarget&& other) noexcept;

    unsigned id() const { return framebuffer; }

private:
    unsigned framebuffer = 0;
};

// Storage for a target that is drawn into but never sampled.
enum class TargetStorage : uint8_t {
    ColourHalfFloat, // four 16-bit floats
    Depth32F,        // one 32-bit float depth
};

// A 2D texture of `samples` texels a pixel (multisampled from 2 on), for
// drawing only; its pixels reach a sampled Texture by `resolveTarget`.
class MultisampleTexture {
public:
    MultisampleTexture() = default;
    MultisampleTexture(const char* name, int width, int height, TargetStorage storage, int samples);
    ~MultisampleTexture();
    MultisampleTexture(MultisampleTexture&& other) noexcept;
    MultisampleTexture& operator=(MultisampleTexture&& other) noexcept;

    unsigned id() const { return texture; }
    int samples() const { return count; }
    explicit operator bool() const { return texture != 0; }

private:
    unsigned texture = 0;
    int count = 1;
};

// Whether the driver rasterises on the processor (Mesa's llvmpipe or
// softpipe, by gpuRenderer()).
bool softwareRasteriser();

// The samples a pixel the driver offers for 16-bit float RGBA targets: 4
// where it can, else 1.
int offeredHalfFloatSamples();

// The samples a pixel to draw 16-bit float RGBA targets with: the offered
// ones, but 1 on a software rasteriser, which draws a detailed solid with 4
// samples four to five times as slowly as with 1 (it rasterises every
// sample, and its quick paths for tiny triangles take single samples only).
int halfFloatTargetSamples();

// A framebuffer drawing into a colour texture with a depth texture beside it;
// either a sampled Texture (level 0) or a MultisampleTexture for colour.
class DepthRenderTarget {
public:
    DepthRenderTarget() = default;
    DepthRenderTarget(const char* name, const Texture& colour, const MultisampleTexture& depth);
    DepthRenderTarget(const char* name, const MultisampleTexture& colour, const MultisampleTexture& depth);
    ~DepthRenderTarget();
    DepthRenderTarget(DepthRenderTarget&& other) noexcept;
    DepthRenderTarget& operator=(DepthRenderTarget&& other) noexcept;

    unsigned id() const { return framebuffer; }

private:
    unsigned framebuffer = 0;
};

// Copies (and for a multisampled source, resolves) the colour of `from`
// into `to` over width x height from the corner.
void resolveTarget(const DepthRenderTarget& from, const RenderTarget& to, int width, int height);

// What a buffer is for, so that the driver can place it.
enum class BufferUse : uint8_t {
    Constants, // written by the CPU for every pass
    ReadBack,  // written by the GPU, read by the CPU
};

// A buffer object of fixed size (constant block, pixel read-back).
class GpuBuffer {
public:
    GpuBuffer() = default;
    GpuBuffer(const char* name, size_t bytes, BufferUse use);
    ~GpuBuffer();
    GpuBuffer(GpuBuffer&& other) noexcept;
    GpuBuffer& operator=(GpuBuffer&& other) noexcept;

    unsigned id() const { return buffer; }
    size_t size() const { return bytes; }
    explicit operator bool() const { return buffer != 0; }

private:
    unsigned buffer = 0;
    size_t bytes = 0;
};

// Starts copying level 0 of a texture into a read-back buffer, texels packed
// without row padding; the copy runs while the processor goes on.
void copyTexelsToBuffer(const Texture& texture, TexelLayout layout, const GpuBuffer& into);
// The whole of a read-back buffer into `into` (waiting for the GPU's copy).
// False when the driver cannot map it.
bool readBuffer(const GpuBuffer& buffer, void* into);

// The thirteen groups of four floats every pass reads, in std140 order.
struct Constants {
    std::array<float, 4> h0{}, h1{}, h2{}, size{}, range{}, tone{}, look{}, blend{}, field{}, key{}, lineCol{}, foot{},
        stand{};
};
static_assert(sizeof(Constants) == 208);

// One pixel program to compile: its entry point and the defines it takes.
struct ProgramSource {
    std::string entry;
    std::vector<std::pair<std::string, std::string>> defines;
};

// A linked program: a vertex and a pixel program.
class GpuProgram {
public:
    GpuProgram() = default;
    ~GpuProgram();
    GpuProgram(GpuProgram&& other) noexcept;
    GpuProgram& operator=(GpuProgram&& other) noexcept;

    unsigned id() const { return program; }
    explicit operator bool() const { return program != 0; }

private:
    friend std::vector<GpuProgram> compilePrograms(const std::string&, const std::vector<ProgramSource>&);
    explicit GpuProgram(unsigned made) : program(made) {}
    unsigned program = 0;
};

// Compiles the vertex program `VS` and every pixel program of `text`, each
// linked with `VS`. Pixel programs compile in parallel where the driver
// offers it and are checked in the given order. A shader that does not
// compile throws "Shader <entry>: <compiler's message>".
std::vector<GpuProgram> compilePrograms(const std::string& text, const std::vector<ProgramSource>& programs);

// Texels from the CPU into level 0 from the corner: width x height texels
// of `layout`, each row `stride` bytes after the one above (which may be
// negative), top row first.
void uploadTexels(const Texture& texture, const void* rows, ptrdiff_t stride, int width, int height,
                  TexelLayout layout);
// All of level 0 from RGBA floats, row after row.
void uploadFloatTexels(const Texture& texture, const float* rgba);

// Makes every level of the texture's mip chain from level 0 (2 x 2 means).
void generateMips(const Texture& texture);
// Levels above `top` are then neither made nor read.
void limitLevels(const Texture& texture, int top);
// A one-channel texture is then read as black with that channel as alpha.
void readRedAsAlpha(const Texture& texture);

// Copies level 0 of one texture into another of the same size and format.
void copyTexture(const Texture& from, const Texture& to);
// Copies one area of level 0 into the same area of another texture.
void copyTexture(const Texture& from, const Texture& to, PixelArea area);

// Level 0 of an 8-bit texture as an 8-bit BGRA picture, rows top first as
// the texture holds them. Waits for the GPU.
cv::Mat readPicture(const Texture& texture);
// A level's texels, row after row, as RGBA floats or as bytes of `layout`.
// Waits for the GPU (tests, tools).
std::vector<float> readFloatTexels(const Texture& texture, int level = 0);
std::vector<uint8_t> readTexels(const Texture& texture, TexelLayout layout, int level = 0);
// Level 0 of a texture another context shares, width x height texels.
std::vector<uint8_t> readTexels(SharedTexture texture, int width, int height, TexelLayout layout);

// The context's OpenGL version as major * 10 + minor (45 for 4.5), the
// renderer's name and the largest texture side it takes.
int gpuVersion();
std::string gpuRenderer();
int largestTextureSize();

// Sends the commands issued so far on this context to the GPU.
void flushGpu();
// Waits, without a limit, until the GPU has done them (tools and benchmarks).
void finishGpu();

// Waits until the GPU has done everything issued so far on this context, or
// until `limitMs` have passed, giving the processor up between polls.
// Returns whether it finished.
bool waitForGpu(double limitMs);

// A fence in the command stream of one context, for another context of the
// share group to wait on before it reuses what the first one read. Fences
// belong to the share group: any context of it may wait on or delete one.
// Deleting needs a current context; one that goes while none is current is
// left to the display's shutdown.
class GpuFence {
public:
    GpuFence() = default;
    ~GpuFence();
    GpuFence(GpuFence&& other) noexcept;
    GpuFence& operator=(GpuFence&& other) noexcept;

    explicit operator bool() const { return sync != nullptr; }

private:
    friend GpuFence makeGpuFence();
    friend void waitGpuFence(GpuFence fence);
    friend bool gpuFenceReached(const GpuFence& fence, double limitMs);
    void* sync = nullptr; // the GLsync
};

// A fence after the commands issued so far on the current context, sent to the GPU.
GpuFence makeGpuFence();
// Makes the current context's later commands wait for the fence, which then goes.
// An empty fence waits for nothing.
void waitGpuFence(GpuFence fence);
// Waits on this thread until the GPU has passed the fence, or until `limitMs`
// have passed, giving the processor up between polls. Returns whether it was
// passed; an empty fence is passed at once.
bool gpuFenceReached(const GpuFence& fence, double limitMs);
// Lets go of a fence nobody needs to wait on.
void deleteGpuFence(GpuFence& fence);

// Per-pass GPU times from timestamp queries and the engine's CPU stage
// times, each averaged over the frames whose timestamps were collected.
class TimingReport {
public:
    TimingReport() = default;
    ~TimingReport();
    TimingReport(const TimingReport&) = delete;
    TimingReport& operator=(const TimingReport&) = delete;

    // Starts a frame with an unlabelled timestamp.
    void beginFrame();
    // A timestamp after a pass, labelled "gpu " + label in the report.
    void mark(const char* label);
    // Waits for the frame's timestamps and adds each step to its label.
    void endFrame();
    // Adds a time measured elsewhere (the engine's CPU stages).
    void add(const std::string& label, double ms);

    std::map<std::string, double> perFrame() const;
    // One line "  %-26s %6.2f ms a frame" per label, in alphabetical order.
    std::string text() const;

private:
    std::vector<unsigned> queries;
    std::vector<std::string> labels; // per used query; the first is unlabelled
    size_t used = 0;
    std::map<std::string, double> totals;
    uint64_t frames = 0;
};

} // namespace vdt
