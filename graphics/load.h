// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Turning a chosen file into a graphic's content: the kind by the name, still
// pictures decoded and prepared, and the generated first picture.
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "graphics/graphic.h"

namespace vdt {

enum class FileKind {
    Model,       // ".glb", ".gltf", ".obj"
    Video,       // must be readable as moving
    MaybeMoving, // ".gif", ".png", ".apng", ".webp": moving if it can be, else still
    Still,
};

// The part of a path after its last "/" or "\".
std::string fileName(const std::string& path);

// From the name's last "." on, lower-cased; empty without a ".".
std::string fileExtension(const std::string& name);

FileKind fileKind(const std::string& name);

// A decoded picture as 8-bit BGRA, its longer side at most 4096; empty when
// its depth or channel count cannot be used.
cv::Mat preparePicture(const cv::Mat& decoded);

// Reads a glTF, GLB or OBJ model (by the extension) and finishes it. The
// operator's message on failure, empty on success. Once `stop` is set the
// reading ends at its next step, with a message.
std::string loadModel(const std::string& path, std::shared_ptr<const Model>& model,
                      const std::atomic<bool>* stop = nullptr);

// The size of a model's view, which becomes its graphic's picture.
inline constexpr int modelViewSize = 256;

// Fills `content` afresh on success. On failure `content` is untouched and
// `message` holds the loader's own words (a picture too large to use, a file
// that is a pipe), or stays empty when it has none. Pictures whose header
// claims more than twice the kept size on their longer side are refused
// before decoding, JPEG files decoded reduced instead.
bool loadGraphic(const std::string& path, GraphicContent& content, std::string& message,
                 const std::atomic<bool>* stop = nullptr);

// The content of the first graphic: the generated "Sample logo".
GraphicContent samplePicture();

} // namespace vdt
