// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The 3D renderer on the real GL driver, against plain C++ projections.
#include "solids/solid_renderer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "compositor/gpu_context.h"
#include "models/prepare.h"
#include "solids/detail.h"

namespace vdt {
namespace {

// Draws small known solids with SolidRenderer, reads the textures back and compares them with what
// the same camera matrix gives on the CPU. Model builders supply the mesh, while lookAt, placed
// and viewOf turn an eye, a position and a light into the SolidView that drawSolid and drawShadow
// take. setModel must store a mesh under a key before that key draws anything. The drawing tests
// share a fixture that holds a current GL context; the tests of detail levels and target sizing do
// without it. W and H serve camera, reference mask and read-back alike, so changing them shifts
// the pixel numbers the tests expect.
constexpr int W = 256, H = 192;

// A unit cube standing on the ground about the origin, as finished models are.
std::shared_ptr<const Model> unitCube() {
    auto cube = std::make_shared<Model>();
    // The three bits of i pick the side on x, y and z: corner 5 (binary 101) is (0.5, -0.5, 1).
    // The face table below relies on this numbering.
    for (int i = 0; i < 8; ++i) {
        ModelVertex v{};
        v.position[0] = i & 1 ? 0.5f : -0.5f;
        v.position[1] = i & 2 ? 0.5f : -0.5f;
        v.position[2] = i & 4 ? 1.0f : 0.0f;
        // All corners share an upward normal, so the shading says nothing about the sides; tests
        // with this cube look at coverage, shadow and triangle counts instead of colour.
        v.normal[2] = 1;
        v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
        cube->vertices.push_back(v);
    }
    // Corners go round the rim of a face, so the split along the diagonal from first to third
    // covers it without overlap. Bottom and top turn the same way seen from above, so one of them
    // faces into the cube; insideTriangle accepts both turns.
    const uint32_t faces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (auto& f : faces)
        for (uint32_t i : {f[0], f[1], f[2], f[0], f[2], f[3]})
            cube->indices.push_back(i);
    ModelPart part;
    part.indexCount = uint32_t(cube->indices.size());
    cube->parts.push_back(part);
    // The size is set by hand to match the corners, because this model does not go through
    // finishModel as bumpySphere does.
    cube->width = cube->depth = cube->height = 1;
    return cube;
}

// A pinhole camera at `eye` looking at `target`, focal length f pixels,
// principal point in the middle of W x H: metres to (x·w, y·w, w).
cv::Matx34d lookAt(cv::Vec3d eye, cv::Vec3d target, double f) {
    // World z is up. Looking along +y gives right = +x and down = -z, so picture y grows
    // downwards. The view must not be vertical: the cross product with z would then be zero and
    // leave no right direction.
    cv::Vec3d forward = cv::normalize(target - eye);
    cv::Vec3d right = cv::normalize(forward.cross(cv::Vec3d(0, 0, 1)));
    cv::Vec3d down = forward.cross(right);
    cv::Matx34d m;
    // Adding (W - 1) / 2 times forward becomes a shift of 127.5 pixels after the division by w.
    // Pixel centres lie at whole numbers 0 to 255, so 127.5 is the middle of the picture.
    cv::Vec3d rows[3] = {f * right + (W - 1) / 2.0 * forward, f * down + (H - 1) / 2.0 * forward, forward};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            m(r, c) = rows[r][c];
        // Makes the eye itself map to (0, 0, 0), which leaves w as the depth in metres along
        // forward: positive in front of the camera, negative behind it.
        m(r, 3) = -rows[r].dot(eye);
    }
    return m;
}

// Packs the matrices row by row into the renderer's view. The eye is passed beside the camera
// although the matrix already implies it, so callers must give the same eye to both.
SolidView viewOf(const cv::Matx34d& camera, cv::Vec3d eye, const cv::Matx44d& place, cv::Vec3d light) {
    SolidView view;
    std::copy(camera.val, camera.val + 12, view.toPicture.begin());
    view.eye = {eye[0], eye[1], eye[2]};
    std::copy(place.val, place.val + 16, view.place.begin());
    // Lets tests write lights of any length except zero. The direction points from the solid
    // towards the light; {1, 0, 0.04} keeps a height of just under 0.04.
    light = cv::normalize(light);
    view.light = {light[0], light[1], light[2]};
    return view;
}

// Turned by `degrees` about the vertical, moved to (x, y, 0).
cv::Matx44d placed(double x, double y, double degrees = 0) {
    // Positive degrees turn counter-clockwise seen from above: at 90 the point (1, 0) goes to (0,
    // 1). Heights stay as they are, so a model standing on the ground still does.
    double a = degrees * CV_PI / 180, c = std::cos(a), s = std::sin(a);
    return cv::Matx44d(c, -s, 0, x, s, c, 0, y, 0, 0, 1, 0, 0, 0, 0, 1);
}

// Reaches one pixel beyond the picture on all sides. A solid around the eye is expected to fill
// exactly this width, from -1 to W + 1.
const PictureArea wholePicture{-1, -1, W + 1, H + 1};

// Takes the side of each edge the point lies on, and rejects it only when both signs occur. Either
// winding therefore works, and a point exactly on an edge counts as inside.
bool insideTriangle(cv::Point2d p, cv::Point2d a, cv::Point2d b, cv::Point2d c) {
    auto side = [](cv::Point2d o, cv::Point2d u, cv::Point2d v) {
        return (u.x - o.x) * (v.y - o.y) - (u.y - o.y) * (v.x - o.x);
    };
    double d1 = side(a, b, p), d2 = side(b, c, p), d3 = side(c, a, p);
    return !((d1 < 0 || d2 < 0 || d3 < 0) && (d1 > 0 || d2 > 0 || d3 > 0));
}

// The pixels whose centres the model's projected triangles cover.
cv::Mat referenceSilhouette(const Model& model, const cv::Matx34d& camera, const cv::Matx44d& place) {
    cv::Mat mask(H, W, CV_8U, cv::Scalar(0));
    // Joins both steps into one matrix from model space straight to (x·w, y·w, w), so each vertex
    // is multiplied once.
    cv::Matx34d m = camera * place;
    std::vector<cv::Point2d> projected;
    for (auto& v : model.vertices) {
        cv::Vec3d p = m * cv::Vec4d(v.position[0], v.position[1], v.position[2], 1);
        // Divides by depth without clipping, so the whole model must lie in front of the camera; a
        // vertex behind it would land at a mirrored place. The test that draws from inside a cube
        // therefore does without this reference.
        projected.emplace_back(p[0] / p[2], p[1] / p[2]);
    }
    for (size_t i = 0; i + 2 < model.indices.size(); i += 3) {
        cv::Point2d a = projected[model.indices[i]], b = projected[model.indices[i + 1]],
                    c = projected[model.indices[i + 2]];
        // The triangle's bounding box, cut to the picture. For a triangle wholly outside, the
        // start exceeds the end and the loops below do nothing.
        int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x})))),
            x1 = std::min(W - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y})))),
            y1 = std::min(H - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                if (insideTriangle({double(x), double(y)}, a, b, c))
                    mask.at<uint8_t>(y, x) = 255;
    }
    return mask;
}

