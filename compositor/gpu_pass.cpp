// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Samplers, meshes, render passes and the window surface's own operations
// over OpenGL 4.5 core.
#include "compositor/gpu_pass.h"

#include <utility>

#include <epoxy/gl.h>

#include "compositor/gpu_internal.h"

namespace vdt {

// The object is complete or the constructor throws. A throwing constructor runs no destructor, so
// the error path deletes the sampler itself.
GpuSampler::GpuSampler(const char* name, const SamplerSettings& settings) {
    glCreateSamplers(1, &sampler);
    if (!sampler)
        throwGpuFailure(name, glGetError());
    GLint wrap = settings.wrap == Wrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    for (GLenum axis : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        glSamplerParameteri(sampler, axis, wrap);
    glSamplerParameterf(sampler, GL_TEXTURE_MIN_LOD, settings.minLevel);
    // The anisotropy parameter is an extension in OpenGL 4.5. At the default of 1 it is left
    // alone, so a driver without it raises no error here.
    if (settings.anisotropy > 1)
        glSamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, settings.anisotropy);
    // GL keeps an error flag until it is read, so one check covers all the parameter calls above.
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        glDeleteSamplers(1, &sampler);
        sampler = 0;
        throwGpuFailure(name, error);
    }
}

GpuSampler::~GpuSampler() {
    if (sampler)
        glDeleteSamplers(1, &sampler);
}

GpuSampler::GpuSampler(GpuSampler&& other) noexcept : sampler(std::exchange(other.sampler, 0)) {}

// Swapping hands the old sampler to `other`, whose destructor frees it. That also makes moving an
// object onto itself harmless.
GpuSampler& GpuSampler::operator=(GpuSampler&& other) noexcept {
    std::swap(sampler, other.sampler);
    return *this;
}

GpuMesh::GpuMesh(const char* name) {
    // Core profile draws need a vertex array even without vertex data.
    glCreateVertexArrays(1, &vertexArray);
    if (!vertexArray)
        throwGpuFailure(name, glGetError());
}

// Builds the two buffers, then a vertex array that ties them to the layout. Each failure releases
// what was made so far before throwing, since the destructor will not run. Vertex data holds
// `stride` bytes per vertex, with all attributes interleaved in the one buffer.
GpuMesh::GpuMesh(const char* name, const void* vertexData, size_t vertexBytes, uint32_t stride,
                 const std::vector<VertexAttribute>& layout, const uint32_t* indexData, size_t indexCount) {
    glCreateBuffers(1, &vertices);
    glCreateBuffers(1, &indices);
    if (!vertices || !indices) {
        GLenum error = glGetError();
        release();
        throwGpuFailure(name, error);
    }
    // Immutable storage; an empty buffer still gets a byte or four.
    glNamedBufferStorage(vertices, GLsizeiptr(vertexBytes > 0 ? vertexBytes : stride),
                         vertexBytes > 0 ? vertexData : nullptr, 0);
    // Room for at least one index, because GL rejects storage of size 0. The buffer also has to
    // exist for draw() to treat this as an indexed mesh.
    glNamedBufferStorage(indices, GLsizeiptr((indexCount > 0 ? indexCount : 1) * sizeof(uint32_t)),
                         indexCount > 0 ? indexData : nullptr, 0);
    glCreateVertexArrays(1, &vertexArray);
    if (!vertexArray) {
        GLenum error = glGetError();
        release();
        throwGpuFailure(name, error);
    }
    glVertexArrayVertexBuffer(vertexArray, 0, vertices, 0, GLsizei(stride));
    glVertexArrayElementBuffer(vertexArray, indices);
    // The position in the layout is the shader location. With a stride of 12, two floats at offset
    // 0 and four bytes at offset 8 become locations 0 and 1 of the same vertex.
    for (GLuint i = 0; i < layout.size(); ++i) {
        const VertexAttribute& attribute = layout[i];
        bool bytes = attribute.type == VertexAttribute::Type::UnsignedByteNormalised;
        glEnableVertexArrayAttrib(vertexArray, i);
        // Normalised bytes reach the shader as value / 255, so 51 reads as 0.2 and 255 as 1.
        // Floats pass unchanged.
        glVertexArrayAttribFormat(vertexArray, i, attribute.count, bytes ? GL_UNSIGNED_BYTE : GL_FLOAT,
                                  bytes ? GL_TRUE : GL_FALSE, attribute.offset);
        // All attributes read from binding 0, where the vertex buffer was attached with its
        // stride.
        glVertexArrayAttribBinding(vertexArray, i, 0);
    }
    GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        release();
        throwGpuFailure(name, error);
    }
}

void GpuMesh::release() {
    if (vertexArray)
        glDeleteVertexArrays(1, &vertexArray);
    if (vertices)
        glDeleteBuffers(1, &vertices);
    if (indices)
        glDeleteBuffers(1, &indices);
    // Zeroed so that a second call does nothing, as when the destructor runs on a mesh already
    // released or moved from.
    vertexArray = vertices = indices = 0;
}

GpuMesh::~GpuMesh() {
    release();
}

GpuMesh::GpuMesh(GpuMesh&& other) noexcept
    : vertexArray(std::exchange(other.vertexArray, 0)), vertices(std::exchange(other.vertices, 0)),
      indices(std::exchange(other.indices, 0)) {}

GpuMesh& GpuMesh::operator=(GpuMesh&& other) noexcept {
    std::swap(vertexArray, other.vertexArray);
    std::swap(vertices, other.vertices);
    std::swap(indices, other.indices);
    return *this;
}

