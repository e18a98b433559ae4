// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Work on finished models besides reading them: a picture as a solid slab,
// a model tipped over and a small view of a model drawn on the CPU. A model
// as bytes for a setup file and back is models/model_blob.h.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "models/model.h"

namespace vdt {

// The parts of a picture's slab, in this order.
enum SlabPart : int32_t { SlabFront = 0, SlabBack = 1, SlabEdges = 2 };

// A picture (8-bit BGRA) as a slab in the unit cube: x across the picture,
// y down it, the front face at z = 1 and the back face at z = 0. With
// `followOutline` and a picture, walls follow the outlines of its opaque
// parts, holes included. Without one it is two faces.
std::shared_ptr<const Model> makeSlab(const cv::Mat& picture, bool followOutline);

// Whether a picture's outline reads the same mirrored (fewer than 2 % of its
// set pixels differ); a slab of such a picture shows its back face unmirrored.
bool outlineSymmetric(const cv::Mat& mask);

// A copy turned a quarter about x, so that what stood faces up, finished
// again to stand on z = 0.
std::shared_ptr<const Model> tipOver(const Model& model);

// A view of the model from above and aside, size x size 8-bit BGRA, lit from
// a fixed direction, transparent around it.
cv::Mat renderView(const Model& model, int size);

} // namespace vdt
