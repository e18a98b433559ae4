// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Coarser versions of a detailed model's parts, for drawing it where it is
// small on screen: a part drawn a few dozen pixels wide gains nothing from
// more triangles than it has pixels, and a rasteriser spends on every one.
// Each level is an index list over vertices of its own, copied from the
// part's, with the largest distance by which its surface departs from the
// full part. Untextured parts are simplified over their positions alone,
// across hard edges; textured ones keep the seams of their texture.
#pragma once

#include <cstdint>
#include <vector>

#include "models/model.h"

namespace vdt {

struct DetailLevel {
    uint32_t firstIndex = 0; // into ModelDetail::indices
    uint32_t indexCount = 0;
    float error = 0; // in the model's own units
};

struct ModelDetail {
    // The levels' vertices, numbered on from the model's last vertex.
    std::vector<ModelVertex> vertices;
    std::vector<uint32_t> indices;
    // Per part of the model, finer levels first, each at most about half
    // the one before; none for a part that is always drawn whole.
    std::vector<std::vector<DetailLevel>> parts;
};

// Levels halve a part's triangles for as long as the half keeps at least
// this many: parts with fewer than twice as many are never simplified.
inline constexpr uint32_t detailFloorTriangles = 128;

ModelDetail simplifyModel(const Model& model);

// The coarsest level whose error stays within `pixelError` pixels where one
// unit spans `pixelsPerUnit` pixels; -1 for the full part.
int chooseLevel(const std::vector<DetailLevel>& levels, double pixelsPerUnit, double pixelError = 0.5);

} // namespace vdt