void writeConstants(const GpuBuffer& block, const void* data, size_t bytes) {
    // Respecifies the whole buffer, so its size may change from call to call. GL allows this only
    // on a buffer without immutable storage.
    glNamedBufferData(block.id(), GLsizeiptr(bytes), data, GL_STREAM_DRAW);
}

RenderPass::RenderPass(const RenderTarget& target, PixelArea viewport) : framebuffer(target.id()) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
}

RenderPass::RenderPass(const DepthRenderTarget& target, PixelArea viewport) : framebuffer(target.id()), hasDepth(true) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    // Depth values cover the full 0 to 1 range, whatever range was set before. A pass without
    // depth has no use for it.
    glDepthRange(0, 1);
}

RenderPass::~RenderPass() {
    // Binds the window's framebuffer again, which clearWindow() and readWindowPixels() rely on:
    // they act on whatever is bound. For the same reason a pass must not be open around them.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void RenderPass::clear(const std::array<float, 4>& colour) {
    // Clears obey the scissor and the masks.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, colour.data());
}

void RenderPass::clear(const std::array<float, 4>& colour, float depth) {
    // Comes first because it also switches the scissor test off, which would otherwise limit the
    // depth clear below.
    clear(colour);
    glDepthMask(GL_TRUE);
    glClearNamedFramebufferfv(framebuffer, GL_DEPTH, 0, &depth);
}

namespace {

void setBlending(Blending blending) {
    switch (blending) {
    case Blending::Off:
        glDisable(GL_BLEND);
        break;
    case Blending::PremultipliedOver:
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        // The source colour is already multiplied by its alpha, so it is added as it is. A source
        // of 0.25 with alpha 0.25 over 0.8 gives 0.25 + 0.75 * 0.8 = 0.85.
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case Blending::Max:
        glEnable(GL_BLEND);
        // GL ignores the blend factors for GL_MAX, so none are set.
        glBlendEquation(GL_MAX);
        break;
    }
}

void setDepthTest(DepthTest depth) {
    if (depth == DepthTest::Off) {
        // With the test disabled GL writes no depth either, so the depth mask needs no change.
        glDisable(GL_DEPTH_TEST);
        return;
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
}

} // namespace

// Sets the state, binds the inputs, draws, and unbinds textures and vertex array again. The
// framebuffer and viewport come from the constructor and are not touched here.
void RenderPass::draw(const DrawCall& call) {
    const PipelineState& pipeline = call.pipeline;
    glUseProgram(pipeline.program ? pipeline.program->id() : 0);
    // Without constants, block 0 keeps the buffer bound by an earlier draw, so a program that
    // reads the block must be given one.
    if (call.constants)
        glBindBufferBase(GL_UNIFORM_BUFFER, 0, call.constants->id());
    glBindVertexArray(call.mesh ? call.mesh->vertexArray : 0);
    glDisable(GL_CULL_FACE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glDisable(GL_DEPTH_CLAMP);
    glDisable(GL_FRAMEBUFFER_SRGB);
    glEnable(GL_MULTISAMPLE);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // A target without depth ignores the depth test the pipeline asks for.
    setDepthTest(hasDepth ? pipeline.depth : DepthTest::Off);
    setBlending(pipeline.blending);
    if (pipeline.scissor) {
        const PixelArea& box = *pipeline.scissor;
        glEnable(GL_SCISSOR_TEST);
        glScissor(box.x, box.y, box.width, box.height);
    } else {
        glDisable(GL_SCISSOR_TEST);
    }
    for (GLuint unit = 0; unit < call.textures.size(); ++unit) {
        const TextureBinding& binding = call.textures[unit];
        // Sampler 0 makes the texture's own sampling parameters apply. Empty bindings also clear
        // their unit, so no texture from elsewhere shows through.
        glBindSampler(unit, binding.sampler ? binding.sampler->id() : 0);
        glBindTextureUnit(unit, binding.texture ? binding.texture->id() : 0);
    }
    // An indexed mesh with a count of 0 draws nothing; it does not fall through to the single
    // triangle. GL takes the start as a byte offset, so firstIndex 6 becomes 24.
    if (call.mesh && call.mesh->indices) {
        if (call.indexCount > 0)
            glDrawElements(GL_TRIANGLES, GLsizei(call.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(uintptr_t(call.firstIndex) * sizeof(uint32_t)));
    } else {
        glDrawArrays(GL_TRIANGLES, 0, 3);
    }
    // A texture left bound could be the target of a later pass.
    for (GLuint unit = 0; unit < call.textures.size(); ++unit)
        if (call.textures[unit].texture || call.textures[unit].sampler) {
            glBindTextureUnit(unit, 0);
            glBindSampler(unit, 0);
        }
    // A later change of the element buffer binding would otherwise be recorded in this mesh's
    // vertex array.
    glBindVertexArray(0);
}

void clearWindow(int width, int height, const std::array<float, 4>& colour) {
    glViewport(0, 0, width, height);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

void copyToWindow(const RenderTarget& target, PixelArea from, PixelArea to) {
    // GL takes opposite corners, not sizes: an area at (10, 20) of 100 x 50 becomes (10, 20) to
    // (110, 70). Framebuffer 0 is named directly, so the copy does not depend on what is bound.
    glBlitNamedFramebuffer(target.id(), 0, from.x, from.y, from.x + from.width, from.y + from.height, to.x, to.y,
                           to.x + to.width, to.y + to.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

std::vector<uint8_t> readWindowPixels(PixelArea area, TexelLayout layout) {
    std::vector<uint8_t> pixels(size_t(area.width) * size_t(area.height) * size_t(bytesPerTexel(layout)));
    // Rows are packed without gaps, as the vector is sized. With GL's default alignment of 4, a
    // row of 9 bytes would take 12 and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(area.x, area.y, area.width, area.height, pixelFormat(layout), GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace vdt
