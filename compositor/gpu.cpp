// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The GPU operations over OpenGL 4.5 core.
//
// In this file, in order:
//   errors and formats        forgetGpuErrors, shader logs, the GL names of
//                             TextureFormat and BufferUse, throwGpuFailure, checkGpu
//   objects                   Texture (and fromPicture), RenderTarget, GpuBuffer and
//                             its read-back, multisampled targets and the samples
//                             to draw them with
//   programs                  GpuProgram, compilePrograms
//   texels                    uploads, mips and levels, copies, read-backs, the
//                             context's version and limits
//   waits                     flushGpu, finishGpu, waitForGpu, GpuFence
//   timing                    TimingReport
#include "compositor/gpu.h"
#include "compositor/gpu_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "frame/frame.h"
#include "frame/log.h"

namespace vdt {
namespace {

// Errors left by earlier calls must not be blamed on the next object.
void forgetGpuErrors() {
    // GL can hold several error flags, and each call clears one. The bound keeps the loop finite
    // when the call goes on returning an error, as it can without a usable context.
    for (int i = 0; i < 8 && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// A driver's log without its trailing ends, or "unknown error" when empty.
std::string trimmedLog(std::string log) {
    // The length GL reports counts the closing zero byte, so that byte ends up in the string and
    // is cut here along with final newlines.
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log.empty() ? "unknown error" : log;
}

std::string programLog(GLuint program) {
    GLint length = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 0)), '\0');
    if (length > 0)
        glGetProgramInfoLog(program, length, nullptr, log.data());
    return trimmedLog(std::move(log));
}

std::string shaderLog(GLuint shader) {
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    std::string log(size_t(std::max(length, 0)), '\0');
    if (length > 0)
        glGetShaderInfoLog(shader, length, nullptr, log.data());
    return trimmedLog(std::move(log));
}

// Only issues the compile. The status is asked for later, by requireCompiled, because asking here
// would make the driver finish this shader before the next one starts. The prelude selects the
// entry point in the shared text: entry "Luma" puts "#define ENTRY_Luma 1" in front of it.
GLuint compileShader(GLenum stage, const std::string& text, const ProgramSource& program) {
    std::string prelude = "#version 450 core\n#define ENTRY_" + program.entry + " 1\n";
    for (auto& [name, value] : program.defines)
        prelude += "#define " + name + " " + value + "\n";
    // Restarts the line count, so that the lines named in a compile error are those of the shared
    // text, however many defines come before it.
    prelude += "#line 1\n";
    const char* parts[] = {prelude.c_str(), text.c_str()};
    GLuint shader = glCreateShader(stage);
    if (!shader)
        throwGpuFailure(stage == GL_VERTEX_SHADER ? "Vertex shader" : program.entry.c_str(), glGetError());
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    return shader;
}

// Asking for the status waits for a compile that is still running.
void requireCompiled(GLuint shader, const std::string& entry) {
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return;
    std::string text = "Shader " + entry + ": " + shaderLog(shader);
    logLine("gpu", text);
    throw std::runtime_error(text);
}

GLenum internalFormat(TextureFormat format) {
    switch (format) {
    case TextureFormat::R8:
        return GL_R8;
    case TextureFormat::RG8:
        return GL_RG8;
    case TextureFormat::RGBA8:
        return GL_RGBA8;
    case TextureFormat::RGB10A2:
        return GL_RGB10_A2;
    case TextureFormat::RGBA16F:
        return GL_RGBA16F;
    case TextureFormat::SRGB8A8:
        return GL_SRGB8_ALPHA8;
    }
    return GL_RGBA8;
}

// A level's side: halved per level, never below one.
int levelSize(int size, int level) {
    // For a 5 x 1 texture, level 1 is 2 x 1: 5 >> 1 is 2, while 1 >> 1 is 0 and is raised to 1, as
    // GL sizes its levels.
    return std::max(1, size >> level);
}

// A shader object that goes with its scope; programs keep what they need.
class Shader {
public:
    explicit Shader(GLuint made) : shader(made) {}
    ~Shader() {
        if (shader)
            glDeleteShader(shader);
    }
    // The source is left with 0, so its destructor deletes nothing. The vector in compilePrograms
    // moves its shaders when it grows and depends on this.
    Shader(Shader&& other) noexcept : shader(std::exchange(other.shader, 0)) {}
    Shader& operator=(Shader&&) = delete;
    GLuint id() const { return shader; }

private:
    GLuint shader = 0;
};

GLenum bufferUsage(BufferUse use) {
    return use == BufferUse::ReadBack ? GL_STREAM_READ : GL_STREAM_DRAW;
}

// Sync objects may only be deleted with a context current.
bool contextCurrent() {
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

} // namespace

unsigned pixelFormat(TexelLayout layout) {
    switch (layout) {
    case TexelLayout::Red:
        return GL_RED;
    case TexelLayout::RedGreen:
        return GL_RG;
    case TexelLayout::RGBA:
        return GL_RGBA;
    case TexelLayout::BGRA:
        return GL_BGRA;
    }
    return GL_RGBA;
}

// Has to agree with pixelFormat: transfers use GL_UNSIGNED_BYTE, so a texel takes one byte per
// component. The default serves RGBA and BGRA.
int bytesPerTexel(TexelLayout layout) {
    switch (layout) {
    case TexelLayout::Red:
        return 1;
    case TexelLayout::RedGreen:
        return 2;
    default:
        return 4;
    }
}

// The code is a GL error or, from the render targets, a framebuffer status. Running out of memory
// for "Input texture" reads "Input texture failed (0x00000505)".
void throwGpuFailure(const char* name, unsigned long code) {
    char text[200];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", name, code);
    throw std::runtime_error(text);
}

// Takes one error flag, raised by any GL call since the flags were last cleared. The name
// therefore tells where the error was noticed, not necessarily which call caused it.
void checkGpu(const char* name) {
    GLenum error = glGetError();
    if (error != GL_NO_ERROR)
        throwGpuFailure(name, error);
}

// Counts the full size and each halving of the longer side down to 1: 1920 x 1080 goes through
// 1920, 960, 480, 240, 120, 60, 30, 15, 7, 3 and 1, which is 11 levels.
int mipLevels(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2)
        ++levels;
    return levels;
}