// A finely tessellated sphere with bumps, `rings` x `segments` x 2 triangles
// in one part, finished as models are.
std::shared_ptr<const Model> bumpySphere(int rings, int segments) {
    auto model = std::make_shared<Model>();
    // Both loops include their end value, so the seam column and the poles are stored repeatedly
    // and the index grid needs no wrap-around. With 150 x 300 that makes 151 * 301 = 45451
    // vertices and 90000 triangles.
    for (int r = 0; r <= rings; ++r)
        for (int s = 0; s <= segments; ++s) {
            double a = CV_PI * r / rings, b = 2 * CV_PI * s / segments;
            // The radius runs from 0.92 to 1.08. The sine of 6a vanishes at both poles, so the
            // repeated vertices there still meet in one point.
            double bump = 1 + 0.08 * std::sin(6 * a) * std::cos(5 * b);
            ModelVertex v{};
            // The normal is that of the plain sphere, since the bumps do not tilt it; it also
            // gives the direction that the position scales.
            v.normal[0] = float(std::sin(a) * std::cos(b));
            v.normal[1] = float(std::sin(a) * std::sin(b));
            v.normal[2] = float(std::cos(a));
            for (int k = 0; k < 3; ++k)
                v.position[k] = float(v.normal[k] * bump);
            v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
            model->vertices.push_back(v);
        }
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < segments; ++s) {
            // i is a grid corner and j the one a ring further on, a row being segments + 1
            // vertices long. The six indices split the cell along the diagonal from j to i + 1.
            uint32_t i = uint32_t(r * (segments + 1) + s), j = i + uint32_t(segments + 1);
            for (uint32_t k : {i, j, i + 1, i + 1, j, j + 1})
                model->indices.push_back(k);
        }
    ModelPart part;
    part.indexCount = uint32_t(model->indices.size());
    model->parts.push_back(part);
    finishModel(*model);
    return model;
}

