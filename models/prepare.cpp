// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Model preparation. Map:
//   slab       makeSlab: outline mask, faces, the walls along the outlines
//   tip over   tipOver
//   view       renderView: a small software rasteriser with a depth buffer
#include "models/prepare.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <opencv2/imgproc.hpp>

namespace vdt {

namespace {

// ---- slab ----

constexpr int outlineLongestSide = 1024;

// The vertex colour is full white and opaque, so it leaves the picture's own colours unchanged.
ModelVertex vertexAt(float x, float y, float z, cv::Vec3f normal, cv::Vec2f uv) {
    ModelVertex v{};
    v.position[0] = x, v.position[1] = y, v.position[2] = z;
    v.normal[0] = normal[0], v.normal[1] = normal[1], v.normal[2] = normal[2];
    v.texCoord[0] = uv[0], v.texCoord[1] = uv[1];
    v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
    return v;
}

// Opens a part at the current end of the index list; endPart() later counts what was added since.
// The two must come in pairs and cannot be nested, because endPart() closes the last part.
void startPart(Model& model) {
    ModelPart part;
    part.firstIndex = uint32_t(model.indices.size());
    model.parts.push_back(part);
}

void endPart(Model& model) {
    ModelPart& part = model.parts.back();
    part.indexCount = uint32_t(model.indices.size()) - part.firstIndex;
}

// The unit square at height z, its normal up for z = 1 and down for z = 0. `mirrored` runs u from
// 1 to 0 across x, so that the picture reads the right way round from behind.
void addFace(Model& model, float z, bool mirrored) {
    startPart(model);
    uint32_t first = uint32_t(model.vertices.size());
    cv::Vec3f normal(0, 0, z > 0.5f ? 1.0f : -1.0f);
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (auto& c : corners)
        model.vertices.push_back(vertexAt(c[0], c[1], z, normal, {mirrored ? 1 - c[0] : c[0], c[1]}));
    for (uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u})
        model.indices.push_back(first + i);
    endPart(model);
}

// The picture's alpha, at most 1024 on its longer side, with a clear border
// of one pixel, thresholded at half.
cv::Mat outlineMask(const cv::Mat& picture) {
    cv::Mat alpha;
    cv::extractChannel(picture, alpha, 3);
    int longer = std::max(alpha.cols, alpha.rows);
    // A picture of 4096 x 1000 becomes 1024 x 250. The lower limit of 1 keeps a very thin picture
    // from shrinking to nothing.
    if (longer > outlineLongestSide) {
        double scale = double(outlineLongestSide) / longer;
        cv::Size size(std::max(1, int(std::lround(alpha.cols * scale))),
                      std::max(1, int(std::lround(alpha.rows * scale))));
        cv::resize(alpha, alpha, size, 0, 0, cv::INTER_AREA);
    }
    // The border lets a shape that touches the picture's edge have a closed outline inside the
    // mask. It moves every pixel by one, which addWalls() takes back.
    cv::copyMakeBorder(alpha, alpha, 1, 1, 1, 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    return alpha > 127;
}

// Looks up the pixel nearest to the point; points outside the mask count as clear.
bool maskSet(const cv::Mat& mask, cv::Point2d p) {
    int x = int(std::floor(p.x + 0.5)), y = int(std::floor(p.y + 0.5));
    return x >= 0 && y >= 0 && x < mask.cols && y < mask.rows && mask.at<uint8_t>(y, x) != 0;
}

// The closed polygon of one outline: smoothed once, then simplified.
std::vector<cv::Point2d> outlinePolygon(const std::vector<cv::Point>& outline) {
    size_t n = outline.size();
    std::vector<cv::Point2f> smooth(n);
    for (size_t i = 0; i < n; ++i) {
        cv::Point2f previous = outline[(i + n - 1) % n], next = outline[(i + 1) % n], self = outline[i];
        // Half the point and a quarter of each neighbour, to soften the pixel staircase: (1, 0)
        // between (0, 0) and (1, 1) moves to (0.75, 0.25).
        smooth[i] = (2 * self + previous + next) / 4;
    }
    std::vector<cv::Point2f> simple;
    // Drops points that lie within 0.35 pixels of the simplified line. Fewer than three may
    // remain, which makeSlab() tests for.
    cv::approxPolyDP(smooth, simple, 0.35, true);
    return {simple.begin(), simple.end()};
}

// Each side's unit normal pointing into the mask.
std::vector<cv::Point2d> inwardNormals(const std::vector<cv::Point2d>& polygon, const cv::Mat& mask) {
    size_t n = polygon.size();
    std::vector<cv::Point2d> normals(n);
    int votes = 0;
    for (size_t k = 0; k < n; ++k) {
        cv::Point2d d = polygon[(k + 1) % n] - polygon[k];
        double length = std::max(std::hypot(d.x, d.y), 1e-12);
        normals[k] = cv::Point2d(-d.y, d.x) / length;
        cv::Point2d middle = (polygon[k] + polygon[(k + 1) % n]) / 2;
        // Each side probes the mask two pixels along its normal. All sides run the same way round,
        // so one majority decides for the whole outline, and a few wrong probes in narrow places
        // do no harm. Reading the mask also makes this work for holes, where inward means away
        // from the hole.
        votes += maskSet(mask, middle + 2 * normals[k]) ? 1 : -1;
    }
    if (votes < 1)
        for (auto& normal : normals)
            normal = -normal;
    return normals;
}

// A corner's normal: the side's own, bent towards its neighbour's where the
// outline turns smoothly.
cv::Point2d cornerNormal(cv::Point2d own, cv::Point2d neighbour) {
    // A dot product of 0.75 is a turn of about 41 degrees. Sharper corners keep their side's own
    // normal and so show a hard edge.
    if (own.dot(neighbour) <= 0.75)
        return own;
    cv::Point2d mean = own + neighbour;
    double length = std::hypot(mean.x, mean.y);
    return length > 1e-12 ? mean / length : own;
}

void addWalls(Model& model, const std::vector<cv::Point2d>& polygon, const cv::Mat& mask) {
    double sx = mask.cols - 2, sy = mask.rows - 2;
    // From mask pixels to 0..1 across the picture: minus 1 for the border, plus 0.5 for the
    // pixel's centre. In a picture 100 wide, mask column 1 gives 0.005.
    auto unit = [&](cv::Point2d p) { return cv::Vec2f(float((p.x - 0.5) / sx), float((p.y - 0.5) / sy)); };
    std::vector<cv::Point2d> normals = inwardNormals(polygon, mask);
    size_t n = polygon.size();
    for (size_t k = 0; k < n; ++k) {
        size_t next = (k + 1) % n;
        cv::Point2d at[2] = {polygon[k], polygon[next]};
        // The start is bent towards the side before, the end towards the side after. At a smooth
        // corner both sides reach the same mean, so the shading runs on without a seam.
        cv::Point2d bent[2] = {cornerNormal(normals[k], normals[(k + n - 1) % n]),
                               cornerNormal(normals[k], normals[next])};
        uint32_t first = uint32_t(model.vertices.size());
        for (int c = 0; c < 2; ++c) {
            // Positions are divided by the picture's size, so normals are multiplied by it;
            // otherwise they would lean off the wall when the picture is not square.
            cv::Vec3f outward = cv::normalize(cv::Vec3f(float(-bent[c].x * sx), float(-bent[c].y * sy), 0));
            cv::Vec2f position = unit(at[c]);
            // Takes the wall's colour three pixels inside the outline, away from the partly
            // transparent rim. Both ends in z share it, so the colour runs straight through the
            // slab.
            cv::Vec2f uv = unit(at[c] + 3 * bent[c]);
            for (float z : {0.0f, 1.0f})
                model.vertices.push_back(vertexAt(position[0], position[1], z, outward, uv));
        }
        // first + 0, 1: corner k at z = 0 and 1; first + 2, 3: corner k + 1.
        for (uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u})
            model.indices.push_back(first + i);
    }
}

// ---- view ----

struct ViewPoint {
    // x and y are pixels of the doubled canvas; a smaller depth is nearer.
    double x, y, depth;
};

class ViewCanvas {
public:
    // Draws at twice the wanted size, so that scaledTo() can average four pixels into one for
    // smooth edges. A depth of 1e30 means nothing drawn yet.
    ViewCanvas(int size)
        : side(2 * size), colour(side, side, CV_8UC4, cv::Scalar(0, 0, 0, 0)), depth(side * side, 1e30) {}