Texture::Texture(const char* name, int width, int height, TextureFormat format, int levels) : w(width), h(height) {
    forgetGpuErrors();
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    if (!texture)
        throwGpuFailure(name, glGetError());
    // This storage is immutable: size, format and level count stay fixed, so a new size needs a
    // new Texture. The contents are undefined until something is uploaded or drawn.
    glTextureStorage2D(texture, levels, internalFormat(format), width, height);
    GLenum error = glGetError();
    // A constructor that throws gets no destructor call, so the GL name must be deleted here. The
    // constructors below that make GL objects follow the same pattern.
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        texture = 0;
        throwGpuFailure(name, error);
    }
}

Texture Texture::fromPicture(const char* name, const cv::Mat& bgra) {
    if (bgra.type() != CV_8UC4 || bgra.empty())
        throw std::runtime_error("A picture for the GPU must be 8-bit with four channels.");
    Texture made(name, bgra.cols, bgra.rows, TextureFormat::RGBA8);
    // These settings count only for draws without a sampler object, since a bound sampler
    // overrides them.
    glTextureParameteri(made.texture, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(made.texture, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTextureParameteri(made.texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTextureParameteri(made.texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // GL reorders the channels on the way into RGBA8, so shaders read red as red. Passing the step
    // as the stride lets a cut-out of a larger Mat work too.
    uploadTexels(made, bgra.data, ptrdiff_t(bgra.step[0]), bgra.cols, bgra.rows, TexelLayout::BGRA);
    checkGpu(name);
    return made;
}

Texture::~Texture() {
    if (texture)
        glDeleteTextures(1, &texture);
}

Texture::Texture(Texture&& other) noexcept
    : texture(std::exchange(other.texture, 0)), w(std::exchange(other.w, 0)), h(std::exchange(other.h, 0)) {}

// Swapping hands the old texture to `other`, which deletes it when it is destroyed. Assigning a
// temporary, such as Texture(), therefore frees the old texture at the end of that statement. The
// move assignments below work the same way.
Texture& Texture::operator=(Texture&& other) noexcept {
    std::swap(texture, other.texture);
    std::swap(w, other.w);
    std::swap(h, other.h);
    return *this;
}

// Attaches level 0 of the texture without owning it, so the caller keeps the texture for as long
// as the target is drawn into.
RenderTarget::RenderTarget(const char* name, const Texture& texture) {
    forgetGpuErrors();
    glCreateFramebuffers(1, &framebuffer);
    if (!framebuffer)
        throwGpuFailure(name, glGetError());
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture.id(), 0);
    // An incomplete framebuffer raises no GL error when it is put together, so the status is asked
    // for and reported as the failure code.
    GLenum status = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer);
        framebuffer = 0;
        throwGpuFailure(name, status);
    }
}

RenderTarget::~RenderTarget() {
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
}

RenderTarget::RenderTarget(RenderTarget&& other) noexcept : framebuffer(std::exchange(other.framebuffer, 0)) {}

RenderTarget& RenderTarget::operator=(RenderTarget&& other) noexcept {
    std::swap(framebuffer, other.framebuffer);
    return *this;
}

MultisampleTexture::MultisampleTexture(const char* name, int width, int height, TargetStorage storage, int samples)
    : count(std::max(samples, 1)) {
    forgetGpuErrors();
    GLenum format = storage == TargetStorage::Depth32F ? GL_DEPTH_COMPONENT32F : GL_RGBA16F;
    // One sample means an ordinary 2D texture and not a multisampled one with a single sample, so
    // it can share a framebuffer with a Texture. Shaders have to sample it accordingly.
    glCreateTextures(count > 1 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D, 1, &texture);
    if (!texture)
        throwGpuFailure(name, glGetError());
    // GL_TRUE asks for fixed sample positions. The attachments of one framebuffer must agree on
    // this and on the sample count.
    if (count > 1)
        glTextureStorage2DMultisample(texture, count, format, width, height, GL_TRUE);
    else
        glTextureStorage2D(texture, 1, format, width, height);
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteTextures(1, &texture);
        texture = 0;
        throwGpuFailure(name, error);
    }
}