// A real model made by other tools, from Debian's test models; null when
// they are not installed.
std::shared_ptr<const Model> engineModel() {
    const char* path = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";
    // Callers must check for null and leave the engine cases out, so the suite also passes on a
    // machine without the package.
    if (!std::filesystem::exists(path))
        return nullptr;
    return std::make_shared<const Model>(readModelFile(path));
}

// Adds up the parts instead of dividing the length of the index list, which gives the full-detail
// number that a draw's triangles are compared with.
uint64_t triangleCount(const Model& model) {
    uint64_t count = 0;
    for (const ModelPart& part : model.parts)
        count += part.indexCount / 3;
    return count;
}

TEST(ModelDetail, DetailedPartsGetCoarserLevelsAndSmallOnesNone) {
    struct Case {
        const char* name;
        std::shared_ptr<const Model> model;
        // Whether at least one part is expected to get a coarser level.
        bool simplified;
    };
    std::shared_ptr<const Model> engine = engineModel();
    // The spheres have 150 * 300 * 2 = 90000 and 8 * 15 * 2 = 240 triangles, one far above the
    // floor and one too small to be worth halving.
    std::vector<Case> cases = {{"a detailed sphere", bumpySphere(150, 300), true},
                               {"a sphere under twice the floor", bumpySphere(8, 15), false},
                               {"a cube", unitCube(), false}};
    if (engine)
        cases.push_back({"the two-cylinder engine", engine, true});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelDetail detail = simplifyModel(*c.model);
        // Stops here on a mismatch, because the loop below uses one index for both lists.
        ASSERT_EQ(detail.parts.size(), c.model->parts.size());
        bool any = false;
        for (size_t p = 0; p < detail.parts.size(); ++p) {
            const ModelPart& part = c.model->parts[p];
            if (part.indexCount / 3 < 2 * detailFloorTriangles) {
                EXPECT_TRUE(detail.parts[p].empty()) << "part " << p;
            }
            // Starting from the full part makes the first level obey the same rule as later ones:
            // at least a tenth fewer indices than the one before. A part of 270000 indices allows
            // a first level of at most 243000.
            uint32_t previous = part.indexCount;
            float error = 0;
            for (const DetailLevel& level : detail.parts[p]) {
                any = true;
                EXPECT_EQ(level.indexCount % 3, 0u);
                EXPECT_LE(level.indexCount, previous * 9 / 10) << "part " << p;
                EXPECT_GE(level.indexCount / 3, detailFloorTriangles) << "part " << p;
                EXPECT_GE(level.error, error) << "coarser levels depart further";
                // The sum is taken in 64 bits, so a bad offset cannot wrap round and pass; the
                // loop after it reads the indices and needs the range to hold.
                ASSERT_LE(level.firstIndex + uint64_t(level.indexCount), detail.indices.size());
                // Indices may reach past the model's own vertices into those the detail adds,
                // hence the limit of both sizes together.
                for (uint32_t i = level.firstIndex; i < level.firstIndex + level.indexCount; ++i)
                    ASSERT_LT(detail.indices[i], c.model->vertices.size() + detail.vertices.size());
                previous = level.indexCount, error = level.error;
            }
        }
        EXPECT_EQ(any, c.simplified);
    }
    // The choice: the coarsest level within half a pixel, else the full part.
    std::vector<DetailLevel> levels = {{0, 600, 0.001f}, {600, 300, 0.004f}, {900, 150, 0.02f}};
    // The error times the scale must stay within 0.5 pixel. At 10, 0.02 gives 0.2 and the coarsest
    // passes; at 100 it gives 2, while 0.004 gives 0.4; at 400 only 0.001 fits, with 0.4; at 1000
    // even that gives 1, so -1 selects the full part.
    EXPECT_EQ(chooseLevel(levels, 10), 2);
    EXPECT_EQ(chooseLevel(levels, 100), 1);
    EXPECT_EQ(chooseLevel(levels, 400), 0);
    EXPECT_EQ(chooseLevel(levels, 1000), -1);
    EXPECT_EQ(chooseLevel({}, 1), -1);
}

