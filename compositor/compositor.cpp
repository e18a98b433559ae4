// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vdt {
namespace {

// Table order is the order of `Program`.
std::vector<ProgramSource> pixelPrograms() {
    // drawPass uses the value of a Program as the index into the compiled list, and upload finds
    // its Convert program by adding int(format) to Program::ConvertNV12. The Convert rows must
    // therefore come first, in the order of the format values, and a new row needs its enumerator
    // at the same position.
    std::vector<ProgramSource> table;
    for (PixelFormat format :
         {PixelFormat::NV12, PixelFormat::I420, PixelFormat::YUY2, PixelFormat::BGRA, PixelFormat::UYVY})
        table.push_back({"Convert", {{"FORMAT", std::to_string(int(format))}}});
    for (const char* entry : {"Blit", "Luma", "Chroma"})
        table.push_back({entry, {}});
    table.push_back({"Composite", {}});
    table.push_back({"Composite", {{"STANDS", "1"}}});
    table.push_back({"Ground", {}});
    table.push_back({"Load", {}});
    return table;
}

// Rounds up, so that an odd side keeps the chroma of its last column or row: 1919 pixels need 960
// samples, where plain halving would give 959.
int half(int size) {
    return (size + 1) / 2;
}

GpuSampler makeSampler(float anisotropy) {
    return GpuSampler("Sampler", {Wrap::ClampToEdge, anisotropy, 0});
}

} // namespace

Compositor::Compositor() {
    programs = compilePrograms(std::string(compositorShaderText) + compositeShaderText, pixelPrograms());
    samplers[0] = makeSampler(1);
    samplers[1] = makeSampler(16);
    constantBlock = GpuBuffer("Constant buffer", sizeof(Constants), BufferUse::Constants);
    noVertices = GpuMesh("Vertex array");

    if (std::getenv("VDT_TIMES"))
        report = std::make_unique<TimingReport>();
}

Compositor::~Compositor() {
    // The text is built from totals already gathered, so nothing waits for the GPU here. A frame
    // whose marks never went through endFrame is missing from the GPU times.
    if (report) {
        std::fputs(report->text().c_str(), stdout);
        std::fflush(stdout);
    }
}

void Compositor::drawPass(Program program, const RenderTarget& target, PixelArea viewport, const Constants& constants,
                          std::array<const Texture*, 4> textures, std::optional<PixelArea> scissor) {
    // The passes share this one block, and it is overwritten for each draw, so a pass cannot count
    // on values left by the pass before it.
    writeConstants(constantBlock, &constants, sizeof constants);
    DrawCall call;
    // With blending and depth testing off, what a pass writes replaces the target's pixels. Mixing
    // with an earlier picture has to happen in the shader, from a bound texture.
    call.pipeline = {&programs[size_t(program)], Blending::Off, DepthTest::Off, scissor};
    // A layer reads its graphic (t1) anisotropically unless its footprints
    // are too long for that; Convert gathers from t1.
    bool layer = program == Program::Composite || program == Program::CompositeStands;
    for (size_t unit = 0; unit < textures.size(); ++unit)
        call.textures[unit] = {textures[unit], &samplers[unit == 1 && layer && layerAnisotropic ? 1 : 0]};
    call.constants = &constantBlock;
    // Core-profile GL wants a vertex array bound for a draw even when no attributes are read from
    // it.
    call.mesh = &noVertices;
    RenderPass(target, viewport).draw(call);
}

