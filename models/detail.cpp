#include "models/detail.h"

#include <algorithm>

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
        std::vector<uint32_t> simplified(local.indices.size());
        size_t previous = local.indices.size();
        float error = 0;
        for (;;) {
            size_t target = previous / 6 * 3;
            if (target / 3 < detailFloorTriangles)
                break;
            float relative = 0;
            // Always from the full part, so that each error is against it.
            size_t count = meshopt_simplify(simplified.data(), local.indices.data(), local.indices.size(),
                                            local.positions.data(), vertexCount, 12, target, 1.0f, 0, &relative);
            if (count == 0 || count > previous * 9 / 10)
                break; // it stalls: the rest of the part is needed
            error = std::max(error, relative * scale);
            // Each level has vertices of its own, only those it uses, in
            // the order it uses them: a rasteriser shades the whole range a
            // draw's indices span.
            std::vector<uint32_t> level(simplified.begin(), simplified.begin() + ptrdiff_t(count));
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