// Gives each drawing test its own context and renderer, and the helpers that read results back in
// picture or ground coordinates.
class SolidRendererTest : public ::testing::Test {
protected:
    SolidRendererTest() {
        context.makeCurrent();
        // Built here and not as a plain member, because members are constructed before the
        // constructor's body, when the context is not yet current.
        renderer = std::make_unique<SolidRenderer>();
    }
    ~SolidRendererTest() override {
        // The renderer goes while the context is still current, so that its GL objects can be
        // freed. Left to the member destructors, this would happen after the release.
        renderer.reset();
        GpuContext::releaseCurrent();
    }

    // The drawn target's texels, and the first of picture pixel (x, y)'s four
    // (-1 outside the target).
    static std::vector<float> targetTexels(const SolidDraw& drawn) {
        std::vector<float> texels = readFloatTexels(*drawn.texture);
        EXPECT_EQ(texels.size(), size_t(drawn.targetWidth) * drawn.targetHeight * 4);
        return texels;
    }
    static ptrdiff_t texelAt(const SolidDraw& drawn, int x, int y) {
        // The rectangle's top left corner sits at (originX, originY) in the target. With left 90
        // and originX 32, picture column 100 is target column 42.
        int tx = x - drawn.rectangle.left + drawn.originX, ty = y - drawn.rectangle.top + drawn.originY;
        if (tx < 0 || ty < 0 || tx >= drawn.targetWidth || ty >= drawn.targetHeight)
            return -1;
        // Four floats a texel, in rows of the whole target's width and not the rectangle's. The
        // signed type leaves room for the -1 above.
        return (ptrdiff_t(ty) * drawn.targetWidth + tx) * 4;
    }

    // Where the drawn solid covers the picture (alpha above one half).
    cv::Mat drawnSilhouette(const SolidDraw& drawn) {
        std::vector<float> texels = targetTexels(drawn);
        cv::Mat mask(H, W, CV_8U, cv::Scalar(0));
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                ptrdiff_t at = texelAt(drawn, x, y);
                // Pixels outside the target count as uncovered. The offset 3 is alpha, and the
                // limit of one half turns partly covered edge pixels into a yes or no that can be
                // compared with the reference mask.
                if (at >= 0 && texels[size_t(at) + 3] > 0.5f)
                    mask.at<uint8_t>(y, x) = 255;
            }
        return mask;
    }

    // The shadow's alpha, 0 to 1, at a ground point.
    double shadowAt(const ShadowDraw& shadow, double x, double y) {
        std::vector<uint8_t> texels = readTexels(*shadow.texture, TexelLayout::Red);
        EXPECT_EQ(texels.size(), size_t(256 * 256));
        // ground holds x, y, width and depth in metres, so a point becomes a fraction of the
        // rectangle and then one of 256 texels.
        int tx = int((x - shadow.ground[0]) / shadow.ground[2] * 256);
        int ty = int((y - shadow.ground[1]) / shadow.ground[3] * 256);
        // Outside the texture's rectangle the ground is lit, so it reads as no shadow instead of
        // failing.
        if (tx < 0 || ty < 0 || tx >= 256 || ty >= 256)
            return 0;
        return texels[size_t(ty) * 256 + size_t(tx)] / 255.0;
    }

    // Declared before the renderer, so it is destroyed after it.
    GpuContext context;
    std::unique_ptr<SolidRenderer> renderer;
};

