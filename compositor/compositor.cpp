#include "compositor/compositor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <epoxy/gl.h>

namespace vdt {
namespace {

// Table order is the order of `Program`.
std::vector<ProgramSource> pixelPrograms() {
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

int half(int size) {
    return (size + 1) / 2;
}

unsigned makeSampler(float anisotropy) {
    GLuint sampler = 0;
    glCreateSamplers(1, &sampler);
    if (!sampler)
        throwGpuFailure("Sampler", glGetError());
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(sampler, axis, GL_CLAMP_TO_EDGE);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, 0);
    if (anisotropy > 1)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy);
    checkGpu("Sampler");
    return sampler;
}

} // namespace

Compositor::Compositor() {
    programs = compilePrograms(std::string(compositorShaderText) + compositeShaderText, pixelPrograms());
    samplers[0] = makeSampler(1);
    samplers[1] = makeSampler(16);
    constantBlock = GpuBuffer("Constant buffer", sizeof(Constants), BufferUse::Constants);
    glCreateVertexArrays(1, &emptyVertexArray); // core profile draws need one, even without vertex data
    if (!emptyVertexArray)
        throwGpuFailure("Vertex array", glGetError());

    if (std::getenv("VDT_TIMES"))
        report = std::make_unique<TimingReport>();
}

Compositor::~Compositor() {
    if (report) {
        std::fputs(report->text().c_str(), stdout);
        std::fflush(stdout);
    }
    glDeleteVertexArrays(1, &emptyVertexArray);
    glDeleteSamplers(GLsizei(samplers.size()), samplers.data());
    deletePrograms(programs);
}

void Compositor::drawPass(Program program, unsigned framebuffer, Viewport viewport, const Constants& constants,
                          std::array<unsigned, 4> textures, bool scissor) {
    // Rewritten whole each pass; new storage lets the driver keep the old
    // block for passes still queued.
    glNamedBufferData(constantBlock.id(), sizeof constants, &constants, GL_STREAM_DRAW);
    glBindBufferBase(GL_UNIFORM_BUFFER, 0, constantBlock.id());
    glBindVertexArray(emptyVertexArray);
    glUseProgram(programs[size_t(program)]);
    // The state every pass relies on, set each time: the 3D renderer draws
    // on the same context with depth, culling and blending of its own.
    // No blending here: every pass overwrites its target.
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A layer reads its graphic (t1) anisotropically unless its footprints
    // are too long for that; Convert gathers from t1.
    bool layer = program == Program::Composite || program == Program::CompositeStands;
    for (GLuint unit = 0; unit < textures.size(); ++unit) {
        glBindSampler(unit, samplers[unit == 1 && layer && layerAnisotropic ? 1 : 0]);
        glBindTextureUnit(unit, textures[unit]);
    }
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    else
        glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (GLuint unit = 0; unit < textures.size(); ++unit)
        if (textures[unit])
            glBindTextureUnit(unit, 0);
}

void Compositor::makeFrameTextures(int frameWidth, int frameHeight, PixelFormat frameFormat) {
    // Release everything first, so that the old and the new never both occupy memory.
    inputs = {};
    for (RenderTarget* target : {&pictureFramebuffer, &groundFramebuffer, &outputFramebuffer})
        *target = RenderTarget();
    for (Texture* texture : {&picture, &ground, &working, &output})
        *texture = Texture();
    streamFramebuffers = {};
    streamTextures = {};
    streamCopies = {};
    streamCopied = false;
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
                             unsigned pixelFormat, int bytesPerTexel) {
    if (!rows)
        throw std::runtime_error("The frame lacks a plane its pixel format needs.");
    int texels = rowBytes / bytesPerTexel;
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1); // rows of any length; others on this context may set it
    if (stride % bytesPerTexel == 0 && stride >= rowBytes) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, stride / bytesPerTexel);
        glTextureSubImage2D(texture.id(), 0, 0, 0, texels, rowCount, pixelFormat, GL_UNSIGNED_BYTE, rows);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (int row = 0; row < rowCount; ++row)
            glTextureSubImage2D(texture.id(), 0, 0, row, texels, 1, pixelFormat, GL_UNSIGNED_BYTE,
                                rows + ptrdiff_t(row) * stride);
    }
}