void Compositor::makeFrameTextures(int frameWidth, int frameHeight, PixelFormat frameFormat) {
    // Release everything first, so that the old and the new never both occupy memory.
    inputs = {};
    // GL keeps a texture's storage alive while a framebuffer still has it attached, so the targets
    // go before the textures they draw into.
    for (RenderTarget* target : {&pictureFramebuffer, &groundFramebuffer, &outputFramebuffer})
        *target = RenderTarget();
    for (Texture* texture : {&picture, &ground, &working, &output})
        *texture = Texture();
    streamFramebuffers = {};
    streamTextures = {};
    streamCopies = {};
    streamCopied = false;
    // Size zero marks the set as missing until the end of this method. If something below throws,
    // the next upload sees a size that differs from its own and comes back here instead of using a
    // partial set.
    width = height = 0;

    int w = frameWidth, h = frameHeight, w2 = half(w), h2 = half(h);
    switch (frameFormat) {
    case PixelFormat::NV12:
        inputs[0] = Texture("Input texture", w, h, TextureFormat::R8);
        inputs[1] = Texture("Input texture", w2, h2, TextureFormat::RG8);
        break;
    case PixelFormat::I420:
        inputs[0] = Texture("Input texture", w, h, TextureFormat::R8);
        inputs[1] = Texture("Input texture", w2, h2, TextureFormat::R8);
        inputs[2] = Texture("Input texture", w2, h2, TextureFormat::R8);
        break;
    case PixelFormat::YUY2:
    case PixelFormat::UYVY:
        inputs[0] = Texture("Input texture", w2, h, TextureFormat::RGBA8); // one texel holds two pixels
        break;
    case PixelFormat::BGRA:
        inputs[0] = Texture("Input texture", w, h, TextureFormat::RGBA8);
        break;
    default:
        throw std::runtime_error("The frame has an unknown pixel format " + std::to_string(int(frameFormat)) + ".");
    }
    picture = Texture("Picture texture", w, h, TextureFormat::RGB10A2, mipLevels(w, h));
    pictureFramebuffer = RenderTarget("Picture target", picture);
    // A quarter of each side, so 1920 x 1080 gives 480 x 270. The lower bound keeps a side under
    // four pixels from becoming zero.
    int groundWidth = std::max(1, w / 4), groundHeight = std::max(1, h / 4);
    ground = Texture("Ground texture", groundWidth, groundHeight, TextureFormat::RGBA16F,
                     mipLevels(groundWidth, groundHeight));
    groundFramebuffer = RenderTarget("Ground target", ground);
    working = Texture("Working texture", w, h, TextureFormat::RGBA8);
    output = Texture("Output texture", w, h, TextureFormat::RGBA8);
    outputFramebuffer = RenderTarget("Output target", output);

    width = w;
    height = h;
    format = frameFormat;
    ++texturesMade;
}

void Compositor::uploadPlane(const Texture& texture, const uint8_t* rows, int stride, int rowBytes, int rowCount,
                             TexelLayout layout) {
    if (!rows)
        throw std::runtime_error("The frame lacks a plane its pixel format needs.");
    // Bytes become texels here: a YUY2 row of 1920 pixels is 3840 bytes, which is 960 RGBA texels.
    uploadTexels(texture, rows, stride, rowBytes / bytesPerTexel(layout), rowCount, layout);
}

void Compositor::upload(const VideoFrame& frame, const std::array<float, 3>& fieldColour, bool colourMeasured) {
    // Must come before the comparison below: a 0 x 0 frame could match the size that stands for
    // "no frame yet" and skip the making of the textures.
    if (frame.width <= 0 || frame.height <= 0)
        throw std::runtime_error("The frame has no pixels.");
    if (frame.width != width || frame.height != height || frame.format != format)
        makeFrameTextures(frame.width, frame.height, frame.format);
    // Started after the textures are made and before the planes are copied, so the "picture" span
    // holds the upload and the conversion but not the allocation.
    if (report)
        report->beginFrame();

    int w = width, h = height, w2 = half(w), h2 = half(h);
    switch (format) {
    case PixelFormat::NV12:
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], w, h, TexelLayout::Red);
        uploadPlane(inputs[1], frame.planes[1], frame.strides[1], 2 * w2, h2, TexelLayout::RedGreen);
        break;
    case PixelFormat::I420:
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], w, h, TexelLayout::Red);
        uploadPlane(inputs[1], frame.planes[1], frame.strides[1], w2, h2, TexelLayout::Red);
        uploadPlane(inputs[2], frame.planes[2], frame.strides[2], w2, h2, TexelLayout::Red);
        break;
    case PixelFormat::YUY2:
    case PixelFormat::UYVY:
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], 4 * w2, h, TexelLayout::RGBA);
        break;
    case PixelFormat::BGRA:
        // Copied as they are; the Convert program reads red from the third byte.
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], 4 * w, h, TexelLayout::RGBA);
        break;
    }
    // uploadTexels does not look at GL errors itself, so this one check answers for all the
    // planes.
    checkGpu("Upload");

    Constants constants;
    constants.size = {float(w), float(h), float(int(format)), frame.bt709 ? 1.0f : 0.0f};
    constants.range = {frame.fullRange ? 1.0f : 0.0f, 0, 0, 0};
    constants.field = {fieldColour[0], fieldColour[1], fieldColour[2], 0};
    auto convert = Program(int(Program::ConvertNV12) + int(format));
    drawPass(convert, pictureFramebuffer, {0, 0, w, h}, constants, {&inputs[0], &inputs[1], &inputs[2], nullptr});
    if (report)
        report->mark("picture");
    makeGroundPicture(constants, colourMeasured);
}

void Compositor::drawEmptyLayer() {
    if (!output)
        return;
    // Closes the time since the last mark under its own label, so that it is not counted as part
    // of the blit.
    if (report)
        report->mark("idle");
    Constants constants;
    constants.size = {0, 0, float(width), float(height)};
    drawPass(Program::Blit, outputFramebuffer, {0, 0, width, height}, constants, {&picture, nullptr, nullptr, nullptr});
    if (report)
        report->mark("blend flat");
}