MultisampleTexture::~MultisampleTexture() {
    if (texture)
        glDeleteTextures(1, &texture);
}

MultisampleTexture::MultisampleTexture(MultisampleTexture&& other) noexcept
    : texture(std::exchange(other.texture, 0)), count(std::exchange(other.count, 1)) {}

MultisampleTexture& MultisampleTexture::operator=(MultisampleTexture&& other) noexcept {
    std::swap(texture, other.texture);
    std::swap(count, other.count);
    return *this;
}

// Looks for the names of Mesa's CPU renderers. An empty renderer name counts as hardware.
bool softwareRasteriser() {
    std::string renderer = gpuRenderer();
    return renderer.find("llvmpipe") != std::string::npos || renderer.find("softpipe") != std::string::npos;
}

// Asks for the number of offered counts first and then for the list. Only an exact 4 is taken: 8,
// 4, 2 gives 4, while 8, 2 gives 1. If a query fails, the list holds no 4 and the answer is 1, so
// its error is dropped.
int offeredHalfFloatSamples() {
    GLint counts = 0;
    glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA16F, GL_NUM_SAMPLE_COUNTS, 1, &counts);
    std::vector<GLint> offered(size_t(std::max(counts, 0)));
    if (counts > 0)
        glGetInternalformativ(GL_TEXTURE_2D_MULTISAMPLE, GL_RGBA16F, GL_SAMPLES, counts, offered.data());
    forgetGpuErrors();
    return std::find(offered.begin(), offered.end(), 4) != offered.end() ? 4 : 1;
}

// On a CPU renderer extra samples are paid for in processor time, so it gets one even if it offers
// four.
int halfFloatTargetSamples() {
    return softwareRasteriser() ? 1 : offeredHalfFloatSamples();
}

namespace {

// Serves both constructors of DepthRenderTarget. Colour and depth need the same sample count, or
// the framebuffer is incomplete and this throws. The caller owns the returned name.
GLuint depthFramebuffer(const char* name, GLuint colour, GLuint depth) {
    forgetGpuErrors();
    GLuint framebuffer = 0;
    glCreateFramebuffers(1, &framebuffer);
    if (!framebuffer)
        throwGpuFailure(name, glGetError());
    glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, colour, 0);
    glNamedFramebufferTexture(framebuffer, GL_DEPTH_ATTACHMENT, depth, 0);
    GLenum status = glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        glDeleteFramebuffers(1, &framebuffer);
        throwGpuFailure(name, status);
    }
    return framebuffer;
}

} // namespace