TEST_F(SolidRendererTest, AUnitCubeCoversThePixelsItsProjectionCovers) {
    auto cube = unitCube();
    struct Case {
        const char* name;
        cv::Vec3d eye;
        double turn;
    };
    // With the samples this driver is drawn with, and with the 4 a graphics
    // card is drawn with wherever this driver offers them too (the
    // multisampled targets and their resolve).
    std::vector<int> sampleCounts = {0};
    // The second run is added only if it differs from the first; otherwise the same 4-sample path
    // would be drawn twice.
    if (offeredHalfFloatSamples() == 4 && halfFloatTargetSamples() != 4)
        sampleCounts.push_back(4);
    for (int samples : sampleCounts) {
        // The sample count is fixed at construction, so each run needs a renderer of its own in
        // place of the fixture's.
        SolidRenderer solids(nullptr, samples);
        solids.setModel(1, cube);
        SCOPED_TRACE(std::to_string(solids.samples()) + " samples");
        for (const Case& c : {Case{"from the front", {0, -4, 2.5}, 0}, Case{"turned, from aside", {3, -3, 1.5}, 30},
                              Case{"from high up", {1, -1.5, 5}, 10}}) {
            cv::Matx34d camera = lookAt(c.eye, {0, 0, 0.5}, 220);
            cv::Matx44d place = placed(0, 0, c.turn);
            SolidDraw drawn =
                solids.drawSolid(1, viewOf(camera, c.eye, place, {1, -1, 2}), wholePicture, nullptr, false);
            ASSERT_TRUE(drawn.texture) << c.name;
            cv::Mat got = drawnSilhouette(drawn), expected = referenceSilhouette(*cube, camera, place);
            // Pixels in both masks over pixels in either: missing and surplus pixels both lower
            // it. With 3000 pixels in either, at least 2940 must agree.
            double both = cv::countNonZero(got & expected), either = cv::countNonZero(got | expected);
            // Guards the ratio, which would mean little, or divide by zero, if the cube had hardly
            // shown in either mask.
            ASSERT_GT(either, 500) << c.name;
            EXPECT_GE(both / either, 0.98) << c.name;
            // The rectangle is the projected box's, two pixels wider, and the target follows the sizing rule.
            cv::Rect box = cv::boundingRect(expected);
            EXPECT_LE(drawn.rectangle.left, box.x);
            // Keeps the rectangle tight as well as large enough: up to 4 pixels to the left allow
            // for the margin and rounding.
            EXPECT_GE(drawn.rectangle.left, box.x - 4);
            EXPECT_GE(drawn.rectangle.bottom, box.y + box.height);
            EXPECT_EQ(drawn.targetWidth % 128, 0);
            // At least 64 spare columns, rounded up to a multiple of 128: a rectangle 100 wide
            // needs 164 and gets 256.
            EXPECT_GE(drawn.targetWidth, drawn.rectangle.right - drawn.rectangle.left + 64);
        }
    }
}

TEST_F(SolidRendererTest, NothingIsDrawnBehindTheCameraAndAllIsDrawnFromInside) {
    renderer->setModel(1, unitCube());
    cv::Vec3d eye(0, -4, 0.5);
    cv::Matx34d camera = lookAt(eye, {0, 0, 0.5}, 220);
    // The eye stands at y = -4 and looks towards +y, so a cube at y = -8 lies wholly behind it.
    EXPECT_FALSE(
        renderer->drawSolid(1, viewOf(camera, eye, placed(0, -8), {0, 0, 1}), wholePicture, nullptr, false).texture);
    SolidDraw inside =
        renderer->drawSolid(1, viewOf(camera, eye, placed(0, -4), {0, 0, 1}), wholePicture, nullptr, false);
    ASSERT_TRUE(inside.texture);
    // The cube about y = -4 encloses the eye, with corners both in front of and behind it. Their
    // projections give no usable bounds, so the whole area is expected.
    EXPECT_EQ(inside.rectangle.left, -1);
    EXPECT_EQ(inside.rectangle.right, W + 1);
    EXPECT_FALSE(
        renderer->drawSolid(2, viewOf(camera, eye, placed(0, 0), {0, 0, 1}), wholePicture, nullptr, false).texture)
        << "a key without a model draws nothing";
}

TEST_F(SolidRendererTest, TheShadowFallsWhereTheLightCastsTheCube) {
    renderer->setModel(1, unitCube());
    cv::Vec3d eye(0, -6, 3);
    cv::Matx34d camera = lookAt(eye, {0, 0, 0.5}, 220);
    cv::Vec3d light = cv::normalize(cv::Vec3d(1, 0.5, 1)); // the shadow falls towards -x, -y
    ShadowDraw shadow = renderer->drawShadow(1, viewOf(camera, eye, placed(2, 1), light), nullptr, 0);
    ASSERT_TRUE(shadow.texture);
    EXPECT_FALSE(shadow.fromCache);
    // The top face (1 m up) is cast along -(lx, ly) / lz = (-1, -0.5), to centre (1, 0.5).
    EXPECT_GT(shadowAt(shadow, 2, 1), 0.9) << "under the cube";
    // The cube stands on x 1.5 to 2.5, y 0.5 to 1.5, and its cast top covers x 0.5 to 1.5, y 0 to
    // 1. The dark points lie well inside the joined shape and the lit ones well outside, clear of
    // the blurred edge.
    EXPECT_GT(shadowAt(shadow, 1, 0.5), 0.9) << "under its cast top";
    EXPECT_GT(shadowAt(shadow, 1.5, 0.75), 0.9) << "between the two";
    EXPECT_LT(shadowAt(shadow, 2.8, 1.8), 0.1) << "on the lit side";
    EXPECT_LT(shadowAt(shadow, 0.2, 0.5), 0.1) << "beyond the cast top";
    EXPECT_LT(shadowAt(shadow, 2.2, 0.1), 0.1) << "beside the cast, where a wrong direction would put it";
    // The ground rectangle holds the cast box and its blur.
    EXPECT_LT(shadow.ground[0], 0.5);
    // Base and cast top together span x 0.5 to 2.5 and y 0 to 1.5; the strict comparisons demand
    // some room beyond that for the blur.
    EXPECT_GT(shadow.ground[0] + shadow.ground[2], 2.5);
    EXPECT_LT(shadow.ground[1], 0);
    EXPECT_GT(shadow.ground[1] + shadow.ground[3], 1.5);

    // A light below 0.05 casts none.
    EXPECT_FALSE(renderer->drawShadow(1, viewOf(camera, eye, placed(2, 1), {1, 0, 0.04}), nullptr, 0).texture);
}