    void triangle(const ViewPoint (&p)[3], const cv::Vec2f (&uv)[3], cv::Vec3d colourLinear, const cv::Mat* texture,
                  bool texelCut) {
        double area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[2].x - p[0].x) * (p[1].y - p[0].y);
        if (!std::isfinite(area) || std::abs(area) / 2 < 1e-9)
            return; // too small to see, or a corner that is not a number
        // Limited while still a double, because converting a number outside the range of int is
        // undefined.
        auto column = [&](double at) { return int(std::clamp(at, 0.0, double(side - 1))); };
        int x0 = column(std::floor(std::min({p[0].x, p[1].x, p[2].x})));
        int x1 = column(std::ceil(std::max({p[0].x, p[1].x, p[2].x})));
        int y0 = column(std::floor(std::min({p[0].y, p[1].y, p[2].y})));
        int y1 = column(std::ceil(std::max({p[0].y, p[1].y, p[2].y})));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double cx = x + 0.5, cy = y + 0.5;
                // The weights of the three corners at the pixel's centre. For corners (0, 0), (4,
                // 0), (0, 4) and centre (1.5, 0.5) the area term is 16 and the weights are 0.5,
                // 0.375 and 0.125. Dividing by the signed area makes them positive inside for
                // either winding, so both sides of a triangle are drawn.
                double w0 = ((p[1].x - cx) * (p[2].y - cy) - (p[2].x - cx) * (p[1].y - cy)) / area;
                double w1 = ((p[2].x - cx) * (p[0].y - cy) - (p[0].x - cx) * (p[2].y - cy)) / area;
                double w2 = 1 - w0 - w1;
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                double z = w0 * p[0].depth + w1 * p[1].depth + w2 * p[2].depth;
                double& stored = depth[size_t(y) * size_t(side) + size_t(x)];
                // Written this way round so that a NaN depth is skipped as well; at equal depth
                // the earlier triangle stays.
                if (!(z < stored))
                    continue;
                cv::Vec3d c = colourLinear;
                // Must come before the depth is stored, or a cut-out pixel would hide what lies
                // behind it.
                if (texture && !texel(*texture, w0, w1, w2, uv, texelCut, c))
                    continue;
                auto code = [](double linear) {
                    return uint8_t(std::lround(std::pow(std::clamp(linear, 0.0, 1.0), 1 / 2.2) * 255));
                };
                colour.at<cv::Vec4b>(y, x) = cv::Vec4b(code(c[2]), code(c[1]), code(c[0]), 255);
                stored = z;
            }
    }

    cv::Mat scaledTo(int size) const {
        cv::Mat small;
        cv::resize(colour, small, cv::Size(size, size), 0, 0, cv::INTER_AREA);
        return small;
    }

