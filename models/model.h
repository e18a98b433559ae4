// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A 3D model as the renderer takes it: one triangle mesh in z-up model space,
// ranges of it with one material each, and the textures those name.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "models/json.h"

namespace vdt {

struct ModelVertex {
    float position[3];
    float normal[3];
    float texCoord[2];
    uint8_t colour[4]; // R, G, B, A
};
static_assert(sizeof(ModelVertex) == 36, "the renderer uploads vertices as they are");

enum AlphaMode : int32_t { AlphaOpaque = 0, AlphaCut = 1, AlphaBlended = 2 };

struct ModelPart {
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    float baseColour[4] = {1, 1, 1, 1};
    int32_t texture = -1;
    float metal = 0;
    float rough = 0.6f;
    int32_t alphaMode = AlphaOpaque;
};
static_assert(sizeof(ModelPart) == 40);

// Once finished it is held shared and never changed.
class Model {
public:
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> indices; // three per triangle
    std::vector<ModelPart> parts;
    std::vector<cv::Mat> textures; // 8-bit BGRA, longer side at most 2048
    float width = 0;
    float depth = 0;
    float height = 0;
};

inline constexpr size_t modelMaxFileBytes = 268'435'456;
inline constexpr size_t modelMaxVertices = 3'000'000;
inline constexpr size_t modelMaxCorners = 18'000'000;

[[noreturn]] void tooMuchDetail();

// A reading given `stop` looks at it between its steps (every few thousand
// lines, points or meshes) and, once it is set, throws Bad with this sentence.
// Setting it is safe from any thread and from a signal handler.
inline constexpr const char* modelLoadStopped = "The 3D model was not loaded, because the program is closing.";
static_assert(std::atomic<bool>::is_always_lock_free);
inline void stopIfAsked(const std::atomic<bool>* stop) {
    if (stop && stop->load(std::memory_order_relaxed))
        throw Bad(modelLoadStopped);
}

// The whole file; throws Bad when it is missing, too large or unreadable.
std::vector<uint8_t> readWholeFile(const std::filesystem::path& path);

// The file that a model at `modelFile` names, found in the model's own folder
// and never outside it, with links resolved: one file has one path.
// `name` uses "/" or "\"; `percentEscapes` decodes "%41".
std::filesystem::path namedFile(const std::filesystem::path& modelFile, std::string name, bool percentEscapes);

// The width and height a PNG, JPEG or WebP file claims in its header; false
// for any other kind of file (only these may reach the decoder).
bool pictureSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height);

// A PNG, JPEG or WebP picture as a texture: 8-bit BGRA, longer side at most
// 2048; empty when it is none of these, does not decode, or has channels or a
// depth that cannot be shown.
cv::Mat decodeTexture(const uint8_t* data, size_t size);
// Decodes a picture into the model's textures: its index, or -1 when it does not decode.
int addTexture(Model& model, const uint8_t* data, size_t size);

// Flat normals for triangles [firstIndex, end of indices): three vertices of
// their own per triangle, the shared ones from `firstVertex` on dropped.
void makeFlat(Model& model, size_t firstVertex, size_t firstIndex);

Model readGltf(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
               const std::atomic<bool>* stop = nullptr);
Model readObj(const std::filesystem::path& path, const std::vector<uint8_t>& bytes,
              const std::atomic<bool>* stop = nullptr);

// Centres the model over the ground point, stands it on z = 0 and scales its
// larger horizontal side to one unit.
void finishModel(Model& model);

// Reads a model file as the program does (by its extension: ".obj" or glTF)
// and finishes it.
Model readModelFile(const std::filesystem::path& path, const std::atomic<bool>* stop = nullptr);

} // namespace vdt