TEST_F(SolidRendererTest, TheShadowIsKeptWhileOnlyTheCameraMoves) {
    renderer->setModel(1, unitCube());
    cv::Vec3d eye(0, -6, 3), light(1, 0.5, 1);
    SolidView view = viewOf(lookAt(eye, {0, 0, 0.5}, 220), eye, placed(0, 0), light);
    // The first draw has nothing to reuse and fills the cache for the next one.
    EXPECT_FALSE(renderer->drawShadow(1, view, nullptr, 0).fromCache);
    cv::Vec3d moved(1, -6, 2.5);
    // Eye and camera differ while model, place and light are the same, so a shadow that depended
    // on the camera would show up here.
    EXPECT_TRUE(renderer->drawShadow(1, viewOf(lookAt(moved, {0, 0, 0.5}, 220), moved, placed(0, 0), light), nullptr, 0)
                    .fromCache);
    EXPECT_FALSE(
        renderer->drawShadow(1, viewOf(lookAt(moved, {0, 0, 0.5}, 220), moved, placed(0.1, 0), light), nullptr, 0)
            .fromCache)
        << "the solid moved";
    // The previous draw has already cached the place (0.1, 0), so a miss after this call can only
    // come from setting the model anew, even though the mesh is the same.
    renderer->setModel(1, unitCube());
    EXPECT_FALSE(
        renderer->drawShadow(1, viewOf(lookAt(moved, {0, 0, 0.5}, 220), moved, placed(0.1, 0), light), nullptr, 0)
            .fromCache)
        << "another model under the same key";
}

TEST_F(SolidRendererTest, ASlabShowsTheFaceTheEyeSees) {
    // A picture red on its left half: seen from behind through a symmetric
    // slab it reads correctly, so red stays on the left of the picture.
    cv::Mat picture(64, 64, CV_8UC4, cv::Scalar(255, 0, 0, 255));
    // OpenCV orders channels blue, green, red: this is red, and the fill above it is blue.
    picture(cv::Rect(0, 0, 32, 64)).setTo(cv::Scalar(0, 0, 255, 255));
    Texture texture("Graphic texture", 64, 64, TextureFormat::RGBA16F, mipLevels(64, 64));
    std::vector<float> linear;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            cv::Vec4b c = picture.at<cv::Vec4b>(y, x);
            // Swaps blue and red into the texture's RGBA order. The channels are all 0 or 255,
            // which are the same in linear and encoded form, so a division is conversion enough.
            linear.insert(linear.end(), {c[2] / 255.0f, c[1] / 255.0f, c[0] / 255.0f, 1});
        }
    uploadFloatTexels(texture, linear.data());
    // Must follow the upload, as the smaller levels are computed from the first one.
    generateMips(texture);
    renderer->setModel(1, makeSlab(picture, true));
    // Standing upright on the x axis as the arrangement stands pictures:
    // 2 m wide and tall, 0.2 m thick, its front face (z = 1) towards +y.
    cv::Matx44d place(2, 0, 0, -1, 0, 0, 0.2, -0.1, 0, -2, 0, 2, 0, 0, 0, 1);
    std::vector<bool> redOnTheLeft;
    // place maps z 0 to 1 onto y -0.1 to 0.1, so the eye at y = -5 sees the back face and the one
    // at y = 5 the front.
    for (double side : {-1.0, 1.0}) {
        cv::Vec3d eye(0, 5 * side, 1);
        SolidView view = viewOf(lookAt(eye, {0, 0, 1}, 100), eye, place, {0, 0, 1});
        view.isPicture = true;
        view.thick = true;
        SolidDraw drawn = renderer->drawSolid(1, view, wholePicture, &texture, false);
        ASSERT_TRUE(drawn.texture);
        std::vector<float> texels = targetTexels(drawn);
        // Does not handle the -1 of texelAt, so it may be asked only for pixels within the target.
        auto at = [&](int x, int y) { return &texels[size_t(texelAt(drawn, x, y))]; };
        // With focal length 100 and the face 4.9 m away a metre takes about 20 pixels. The slab
        // reaches 1 m to either side, so 15 pixels off the middle lies within one half, clear of
        // both the seam and the rim.
        const float* left = at(W / 2 - 15, H / 2);
        const float* right = at(W / 2 + 15, H / 2);
        EXPECT_GT(left[3], 0.99);
        EXPECT_GT(right[3], 0.99);
        // Comparing red with blue inside a pixel tells the halves apart without relying on how
        // bright the light makes them.
        EXPECT_NE(left[0] > left[2], right[0] > right[2]) << "one half red, the other blue";
        redOnTheLeft.push_back(left[0] > left[2]);
    }
    // A symmetric outline: the back face reads as the front does, not as its mirror image.
    EXPECT_EQ(redOnTheLeft[0], redOnTheLeft[1]);
}