void Compositor::makeStreamTextures() {
    // NV12 has one chroma sample for each 2 x 2 pixels, so an odd last column or row is dropped:
    // 1919 becomes 1918.
    int w = width & ~1, h = height & ~1;
    streamTextures[0] = Texture("Stream texture", w, h, TextureFormat::R8);
    streamTextures[1] = Texture("Stream texture", w / 2, h / 2, TextureFormat::RG8);
    for (size_t i = 0; i < 2; ++i) {
        streamFramebuffers[i] = RenderTarget("Stream target", streamTextures[i]);
        // i + 1 is the texel size in bytes, one for R8 and two for RG8. At 1920 x 1080 the copies
        // take 2073600 and 1036800 bytes.
        size_t bytes = size_t(streamTextures[i].width()) * size_t(streamTextures[i].height()) * (i + 1);
        streamCopies[i] = GpuBuffer("Stream copy", bytes, BufferUse::ReadBack);
    }
}

void Compositor::makeStreamPicture() {
    // Cleared first, so that after an early return or an exception readStreamPicture gives null
    // and not the previous picture.
    streamCopied = false;
    if (!output || width < 2 || height < 2)
        return; // no even-sized picture to code
    // True on first use and again after makeFrameTextures has emptied the stream textures for a
    // new size or format.
    if (!streamTextures[0])
        makeStreamTextures();
    Constants constants;
    // The last value is the BT.709 flag, as in upload, but here it follows from the height alone
    // and not from the input frame.
    constants.size = {float(width), float(height), 0, height >= 720 ? 1.0f : 0.0f};
    int w = streamTextures[0].width(), h = streamTextures[0].height();
    std::array<const Texture*, 4> finished{&output, nullptr, nullptr, nullptr};
    drawPass(Program::Luma, streamFramebuffers[0], {0, 0, w, h}, constants, finished);
    drawPass(Program::Chroma, streamFramebuffers[1], {0, 0, w / 2, h / 2}, constants, finished);
    // Into pixel buffers now, so that the copy runs while the engine goes on.
    copyTexelsToBuffer(streamTextures[0], TexelLayout::Red, streamCopies[0]);
    copyTexelsToBuffer(streamTextures[1], TexelLayout::RedGreen, streamCopies[1]);
    checkGpu("Stream copy");
    streamCopied = true;
}

FramePtr Compositor::readStreamPicture(const VideoFrame& input) {
    if (!streamCopied)
        return nullptr;
    uint8_t* pixels = nullptr;
    std::shared_ptr<VideoFrame> frame = makeOutputFrame(width, height, &pixels);
    frame->time = input.time;
    frame->number = input.number;
    size_t offset = 0;
    // Luma and then chroma, packed without a gap: at 1920 x 1080 the chroma starts at byte
    // 2073600. readBuffer waits if a copy is still running.
    for (auto& copy : streamCopies) {
        if (!readBuffer(copy, pixels + offset))
            return nullptr;
        offset += copy.size();
    }
    return frame;
}

void Compositor::blit(const RenderTarget& target, int targetWidth, int targetHeight, bool rowsBottomUp) {
    // Clearing the whole target gives the black bars. It comes before the checks, so that the
    // target is black while there is no finished picture.
    RenderPass(target, {0, 0, std::max(targetWidth, 0), std::max(targetHeight, 0)}).clear({0, 0, 0, 1});
    if (!output || targetWidth <= 0 || targetHeight <= 0)
        return;
    // The smaller ratio makes both sides fit. For 1920 x 1080 in 1280 x 1024 it is 1280 / 1920,
    // which gives 1280 x 720 at x 0, y 152.
    double f = std::min(double(targetHeight) / height, double(targetWidth) / width);
    int g = int(std::lround(f * width)), k = int(std::lround(f * height));
    int x0 = int(std::floor((targetWidth - g) / 2.0)), y0 = int(std::floor((targetHeight - k) / 2.0));
    // Measures the offset from the other edge, which matters when the bars are uneven: with 1025
    // target rows, 720 picture rows placed 152 below the top start 153 above the bottom.
    if (rowsBottomUp)
        y0 = targetHeight - y0 - k;
    Constants constants;
    constants.size = {float(x0), float(y0), float(g), float(k)};
    constants.range = {rowsBottomUp ? 1.0f : 0.0f, 0, 0, 0};
    drawPass(Program::Blit, target, {x0, y0, g, k}, constants, {&output, nullptr, nullptr, nullptr});
}

} // namespace vdt
