// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "solids/detail.h"

#include <algorithm>
#include <cmath>

#include <meshoptimizer.h>

namespace vdt {

namespace {

// The part's corners over a compact copy of the vertices it uses, so that
// the simplifier's work and its error scale are the part's own.
struct LocalPart {
    std::vector<ModelVertex> vertices;
    std::vector<float> positions; // three per vertex
    std::vector<uint32_t> indices;
};

LocalPart localPart(const Model& model, const ModelPart& part, std::vector<uint32_t>& scratch) {
    LocalPart local;
    std::vector<uint32_t> touched;
    local.indices.reserve(part.indexCount);
    for (uint32_t i = part.firstIndex; i < part.firstIndex + part.indexCount; ++i) {
        uint32_t v = model.indices[i];
        if (scratch[v] == UINT32_MAX) {
            scratch[v] = uint32_t(local.vertices.size());
            touched.push_back(v);
            local.vertices.push_back(model.vertices[v]);
            const float* p = model.vertices[v].position;
            local.positions.insert(local.positions.end(), p, p + 3);
        }
        local.indices.push_back(scratch[v]);
    }
    for (uint32_t v : touched)
        scratch[v] = UINT32_MAX;
    return local;
}

// The part over its positions alone: `remap` takes each of its vertices to
// its position's number.
struct Welded {
    std::vector<uint32_t> remap, indices;
    std::vector<float> positions;
    std::vector<uint32_t> firstAt, at; // the vertices at each position: at[firstAt[w]] to at[firstAt[w + 1]]
};

Welded weld(const LocalPart& local) {
    Welded w;
    size_t vertexCount = local.vertices.size();
    w.remap.resize(vertexCount);
    size_t count = meshopt_generateVertexRemap(w.remap.data(), local.indices.data(), local.indices.size(),
                                               local.positions.data(), vertexCount, 12);
    w.indices.resize(local.indices.size());
    meshopt_remapIndexBuffer(w.indices.data(), local.indices.data(), local.indices.size(), w.remap.data());
    w.positions.resize(count * 3);
    meshopt_remapVertexBuffer(w.positions.data(), local.positions.data(), vertexCount, 12, w.remap.data());
    w.firstAt.assign(count + 1, 0);
    for (uint32_t r : w.remap)
        ++w.firstAt[r + 1];
    for (size_t i = 0; i < count; ++i)
        w.firstAt[i + 1] += w.firstAt[i];
    w.at.resize(vertexCount);
    std::vector<uint32_t> next(w.firstAt.begin(), w.firstAt.end() - 1);
    for (uint32_t v = 0; v < vertexCount; ++v)
        w.at[next[w.remap[v]]++] = v;
    return w;
}

// Each corner of a triangle over positions gets, of the part's vertices at
// its position, the one whose normal best matches the triangle's.
void pickCorners(const LocalPart& local, const Welded& w, uint32_t* indices, size_t count) {
    for (size_t t = 0; t + 2 < count; t += 3) {
        const float* a = &w.positions[indices[t] * 3];
        const float* b = &w.positions[indices[t + 1] * 3];
        const float* c = &w.positions[indices[t + 2] * 3];
        float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        for (size_t k = t; k < t + 3; ++k) {
            uint32_t best = w.at[w.firstAt[indices[k]]];
            float bestDot = -INFINITY;
            for (uint32_t i = w.firstAt[indices[k]]; i < w.firstAt[indices[k] + 1]; ++i) {
                const float* m = local.vertices[w.at[i]].normal;
                // Either side: solids are lit from whichever side is seen.
                float d = std::abs(m[0] * n[0] + m[1] * n[1] + m[2] * n[2]);
                if (d > bestDot)
                    bestDot = d, best = w.at[i];
            }
            indices[k] = best;
        }
    }
}

} // namespace

ModelDetail simplifyModel(const Model& model) {
    ModelDetail detail;
    detail.parts.resize(model.parts.size());
    std::vector<uint32_t> scratch(model.vertices.size(), UINT32_MAX);
    for (size_t p = 0; p < model.parts.size(); ++p) {
        const ModelPart& part = model.parts[p];
        if (part.indexCount / 3 / 2 < detailFloorTriangles ||
            part.firstIndex + uint64_t(part.indexCount) > model.indices.size())
            continue;
        LocalPart local = localPart(model, part, scratch);
        size_t vertexCount = local.vertices.size();
        float scale = meshopt_simplifyScale(local.positions.data(), vertexCount, 12);
        // Untextured parts are simplified over their positions alone: a
        // shape whose faces have normals of their own (hard edges, flat
        // shading) has its vertices on seams, which the simplifier keeps,
        // so it would stall at once. Textured parts keep their seams, where
        // the texture coordinates jump.
        bool welding = part.texture < 0;
        Welded welded;
        if (welding)
            welded = weld(local);
        const std::vector<uint32_t>& from = welding ? welded.indices : local.indices;
        const std::vector<float>& positions = welding ? welded.positions : local.positions;
        std::vector<uint32_t> simplified(local.indices.size());
        size_t previous = local.indices.size();
        float error = 0;
        for (;;) {
            size_t target = previous / 6 * 3;
            if (target / 3 < detailFloorTriangles)
                break;
            float relative = 0;
            // Always from the full part, so that each error is against it.
            size_t count = meshopt_simplify(simplified.data(), from.data(), from.size(), positions.data(),
                                            positions.size() / 3, 12, target, 1.0f, 0, &relative);
            if (count == 0 || count > previous * 9 / 10)
                break; // it stalls: the rest of the part is needed
            error = std::max(error, relative * scale);
            // Each level has vertices of its own, only those it uses, in
            // the order it uses them: a rasteriser shades the whole range a
            // draw's indices span.
            std::vector<uint32_t> level(simplified.begin(), simplified.begin() + ptrdiff_t(count));
            if (welding)
                pickCorners(local, welded, level.data(), count);
            meshopt_optimizeVertexCache(level.data(), level.data(), count, vertexCount);
            std::vector<ModelVertex> used(vertexCount);
            size_t usedCount = meshopt_optimizeVertexFetch(used.data(), level.data(), count, local.vertices.data(),
                                                           vertexCount, sizeof(ModelVertex));
            uint32_t base = uint32_t(model.vertices.size() + detail.vertices.size());
            detail.vertices.insert(detail.vertices.end(), used.begin(), used.begin() + ptrdiff_t(usedCount));
            detail.parts[p].push_back({uint32_t(detail.indices.size()), uint32_t(count), error});
            for (uint32_t i : level)
                detail.indices.push_back(base + i);
            previous = count;
        }
    }
    return detail;
}

int chooseLevel(const std::vector<DetailLevel>& levels, double pixelsPerUnit, double pixelError) {
    int chosen = -1;
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i].error * pixelsPerUnit <= pixelError)
            chosen = int(i);
    return chosen;
}

} // namespace vdt