TEST_F(SolidRendererTest, BlendedPartsAreDrawnAfterEveryOpaquePart) {
    // Two squares facing the camera: a see-through red one in front, listed
    // first, and an opaque blue one behind it.
    auto model = std::make_shared<Model>();
    // The eye looks from y = -4, so the first four vertices, at y = -0.2, form the nearer square.
    for (float y : {-0.2f, 0.2f})
        for (int i = 0; i < 4; ++i) {
            ModelVertex v{};
            v.position[0] = i & 1 ? 0.5f : -0.5f;
            v.position[1] = y;
            v.position[2] = i & 2 ? 1.0f : 0.0f;
            v.normal[1] = -1;
            v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
            model->vertices.push_back(v);
        }
    for (uint32_t first : {0u, 4u})
        for (uint32_t i : {0u, 1u, 3u, 0u, 3u, 2u})
            model->indices.push_back(first + i);
    ModelPart red, blue;
    red.indexCount = blue.indexCount = 6;
    blue.firstIndex = 6;
    std::copy_n(std::array<float, 4>{1, 0, 0, 0.5f}.data(), 4, red.baseColour);
    red.alphaMode = AlphaBlended;
    std::copy_n(std::array<float, 4>{0, 0, 1, 1}.data(), 4, blue.baseColour);
    // The list order is the wrong drawing order on purpose: red blended first would mix with an
    // empty target instead of with the blue behind it.
    model->parts = {red, blue};
    model->width = 1, model->depth = 0.4f, model->height = 1;
    renderer->setModel(1, model);

    cv::Vec3d eye(0, -4, 0.5);
    SolidDraw drawn = renderer->drawSolid(1, viewOf(lookAt(eye, {0, 0, 0.5}, 220), eye, placed(0, 0), {0, -1, 1}),
                                          wholePicture, nullptr, false);
    ASSERT_TRUE(drawn.texture);
    std::vector<float> texels = targetTexels(drawn);
    const float* middle = &texels[size_t(texelAt(drawn, (W - 1) / 2, (H - 1) / 2))];
    EXPECT_GT(middle[2], 0.1) << "the blue square shows through the red one";
    EXPECT_GT(middle[0], 0.1);
    // Half-transparent red over opaque blue gives 0.5 + 0.5 * 1 = 1; red alone would leave about
    // 0.5.
    EXPECT_NEAR(middle[3], 1, 0.01);
}

