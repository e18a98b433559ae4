// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "models/model_blob.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <opencv2/imgcodecs.hpp>

namespace vdt {

// Packs a Model into one byte vector and rebuilds it from such bytes. writeModelBlob puts down a
// 32-byte head (mark, four counts, three extents), then vertices, indices and parts as they lie in
// memory, and last the textures as PNG, with a length before each. readModelBlob takes them back
// in the same order through a Reader, so the two functions must change together, and a new layout
// of ModelVertex or ModelPart changes the format. Counts, indices, part ranges and extents are
// checked on the way in, and a failed check gives nullptr.
static_assert(std::endian::native == std::endian::little, "the blob is written as memory holds it");

namespace {

constexpr char magic[4] = {'V', 'D', 'M', '1'};
constexpr uint32_t maxVertices = 18'000'000, maxIndices = 18'000'000, maxParts = 100'000, maxTextures = 10'000;

void put(std::vector<uint8_t>& out, const void* data, size_t size) {
    // The data() of an empty vector may be null, which memcpy must not be given even for zero
    // bytes.
    if (size == 0)
        return;
    size_t at = out.size();
    out.resize(at + size);
    std::memcpy(out.data() + at, data, size);
}

void putCount(std::vector<uint8_t>& out, size_t count) {
    uint32_t value = uint32_t(count);
    put(out, &value, 4);
}

// Reads forward through the bytes; every read checks that it stays inside.
class Reader {
public:
    explicit Reader(const std::vector<uint8_t>& bytes) : bytes(bytes) {}
    bool take(void* into, size_t size) {
        if (size == 0)
            return true;
        // `at` never passes the end, so this subtraction cannot wrap, as at + size could.
        if (size > bytes.size() - at)
            return false;
        std::memcpy(into, bytes.data() + at, size);
        at += size;
        return true;
    }
    bool count(uint32_t& value) { return take(&value, 4); }
    // A section of `count` items of `itemSize` bytes, checked against the end first.
    template <typename T> bool section(std::vector<T>& items, uint32_t count) {
        // Tested before resize, so a count beyond the remaining bytes causes no large allocation.
        // The product is taken in 64 bits, since count * 36 can pass 2^32.
        if (uint64_t(count) * sizeof(T) > bytes.size() - at)
            return false;
        items.resize(count);
        return take(items.data(), size_t(count) * sizeof(T));
    }

private:
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
};

bool soundExtent(float value) {
    return std::isfinite(value) && value >= 0 && value < 1000;
}

bool soundParts(const Model& model) {
    for (const ModelPart& part : model.parts) {
        // Added in 64 bits: in 32 bits 4294967295 + 2 would wrap to 1 and pass.
        if (uint64_t(part.firstIndex) + part.indexCount > model.indices.size())
            return false;
        // Compared as signed numbers, so that -1, the value for no texture, passes instead of
        // turning into a huge unsigned one.
        if (part.texture >= int64_t(model.textures.size()))
            return false;
    }
    return true;
}

} // namespace

std::vector<uint8_t> writeModelBlob(const Model& model) {
    std::vector<uint8_t> out;
    put(out, magic, 4);
    putCount(out, model.vertices.size());
    putCount(out, model.indices.size());
    putCount(out, model.parts.size());
    putCount(out, model.textures.size());
    float extents[3] = {model.width, model.depth, model.height};
    put(out, extents, sizeof extents);
    // One triangle with one part and no texture makes 32 + 3 * 36 + 3 * 4 + 40 = 192 bytes in all.
    put(out, model.vertices.data(), model.vertices.size() * sizeof(ModelVertex));
    put(out, model.indices.data(), model.indices.size() * sizeof(uint32_t));
    put(out, model.parts.data(), model.parts.size() * sizeof(ModelPart));
    for (const cv::Mat& texture : model.textures) {
        std::vector<uint8_t> png;
        if (!texture.empty())
            cv::imencode(".png", texture, png);
        putCount(out, png.size());
        put(out, png.data(), png.size());
    }
    return out;
}

std::shared_ptr<const Model> readModelBlob(const std::vector<uint8_t>& bytes) {
    Reader reader(bytes);
    char head[4];
    uint32_t vertices = 0, indices = 0, parts = 0, textures = 0;
    float extents[3];
    if (!reader.take(head, 4) || std::memcmp(head, magic, 4) != 0)
        return nullptr;
    if (!reader.count(vertices) || !reader.count(indices) || !reader.count(parts) || !reader.count(textures) ||
        !reader.take(extents, sizeof extents))
        return nullptr;
    if (vertices > maxVertices || indices > maxIndices || parts > maxParts || textures > maxTextures || parts == 0)
        return nullptr;
    auto model = std::make_shared<Model>();
    if (!reader.section(model->vertices, vertices) || !reader.section(model->indices, indices) ||
        !reader.section(model->parts, parts))
        return nullptr;
    for (uint32_t i = 0; i < textures; i++) {
        uint32_t length = 0;
        std::vector<uint8_t> png;
        if (!reader.count(length) || !reader.section(png, length))
            return nullptr;
        // The same limits apply as for a picture from a model file. One failure rejects the whole
        // blob, since leaving a texture out would shift the indices that parts hold.
        cv::Mat texture = decodeTexture(png.data(), png.size());
        if (texture.empty())
            return nullptr;
        model->textures.push_back(texture);
    }
    // section has sized model->vertices to exactly `vertices`, so an index that passes lies inside
    // it.
    for (uint32_t index : model->indices)
        if (index >= vertices)
            return nullptr;
    if (!soundParts(*model))
        return nullptr;
    for (float extent : extents)
        if (!soundExtent(extent))
            return nullptr;
    model->width = extents[0];
    model->depth = extents[1];
    model->height = extents[2];
    return model;
}

} // namespace vdt