void Compositor::upload(const VideoFrame& frame, const std::array<float, 3>& fieldColour, bool colourMeasured) {
    if (frame.width <= 0 || frame.height <= 0)
        throw std::runtime_error("The frame has no pixels.");
    if (frame.width != width || frame.height != height || frame.format != format)
        makeFrameTextures(frame.width, frame.height, frame.format);
    if (report)
        report->beginFrame();

    int w = width, h = height, w2 = half(w), h2 = half(h);
    switch (format) {
    case PixelFormat::NV12:
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], w, h, GL_RED, 1);
        uploadPlane(inputs[1], frame.planes[1], frame.strides[1], 2 * w2, h2, GL_RG, 2);
        break;
    case PixelFormat::I420:
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], w, h, GL_RED, 1);
        uploadPlane(inputs[1], frame.planes[1], frame.strides[1], w2, h2, GL_RED, 1);
        uploadPlane(inputs[2], frame.planes[2], frame.strides[2], w2, h2, GL_RED, 1);
        break;
    case PixelFormat::YUY2:
    case PixelFormat::UYVY:
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], 4 * w2, h, GL_RGBA, 4);
        break;
    case PixelFormat::BGRA:
        // Copied as they are; the Convert program reads red from the third byte.
        uploadPlane(inputs[0], frame.planes[0], frame.strides[0], 4 * w, h, GL_RGBA, 4);
        break;
    }
    checkGpu("Upload");

    Constants constants;
    constants.size = {float(w), float(h), float(int(format)), frame.bt709 ? 1.0f : 0.0f};
    constants.range = {frame.fullRange ? 1.0f : 0.0f, 0, 0, 0};
    constants.field = {fieldColour[0], fieldColour[1], fieldColour[2], 0};
    auto convert = Program(int(Program::ConvertNV12) + int(format));
    drawPass(convert, pictureFramebuffer.id(), {0, 0, w, h}, constants,
             {inputs[0].id(), inputs[1].id(), inputs[2].id(), 0});
    if (report)
        report->mark("picture");
    makeGroundPicture(constants, colourMeasured);
}

void Compositor::drawEmptyLayer() {
    if (!output)
        return;
    if (report)
        report->mark("idle");
    Constants constants;
    constants.size = {0, 0, float(width), float(height)};
    drawPass(Program::Blit, outputFramebuffer.id(), {0, 0, width, height}, constants, {picture.id(), 0, 0, 0});
    if (report)
        report->mark("blend flat");
}

void Compositor::makeStreamTextures() {
    int w = width & ~1, h = height & ~1;
    streamTextures[0] = Texture("Stream texture", w, h, TextureFormat::R8);
    streamTextures[1] = Texture("Stream texture", w / 2, h / 2, TextureFormat::RG8);
    for (size_t i = 0; i < 2; ++i) {
        streamFramebuffers[i] = RenderTarget("Stream target", streamTextures[i]);
        size_t bytes = size_t(streamTextures[i].width()) * size_t(streamTextures[i].height()) * (i + 1);
        streamCopies[i] = GpuBuffer("Stream copy", bytes, BufferUse::ReadBack);
    }
}

void Compositor::makeStreamPicture() {
    streamCopied = false;
    if (!output || width < 2 || height < 2)
        return; // no even-sized picture to code
    if (!streamTextures[0])
        makeStreamTextures();
    Constants constants;
    constants.size = {float(width), float(height), 0, height >= 720 ? 1.0f : 0.0f};
    int w = streamTextures[0].width(), h = streamTextures[0].height();
    drawPass(Program::Luma, streamFramebuffers[0].id(), {0, 0, w, h}, constants, {output.id(), 0, 0, 0});
    drawPass(Program::Chroma, streamFramebuffers[1].id(), {0, 0, w / 2, h / 2}, constants, {output.id(), 0, 0, 0});
    // Into pixel buffers now, so that the copy runs while the engine goes on.
    GLenum formats[] = {GL_RED, GL_RG};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (size_t i = 0; i < 2; ++i) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, streamCopies[i].id());
        glGetTextureImage(streamTextures[i].id(), 0, formats[i], GL_UNSIGNED_BYTE, GLsizei(streamCopies[i].size()),
                          nullptr);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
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
    for (auto& copy : streamCopies) {
        const void* mapped = glMapNamedBufferRange(copy.id(), 0, GLsizeiptr(copy.size()), GL_MAP_READ_BIT);
        if (!mapped)
            return nullptr;
        std::memcpy(pixels + offset, mapped, copy.size());
        glUnmapNamedBuffer(copy.id());
        offset += copy.size();
    }
    return frame;
}

void Compositor::blit(unsigned framebuffer, int targetWidth, int targetHeight, bool rowsBottomUp) {
    const float black[] = {0, 0, 0, 1};
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, black);
    if (!output || targetWidth <= 0 || targetHeight <= 0)
        return;
    double f = std::min(double(targetHeight) / height, double(targetWidth) / width);
    int g = int(std::lround(f * width)), k = int(std::lround(f * height));
    int x0 = int(std::floor((targetWidth - g) / 2.0)), y0 = int(std::floor((targetHeight - k) / 2.0));
    if (rowsBottomUp)
        y0 = targetHeight - y0 - k;
    Constants constants;
    constants.size = {float(x0), float(y0), float(g), float(k)};
    constants.range = {rowsBottomUp ? 1.0f : 0.0f, 0, 0, 0};
    drawPass(Program::Blit, framebuffer, {x0, y0, g, k}, constants, {output.id(), 0, 0, 0});
}

} // namespace vdt