// With a single-sampled colour texture, the depth must have been made with one sample as well.
DepthRenderTarget::DepthRenderTarget(const char* name, const Texture& colour, const MultisampleTexture& depth)
    : framebuffer(depthFramebuffer(name, colour.id(), depth.id())) {}

DepthRenderTarget::DepthRenderTarget(const char* name, const MultisampleTexture& colour,
                                     const MultisampleTexture& depth)
    : framebuffer(depthFramebuffer(name, colour.id(), depth.id())) {}

DepthRenderTarget::~DepthRenderTarget() {
    if (framebuffer)
        glDeleteFramebuffers(1, &framebuffer);
}

DepthRenderTarget::DepthRenderTarget(DepthRenderTarget&& other) noexcept
    : framebuffer(std::exchange(other.framebuffer, 0)) {}

DepthRenderTarget& DepthRenderTarget::operator=(DepthRenderTarget&& other) noexcept {
    std::swap(framebuffer, other.framebuffer);
    return *this;
}

// From a multisampled source this merges each pixel's samples into one; from a single-sampled
// source it is a plain copy. GL requires equal rectangles when it resolves, so nothing is scaled.
// Depth is not copied.
void resolveTarget(const DepthRenderTarget& from, const RenderTarget& to, int width, int height) {
    glBlitNamedFramebuffer(from.id(), to.id(), 0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT,
                           GL_NEAREST);
}

GpuBuffer::GpuBuffer(const char* name, size_t size, BufferUse use) : bytes(size) {
    forgetGpuErrors();
    glCreateBuffers(1, &buffer);
    if (!buffer)
        throwGpuFailure(name, glGetError());
    // Reserves the bytes without filling them, so they are undefined until the first write or
    // copy.
    glNamedBufferData(buffer, GLsizeiptr(size), nullptr, bufferUsage(use));
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteBuffers(1, &buffer);
        buffer = 0;
        throwGpuFailure(name, error);
    }
}

GpuBuffer::~GpuBuffer() {
    if (buffer)
        glDeleteBuffers(1, &buffer);
}

GpuBuffer::GpuBuffer(GpuBuffer&& other) noexcept
    : buffer(std::exchange(other.buffer, 0)), bytes(std::exchange(other.bytes, 0)) {}

GpuBuffer& GpuBuffer::operator=(GpuBuffer&& other) noexcept {
    std::swap(buffer, other.buffer);
    std::swap(bytes, other.bytes);
    return *this;
}