TEST_F(SolidRendererTest, ADetailedModelDrawnSmallTakesFewerTrianglesAndKeepsItsSilhouette) {
    struct Case {
        const char* name;
        std::shared_ptr<const Model> model;
        double distance, focal;
        // Whether the draw should use a simplified mesh; otherwise the full triangle count is
        // expected.
        bool coarser;
    };
    // The small sphere is seen at roughly 38 pixels per metre, the large one at over 11000, where
    // half a pixel is less than a twentieth of a millimetre and no coarser level fits. The cube
    // has no coarser level at any size.
    std::vector<Case> cases = {{"a sphere drawn small", bumpySphere(150, 300), 5, 220, true},
                               {"a sphere drawn large", bumpySphere(150, 300), 1.6, 20000, false},
                               {"a cube drawn small", unitCube(), 9, 220, false}};
    if (std::shared_ptr<const Model> engine = engineModel()) {
        cases.push_back({"the engine drawn small", engine, 3, 220, true});
        cases.push_back({"the engine drawn large", engine, 1.5, 20000, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->setModel(1, c.model);
        cv::Vec3d eye(0.3 * c.distance, -c.distance, 0.6 * c.distance);
        cv::Matx34d camera = lookAt(eye, {0, 0, 0.4}, c.focal);
        cv::Matx44d place = placed(0, 0, 20);
        SolidView view = viewOf(camera, eye, place, {1, -1, 2});
        SolidDraw drawn = renderer->drawSolid(1, view, wholePicture, nullptr, false);
        ASSERT_TRUE(drawn.texture);
        uint64_t all = triangleCount(*c.model);
        if (!c.coarser) {
            EXPECT_EQ(drawn.triangles, all);
            // Full-detail cases end here; the silhouette and shadow checks below concern
            // simplified draws.
            continue;
        }
        EXPECT_LT(drawn.triangles, all / 2);
        // Against the full mesh's silhouette: the pixels that differ lie on
        // its outline, within a pixel of it.
        cv::Mat got = drawnSilhouette(drawn), expected = referenceSilhouette(*c.model, camera, place);
        double both = cv::countNonZero(got & expected), either = cv::countNonZero(got | expected);
        ASSERT_GT(either, 800);
        // Looser than for the cube, as a simplified outline may shift slightly; the check below
        // then limits where the differences lie.
        EXPECT_GE(both / either, 0.93);
        cv::Mat grown, shrunk, kernel = cv::Mat::ones(3, 3, CV_8U);
        cv::dilate(expected, grown, kernel);
        cv::erode(expected, shrunk, kernel);
        // Growing and shrinking by a 3 x 3 kernel leaves a band one pixel to either side of the
        // outline. Whatever differs outside that band, such as a hole in the middle, remains in
        // away.
        cv::Mat away = (got ^ expected) & ~(grown & ~shrunk);
        EXPECT_EQ(cv::countNonZero(away), 0) << "pixels off the outline differ";
        // The shadow chooses with its own 256-pixel scale.
        ShadowDraw shadow = renderer->drawShadow(1, view, nullptr, 0);
        ASSERT_TRUE(shadow.texture);
        // More than zero shows that the count is filled in, so the comparison with the full mesh
        // cannot pass on an empty draw.
        EXPECT_GT(shadow.triangles, 0u);
        EXPECT_LT(shadow.triangles, all);
    }
}

TEST(TargetSizing, KeepsLargerTargetsAndShrinksOnlyAfterFiveHundredSmallDraws) {
    TargetSizing sizing;
    // fit reports whether the target's size changed, and the first call has to set one.
    EXPECT_TRUE(sizing.fit(100, 100));
    EXPECT_EQ(sizing.width(), 256) << "100 + 64 rounded up to 128s";
    // 150 + 64 = 214 still fits into 256, and the lower height alone is no reason to shrink.
    EXPECT_FALSE(sizing.fit(150, 40)) << "still large enough";
    // A 30 x 30 draw needs 94, rounded to 128, a side. The 256 x 256 target has four times that
    // area, so these draws count towards shrinking, but one fewer than keepDraws must change
    // nothing.
    for (int draw = 1; draw < TargetSizing::keepDraws; ++draw)
        ASSERT_FALSE(sizing.fit(30, 30)) << draw;
    EXPECT_TRUE(sizing.fit(30, 30)) << "the 500th draw at three times the area";
    EXPECT_EQ(sizing.width(), 128);
    EXPECT_EQ(sizing.height(), 128);
    // Growth does not wait: 300 + 64 = 364 becomes 384 at once, while the height needs 74 and
    // stays at 128.
    EXPECT_TRUE(sizing.fit(300, 10));
    EXPECT_EQ(sizing.width(), 384);
    EXPECT_EQ(sizing.height(), 128) << "grows only where it must";
    for (int draw = 1; draw < 300; ++draw)
        sizing.fit(10, 10);
    // Needs 364 x 124, rounded to 384 x 128, which is the present size. The 299 small draws before
    // it and the 499 after it would exceed the limit if they were added up, so the loop below
    // fails unless the count restarts.
    sizing.fit(300, 60); // not three times larger: the count starts again
    for (int draw = 1; draw < TargetSizing::keepDraws; ++draw)
        ASSERT_FALSE(sizing.fit(10, 10));
}

} // namespace
} // namespace vdt