private:
    // Multiplies `c` (RGB, linear) by the nearest texel; false when the pixel is left.
    static bool texel(const cv::Mat& texture, double w0, double w1, double w2, const cv::Vec2f (&uv)[3], bool cut,
                      cv::Vec3d& c) {
        double u = w0 * uv[0][0] + w1 * uv[1][0] + w2 * uv[2][0];
        double v = w0 * uv[0][1] + w1 * uv[1][1] + w2 * uv[2][1];
        if (!std::isfinite(u) || !std::isfinite(v))
            return false;
        // Repeats the texture: 1.25 becomes 0.25 and -0.25 becomes 0.75. A tiny negative number
        // can round to exactly 1, which is why the column and row are limited below.
        u -= std::floor(u), v -= std::floor(v);
        int tx = std::min(texture.cols - 1, int(u * texture.cols));
        int ty = std::min(texture.rows - 1, int(v * texture.rows));
        const cv::Vec4b& t = texture.at<cv::Vec4b>(ty, tx);
        if (cut && t[3] < 128)
            return false;
        for (int k = 0; k < 3; ++k)
            c[k] *= std::pow(t[2 - k] / 255.0, 2.2);
        return true;
    }

    // Has to stay ahead of `colour` and `depth`, which are built from it in the order of
    // declaration.
    int side;
    cv::Mat colour;
    std::vector<double> depth;
};

} // namespace

bool outlineSymmetric(const cv::Mat& mask) {
    cv::Mat mirrored, differ;
    cv::flip(mask, mirrored, 1);
    cv::compare(mask, mirrored, differ, cv::CMP_NE);
    // A stray pixel usually counts twice, once at its place and once at its mirror image. An empty
    // mask is not symmetric, since 0 is not less than 0.
    return double(cv::countNonZero(differ)) < 0.02 * double(cv::countNonZero(mask));
}

std::shared_ptr<const Model> makeSlab(const cv::Mat& picture, bool followOutline) {
    auto model = std::make_shared<Model>();
    cv::Mat mask;
    if (followOutline && !picture.empty() && picture.type() == CV_8UC4)
        mask = outlineMask(picture);
    bool symmetric = mask.empty() || outlineSymmetric(mask);
    addFace(*model, 1, false);
    // With an uneven outline the back must keep the front's coordinates, or its picture would no
    // longer match the walls.
    addFace(*model, 0, symmetric);
    if (!mask.empty()) {
        startPart(*model);
        std::vector<std::vector<cv::Point>> outlines;
        // The list includes the outlines of holes, and every outline pixel is kept because the
        // smoothing needs direct neighbours.
        cv::findContours(mask, outlines, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);
        for (const auto& outline : outlines) {
            if (outline.size() < 8)
                continue;
            std::vector<cv::Point2d> polygon = outlinePolygon(outline);
            if (polygon.size() >= 3)
                addWalls(*model, polygon, mask);
        }
        endPart(*model);
    }
    model->width = model->depth = model->height = 1;
    return model;
}