void copyTexelsToBuffer(const Texture& texture, TexelLayout layout, const GpuBuffer& into) {
    // Rows without padding: at GL's default alignment of 4, a one-byte row of 1918 texels would
    // take 1920 bytes and the picture would outgrow its buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, into.id());
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, and the CPU need
    // not wait for the copy. The buffer is unbound afterwards because the read-backs below would
    // otherwise have their memory addresses taken as offsets.
    glGetTextureImage(texture.id(), 0, pixelFormat(layout), GL_UNSIGNED_BYTE, GLsizei(into.size()), nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

bool readBuffer(const GpuBuffer& buffer, void* into) {
    // Mapping waits until the GPU has finished writing the buffer, so a later call blocks for less
    // time. `into` needs room for the whole buffer.
    const void* mapped = glMapNamedBufferRange(buffer.id(), 0, GLsizeiptr(buffer.size()), GL_MAP_READ_BIT);
    if (!mapped)
        return false;
    std::memcpy(into, mapped, buffer.size());
    glUnmapNamedBuffer(buffer.id());
    return true;
}

GpuProgram::~GpuProgram() {
    if (program)
        glDeleteProgram(program);
}

GpuProgram::GpuProgram(GpuProgram&& other) noexcept : program(std::exchange(other.program, 0)) {}

GpuProgram& GpuProgram::operator=(GpuProgram&& other) noexcept {
    std::swap(program, other.program);
    return *this;
}

std::vector<GpuProgram> compilePrograms(const std::string& text, const std::vector<ProgramSource>& programs) {
    // Lets the driver use as many compiler threads as it supports. Without either extension the
    // calls below work the same, only perhaps one after another.
    if (epoxy_has_gl_extension("GL_KHR_parallel_shader_compile"))
        glMaxShaderCompilerThreadsKHR(0xffffffffu);
    else if (epoxy_has_gl_extension("GL_ARB_parallel_shader_compile"))
        glMaxShaderCompilerThreadsARB(0xffffffffu);

    // Every compile and link is issued before any result is asked for, so
    // that a driver with parallel compilation runs them all at once.
    std::vector<Shader> shaders;
    std::vector<GpuProgram> linked;
    ProgramSource vertex{"VS", {}};
    // One vertex shader serves all programs and sits at index 0, so program i finds its fragment
    // shader at i + 1.
    shaders.emplace_back(compileShader(GL_VERTEX_SHADER, text, vertex));
    for (auto& program : programs)
        shaders.emplace_back(compileShader(GL_FRAGMENT_SHADER, text, program));
    for (size_t i = 0; i < programs.size(); ++i) {
        GpuProgram object(glCreateProgram());
        if (!object)
            throwGpuFailure(programs[i].entry.c_str(), glGetError());
        glAttachShader(object.id(), shaders[0].id());
        glAttachShader(object.id(), shaders[i + 1].id());
        glLinkProgram(object.id());
        linked.push_back(std::move(object));
    }
    // Compile results are checked before link results: a program with a broken shader does not
    // link either, and the shader's own log names the cause. On an exception the two vectors
    // delete what was made.
    requireCompiled(shaders[0].id(), vertex.entry);
    for (size_t i = 0; i < programs.size(); ++i) {
        requireCompiled(shaders[i + 1].id(), programs[i].entry);
        GLint ok = GL_FALSE;
        glGetProgramiv(linked[i].id(), GL_LINK_STATUS, &ok);
        if (!ok) {
            logLine("gpu", "Program " + programs[i].entry + " did not link: " + programLog(linked[i].id()));
            throwGpuFailure(programs[i].entry.c_str(), glGetError());
        }
    }
    return linked;
}

void uploadTexels(const Texture& texture, const void* rows, ptrdiff_t stride, int width, int height,
                  TexelLayout layout) {
    const auto* bytes = static_cast<const uint8_t*>(rows);
    ptrdiff_t texelBytes = bytesPerTexel(layout), rowBytes = ptrdiff_t(width) * texelBytes;
    // Rows of any length; others on this context may have set these.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in texels, so one call is enough only when the stride is a whole
    // number of texels and no shorter than a row. With four-byte texels, 3844 gives 961, while
    // 3842 does not divide and goes row by row. A negative stride also goes row by row, with
    // `rows` at the first row to upload.
    if (stride % texelBytes == 0 && stride >= rowBytes) {
        glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(stride / texelBytes));
        glTextureSubImage2D(texture.id(), 0, 0, 0, width, height, pixelFormat(layout), GL_UNSIGNED_BYTE, bytes);
        // Back to the default, which uploadFloatTexels depends on.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (int row = 0; row < height; ++row)
            glTextureSubImage2D(texture.id(), 0, 0, row, width, 1, pixelFormat(layout), GL_UNSIGNED_BYTE,
                                bytes + ptrdiff_t(row) * stride);
    }
}

void uploadFloatTexels(const Texture& texture, const float* rgba) {
    // Reads width x height x 4 floats without gaps between rows. Texels of 16 bytes fit any unpack
    // alignment, so none is set.
    glTextureSubImage2D(texture.id(), 0, 0, 0, texture.width(), texture.height(), GL_RGBA, GL_FLOAT, rgba);
}

void generateMips(const Texture& texture) {
    glGenerateTextureMipmap(texture.id());
}

void limitLevels(const Texture& texture, int top) {
    // Sampling stops at this level, and so does a later generateMips.
    glTextureParameteri(texture.id(), GL_TEXTURE_MAX_LEVEL, top);
}

void readRedAsAlpha(const Texture& texture) {
    // Sampling gives (0, 0, 0, red), so a one-channel texture can be used where a shader reads
    // alpha. The stored texels stay as they are.
    const GLint swizzle[] = {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED};
    glTextureParameteriv(texture.id(), GL_TEXTURE_SWIZZLE_RGBA, swizzle);
}

void copyTexture(const Texture& from, const Texture& to) {
    // Textures of different sizes share only their common area from texel (0, 0).
    copyTexture(from, to, {0, 0, std::min(from.width(), to.width()), std::min(from.height(), to.height())});
}

void copyTexture(const Texture& from, const Texture& to, PixelArea area) {
    // Copies raw bits at the same position in both textures and converts nothing. The formats need
    // texels of equal size, and copying RGB10A2 into RGBA8 would be allowed but would reinterpret
    // the bits.
    glCopyImageSubData(from.id(), GL_TEXTURE_2D, 0, area.x, area.y, 0, to.id(), GL_TEXTURE_2D, 0, area.x, area.y, 0,
                       area.width, area.height, 1);
}

cv::Mat readPicture(const Texture& texture) {
    cv::Mat bgra(texture.height(), texture.width(), CV_8UC4); // rows of four-byte texels: any alignment fits
    // Writing to CPU memory makes this wait for all drawing into the texture, so it stalls the
    // caller.
    glGetTextureImage(texture.id(), 0, GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(bgra.total() * 4), bgra.data);
    checkGpu("Picture read-back");
    return bgra;
}

std::vector<float> readFloatTexels(const Texture& texture, int level) {
    std::vector<float> texels(size_t(levelSize(texture.width(), level)) * size_t(levelSize(texture.height(), level)) *
                              4);
    glGetTextureImage(texture.id(), level, GL_RGBA, GL_FLOAT, GLsizei(texels.size() * sizeof(float)), texels.data());
    checkGpu("Texel read-back");
    return texels;
}

namespace {

// Takes the bare GL name, so that both a Texture and a SharedTexture can be read. If the given
// size is smaller than the level, GL refuses the transfer and checkGpu throws.
std::vector<uint8_t> readBytes(unsigned texture, int level, int width, int height, TexelLayout layout) {
    std::vector<uint8_t> texels(size_t(width) * size_t(height) * size_t(bytesPerTexel(layout)));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTextureImage(texture, level, pixelFormat(layout), GL_UNSIGNED_BYTE, GLsizei(texels.size()), texels.data());
    checkGpu("Texel read-back");
    return texels;
}

} // namespace

std::vector<uint8_t> readTexels(const Texture& texture, TexelLayout layout, int level) {
    return readBytes(texture.id(), level, levelSize(texture.width(), level), levelSize(texture.height(), level),
                     layout);
}

std::vector<uint8_t> readTexels(SharedTexture texture, int width, int height, TexelLayout layout) {
    return readBytes(texture.name, 0, width, height, layout);
}

int gpuVersion() {
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    // One number that can be compared: 4.5 becomes 45.
    return major * 10 + minor;
}

std::string gpuRenderer() {
    const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // glGetString returns null on failure, and a std::string must not be built from null.
    return name ? name : "";
}

int largestTextureSize() {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    return largest;
}

void flushGpu() {
    glFlush();
}

void finishGpu() {
    glFinish();
}

namespace {

// The time limit is tested after a poll, so even a limit of 0 polls once and the wait can run
// about a millisecond past the limit. A failed wait counts as not reached.
bool syncReached(GLsync fence, GLbitfield flags, double limitMs) {
    double end = nowMs() + limitMs;
    for (;;) {
        // Each poll sleeps in the driver for up to a millisecond rather than
        // spinning: a software rasteriser needs every core it can get.
        GLenum state = glClientWaitSync(fence, flags, 1000000);
        // The flush flag is needed only once: after the first poll the fence has been sent.
        flags = 0;
        if (state == GL_ALREADY_SIGNALED || state == GL_CONDITION_SATISFIED)
            return true;
        if (state == GL_WAIT_FAILED || nowMs() >= end)
            return false;
    }
}

} // namespace

bool waitForGpu(double limitMs) {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    // Without a fence there is nothing to poll, so this waits for everything, however long it
    // takes, and ignores the limit.
    if (!fence) {
        glFinish();
        return true;
    }
    // The flush flag matters because nothing here has sent the fence to the GPU yet, and an unsent
    // fence might never be signalled.
    bool done = syncReached(fence, GL_SYNC_FLUSH_COMMANDS_BIT, limitMs);
    glDeleteSync(fence);
    return done;
}

bool gpuFenceReached(const GpuFence& fence, double limitMs) {
    // A fence without a sync object counts as reached. No flush flag is needed, since makeGpuFence
    // has already flushed.
    return !fence.sync || syncReached(static_cast<GLsync>(fence.sync), 0, limitMs);
}

GpuFence::~GpuFence() {
    if (sync && contextCurrent())
        glDeleteSync(static_cast<GLsync>(sync));
}

GpuFence::GpuFence(GpuFence&& other) noexcept : sync(std::exchange(other.sync, nullptr)) {}

GpuFence& GpuFence::operator=(GpuFence&& other) noexcept {
    std::swap(sync, other.sync);
    return *this;
}

GpuFence makeGpuFence() {
    GpuFence fence;
    fence.sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    glFlush(); // another context can only wait for what has been sent
    return fence;
}

void waitGpuFence(GpuFence fence) {
    // The wait is queued on the GPU and does not block the CPU. The fence is taken by value, so
    // its sync object is deleted on return; GL keeps it until the queued wait is over.
    if (fence.sync)
        glWaitSync(static_cast<GLsync>(fence.sync), 0, GL_TIMEOUT_IGNORED);
}

void deleteGpuFence(GpuFence& fence) {
    // The temporary takes over the old sync object and deletes it at the end of this statement,
    // provided a context is current. The fence is left empty.
    fence = GpuFence();
}

TimingReport::~TimingReport() {
    if (!queries.empty())
        glDeleteQueries(GLsizei(queries.size()), queries.data());
}

void TimingReport::beginFrame() {
    // Drops the marks of a frame that was never ended; the query objects are kept for reuse. The
    // unnamed first mark is only the starting point for the first span.
    used = 0;
    labels.clear();
    mark("");
}

void TimingReport::mark(const char* label) {
    // Queries are made only when a frame has more marks than any frame before it.
    if (used == queries.size()) {
        GLuint query = 0;
        glGenQueries(1, &query);
        queries.push_back(query);
    }
    glQueryCounter(queries[used++], GL_TIMESTAMP);
    labels.emplace_back(label);
}

void TimingReport::endFrame() {
    // A span needs two marks. Such a frame is not counted, so it does not lower the averages.
    if (used < 2) {
        used = 0;
        return;
    }
    // Sends the queries off before the loop waits for them. The loop has no time limit and holds
    // up the caller until the GPU has passed the last mark.
    glFlush();
    std::vector<GLuint64> times(used);
    for (size_t i = 0; i < used; ++i) {
        GLint available = GL_FALSE;
        while (glGetQueryObjectiv(queries[i], GL_QUERY_RESULT_AVAILABLE, &available), !available)
            std::this_thread::yield();
        glGetQueryObjectui64v(queries[i], GL_QUERY_RESULT, &times[i]);
    }
    // GL timestamps are nanoseconds and have no disjoint state to check.
    for (size_t i = 1; i < used; ++i)
        totals["gpu " + labels[i]] += double(times[i] - times[i - 1]) / 1e6;
    ++frames;
    used = 0;
}

void TimingReport::add(const std::string& label, double ms) {
    // Adds time measured elsewhere under its label as it stands, without the "gpu " prefix. It
    // does not count a frame; only endFrame does.
    totals[label] += ms;
}

std::map<std::string, double> TimingReport::perFrame() const {
    // Each total is divided by all counted frames, so a pass that ran in half of them shows half
    // its cost. The lower bound of 1 avoids dividing by zero before the first frame.
    std::map<std::string, double> average;
    for (auto& [label, total] : totals)
        average[label] = total / double(std::max<uint64_t>(frames, 1));
    return average;
}

std::string TimingReport::text() const {
    std::string report;
    char line[128];
    for (auto& [label, ms] : perFrame()) {
        std::snprintf(line, sizeof line, "  %-26s %6.2f ms a frame\n", label.c_str(), ms);
        report += line;
    }
    return report;
}

} // namespace vdt
