// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The compositor: the fixed GPU objects, the per-size frame textures and the
// passes that turn an input frame into the picture and the finished picture
// into the outputs' NV12 and a window's letterboxed copy. It belongs to the
// engine thread and needs the engine's context current (gpu_context.h).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compositor/composite.h"
#include "compositor/gpu.h"
#include "compositor/gpu_pass.h"
#include "frame/frame.h"

namespace vdt {

// The program text of compositor/shaders/compositor.glsl, embedded by the build.
extern const char* const compositorShaderText;
// compositor/shaders/composite.glsl, compiled after the text above.
extern const char* const compositeShaderText;

// Pixel programs by entry point, in the order they are compiled and checked.
// Convert has one program per PixelFormat, from ConvertNV12 on in format order.
enum class Program {
    ConvertNV12,
    ConvertI420,
    ConvertYUY2,
    ConvertBGRA,
    ConvertUYVY,
    Blit,
    Luma,
    Chroma,
    Composite,
    CompositeStands,
    Ground,
    Load,
    Count
};

class Compositor {
public:
    // Compiles the programs and makes samplers, the constant block and the
    // fixed state. Timing is on when VDT_TIMES is set.
    Compositor();
    // Prints the timing report when timing is on.
    ~Compositor();
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    // Copies the frame's planes into the input textures (making the frame
    // textures first when size or format changed) and converts it into the
    // "Picture texture".
    // With graphics, then makes the ground picture when the field colour was
    // measured, or else the picture's mip chain.
    void upload(const VideoFrame& frame, const std::array<float, 3>& fieldColour, bool colourMeasured = false);
    // Copies the picture into the "Output texture": the frame without graphics.
    void drawEmptyLayer();
    // Fills the stream textures with the finished picture as NV12 and starts
    // their copy to the CPU.
    void makeStreamPicture();
    // The stream picture as an NV12 frame with the input frame's time and
    // number; null when there is none or its copy cannot be read.
    FramePtr readStreamPicture(const VideoFrame& input);
    // Fits the finished picture into a target of width x height with black
    // bars. `rowsBottomUp` for a picture that is copied into a window, whose
    // rows run from the bottom.
    void blit(const RenderTarget& target, int width, int height, bool rowsBottomUp);

    // One full-viewport pass: writes the constants, binds textures t0..t3
    // (null for none), draws the program's triangle into the target, only
    // inside `scissor` when one is given.
    void drawPass(Program program, const RenderTarget& target, PixelArea viewport, const Constants& constants,
                  std::array<const Texture*, 4> textures, std::optional<PixelArea> scissor = {});

    // A graphic's picture, 8-bit BGRA with straight alpha, into its texture;
    // an empty picture forgets the id (composite.cpp).
    void uploadGraphic(uint64_t id, const cv::Mat& picture);
    const GraphicTexture* graphicTexture(uint64_t id) const;
    // Draws the frame's items in order over the picture into the "Output texture".
    void drawItems(const VideoFrame& frame, const std::vector<DrawItem>& items, const LayerColours& colours,
                   uint32_t grainSeed, double lensCurve);
    // The 3D renderer's shadows and standing solids; without it those items are skipped.
    void setSolidLayers(SolidLayers* layers) { solidLayers = layers; }

    int frameWidth() const { return width; }
    int frameHeight() const { return height; }
    PixelFormat frameFormat() const { return format; }
    // Grows by one each time the frame textures are made.
    uint64_t frameTexturesMade() const { return texturesMade; }

    const Texture& inputTexture(int index) const { return inputs[size_t(index)]; }
    const Texture& pictureTexture() const { return picture; }
    const Texture& groundTexture() const { return ground; }
    const Texture& workingTexture() const { return working; }
    const Texture& outputTexture() const { return output; }
    const RenderTarget& pictureTarget() const { return pictureFramebuffer; }
    const RenderTarget& groundTarget() const { return groundFramebuffer; }
    const RenderTarget& outputTarget() const { return outputFramebuffer; }
    const Texture& streamLuma() const { return streamTextures[0]; }
    const Texture& streamChroma() const { return streamTextures[1]; }
    const GpuSampler& linearSampler() const { return samplers[0]; }
    const GpuSampler& anisotropicSampler() const { return samplers[1]; }

    // Null unless VDT_TIMES is set.
    TimingReport* timing() { return report.get(); }

private:
    void makeFrameTextures(int frameWidth, int frameHeight, PixelFormat frameFormat);
    void makeStreamTextures();
    void makeGroundPicture(const Constants& conversion, bool colourMeasured);
    bool drawLayer(const VideoFrame& frame, const DrawItem& item, const std::array<double, 9>& toPicture,
                   PixelRect rectangle, const Texture& texture, const LayerColours& colours, uint32_t grainSeed,
                   double lensCurve, bool first);
    void uploadPlane(const Texture& texture, const uint8_t* rows, int stride, int rowBytes, int rowCount,
                     TexelLayout layout);

    std::vector<GpuProgram> programs;
    std::array<GpuSampler, 2> samplers; // linear, anisotropic
    bool layerAnisotropic = true;       // false while a layer with too long footprints is drawn
    GpuBuffer constantBlock;
    GpuMesh noVertices;
    std::unique_ptr<TimingReport> report;

    int width = 0, height = 0; // 0: no frame yet
    PixelFormat format = PixelFormat::BGRA;
    uint64_t texturesMade = 0;
    std::array<Texture, 3> inputs;
    Texture picture, ground, working, output;
    RenderTarget pictureFramebuffer, groundFramebuffer, outputFramebuffer;
    std::array<Texture, 2> streamTextures;
    std::array<RenderTarget, 2> streamFramebuffers;
    std::array<GpuBuffer, 2> streamCopies;
    bool streamCopied = false;

    std::map<uint64_t, GraphicTexture> graphics;
    uint64_t graphicUploads = 0;
    bool groundMade = false; // this frame has a ground picture
    SolidLayers* solidLayers = nullptr;
};

} // namespace vdt