std::shared_ptr<const Model> tipOver(const Model& model) {
    auto tipped = std::make_shared<Model>(model);
    for (ModelVertex& v : tipped->vertices) {
        // A rotation, (x, y, z) to (x, z, -y), not a mirroring, so the winding stays valid.
        // Normals turn the same way, and finishModel() comes last because the extents have
        // changed.
        for (float* p : {v.position, v.normal}) {
            float y = p[1], z = p[2];
            p[1] = z;
            p[2] = -y;
        }
    }
    finishModel(*tipped);
    return tipped;
}

cv::Mat renderView(const Model& model, int size) {
    ViewCanvas canvas(size);
    const double turn = 0.5, tilt = 0.35;
    double halfDiagonal = 0.5 * std::sqrt(double(model.width) * model.width + double(model.depth) * model.depth +
                                          double(model.height) * model.height);
    // The half diagonal is the radius of a ball around the model's box, so the scale fits whatever
    // the angle. For size 100 the canvas is 200 wide and the ball's radius is 96. The lower limit
    // avoids dividing by zero for a model without extent.
    double s = 2.0 * size * 0.48 / std::max(halfDiagonal, 0.000001);
    // Positions pass half the height to turn about the model's middle; normals pass 0, being
    // directions. sy is negated because rows grow downwards, sz so that nearer means smaller.
    auto rotate = [&](const float* v, double zOffset, double& sx, double& sy, double& sz) {
        double x = v[0], y = v[1], z = v[2] - zOffset;
        double j = y * std::cos(turn) - x * std::sin(turn);
        sx = y * std::sin(turn) + x * std::cos(turn);
        sy = -(z * std::cos(tilt) - j * std::sin(tilt));
        sz = -(z * std::sin(tilt) + j * std::cos(tilt));
    };
    const cv::Vec3d lightFrom(0.4, 0.55, 0.73);
    for (const ModelPart& part : model.parts) {
        const cv::Mat* texture = part.texture >= 0 && size_t(part.texture) < model.textures.size() &&
                                         !model.textures[size_t(part.texture)].empty()
                                     ? &model.textures[size_t(part.texture)]
                                     : nullptr;
        bool cut = part.alphaMode == AlphaCut || part.alphaMode == AlphaBlended;
        // Added in 64 bits so that the sum cannot wrap, and limited to the indices there are. An
        // incomplete last triangle is left out.
        uint64_t end = std::min<uint64_t>(uint64_t(part.firstIndex) + part.indexCount, model.indices.size());
        for (uint64_t i = part.firstIndex; i + 3 <= end; i += 3) {
            ViewPoint p[3];
            cv::Vec2f uv[3];
            for (int c = 0; c < 3; ++c) {
                const ModelVertex& v = model.vertices[model.indices[size_t(i) + size_t(c)]];
                double x, y, z;
                rotate(v.position, model.height / 2.0, x, y, z);
                p[c] = {x * s + size, y * s + size, z * s};
                uv[c] = {v.texCoord[0], v.texCoord[1]};
            }
            const ModelVertex& first = model.vertices[model.indices[size_t(i)]];
            double nx, ny, nz;
            rotate(first.normal, 0, nx, ny, nz);
            cv::Vec3d n(nx, ny, nz);
            double length = cv::norm(n);
            n = length > 0 ? n / length : cv::Vec3d(0, 0, 0);
            // One shade per triangle, from its first corner's normal. The absolute value lights
            // both sides alike, and 0.45 remains where the light only grazes or the normal is
            // zero.
            double shade = std::abs(n.dot(lightFrom)) * 0.55 + 0.45;
            double alpha = first.colour[3] / 255.0 * part.baseColour[3];
            // The canvas writes only opaque pixels, so blended parts are either left out, below
            // alpha 0.3, or drawn solid.
            if (part.alphaMode == AlphaBlended && alpha < 0.3)
                continue;
            cv::Vec3d colour;
            for (int k = 0; k < 3; ++k)
                colour[k] = first.colour[k] / 255.0 * part.baseColour[k] * shade;
            canvas.triangle(p, uv, colour, texture, cut);
        }
    }
    return canvas.scaledTo(size);
}

} // namespace vdt
