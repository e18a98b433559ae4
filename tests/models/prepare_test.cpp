// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "models/prepare.h"

#include "models/model_blob.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

namespace vdt {
namespace {

// Checks what happens to a model or picture after reading: makeSlab cuts a picture out as a slab
// with a front, a back and walls, tipOver turns a model onto its side, renderView draws it, and
// the blob functions store it and read it back. The slab tests work on pictures drawn here, while
// the view and blob tests need sample models installed on the system. The blob tests change bytes
// at offsets computed from the blob's own header, so they must follow any change to its layout.
const char* const texturedBox = "/usr/share/assimp/models/glTF2/BoxTextured-glTF-Binary/BoxTextured.glb";
const char* const engineModel = "/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb";

// Throws when the file is absent, so a test fails with the path in its message instead of being
// skipped.
Model readInstalled(const char* path) {
    if (!std::filesystem::exists(path))
        throw std::runtime_error(std::string("The test models are not installed: ") + path);
    return readModelFile(path);
}

cv::Mat clearPicture(int width, int height) {
    return cv::Mat(height, width, CV_8UC4, cv::Scalar(255, 255, 255, 0));
}

// The hole is painted over the disc as transparent white, so the order of the two circles matters.
// Drawing on four channels replaces alpha rather than blending it. An inner radius of 0 leaves the
// disc solid.
cv::Mat disc(int size, double outer, double inner) {
    cv::Mat picture = clearPicture(size, size);
    cv::circle(picture, {size / 2, size / 2}, int(outer), cv::Scalar(30, 120, 240, 255), cv::FILLED);
    if (inner > 0)
        cv::circle(picture, {size / 2, size / 2}, int(inner), cv::Scalar(255, 255, 255, 0), cv::FILLED);
    return picture;
}

// Writes out one vertex for each index of the part, so two triangles give six entries even when
// they share corners. A part that does not exist throws.
std::vector<ModelVertex> partVertices(const Model& model, int part) {
    std::vector<ModelVertex> out;
    const ModelPart& p = model.parts.at(size_t(part));
    for (uint32_t i = p.firstIndex; i < p.firstIndex + p.indexCount; ++i)
        out.push_back(model.vertices[model.indices[i]]);
    return out;
}

TEST(Slab, AnOpaqueRectangleHasFourFlatWallsAndFacesOfThePicturesSize) {
    // The picture is 120 wide and 60 high, yet the slab's positions run from 0 to 1 both ways.
    cv::Mat picture(60, 120, CV_8UC4, cv::Scalar(10, 200, 30, 255));
    auto slab = makeSlab(picture, true);
    ASSERT_EQ(slab->parts.size(), 3u);
    for (int face : {SlabFront, SlabBack}) {
        auto corners = partVertices(*slab, face);
        ASSERT_EQ(corners.size(), 6u);
        for (auto& v : corners) {
            EXPECT_TRUE(v.position[0] == 0 || v.position[0] == 1);
            EXPECT_TRUE(v.position[1] == 0 || v.position[1] == 1);
            EXPECT_EQ(v.position[2], face == SlabFront ? 1 : 0);
            EXPECT_EQ(v.normal[2], face == SlabFront ? 1 : -1);
        }
    }
    auto walls = partVertices(*slab, SlabEdges);
    EXPECT_EQ(walls.size(), 4u * 6u) << "one quad a side";
    for (auto& v : walls) {
        // Every wall lies on the picture's border and faces straight out.
        bool onSide = std::abs(v.position[0]) < 0.01 || std::abs(v.position[0] - 1) < 0.01;
        // Half a pixel is 0.5 / 120, about 0.004, across the picture but 0.5 / 60, about 0.008,
        // down it, so this tolerance is twice the one above.
        bool onTopOrBottom = std::abs(v.position[1]) < 0.02 || std::abs(v.position[1] - 1) < 0.02;
        EXPECT_TRUE(onSide || onTopOrBottom) << v.position[0] << ", " << v.position[1];
        // The sum is 1 only for a unit normal along an axis; one bent halfway round a corner would
        // give about 1.41.
        EXPECT_NEAR(std::abs(v.normal[0]) + std::abs(v.normal[1]), 1.0, 1e-5)
            << "hard corners keep their sides' normals";
        EXPECT_EQ(v.normal[2], 0);
        // The normal multiplied with the way from the middle to the corner: positive when both
        // point outwards.
        float out = (v.position[0] - 0.5f) * v.normal[0] + (v.position[1] - 0.5f) * v.normal[1];
        EXPECT_GT(out, 0) << "walls face away from the picture";
    }
}

TEST(Slab, ARingGetsWallsOnItsHoleFacingIntoTheHole) {
    auto slab = makeSlab(disc(201, 90, 40), true);
    auto walls = partVertices(*slab, SlabEdges);
    int outer = 0, inner = 0;
    for (auto& v : walls) {
        double dx = v.position[0] - 0.5, dy = v.position[1] - 0.5;
        // Back to pixels. The circles are centred on pixel 100, whose middle is 100.5 / 201 = 0.5.
        // Radius 90 reaches the outer edge of its last pixel at 90.5, and the hole likewise ends
        // at 40.5.
        double r = std::hypot(dx, dy) * 201;
        double facing = dx * v.normal[0] + dy * v.normal[1];
        if (std::abs(r - 90.5) < 2) {
            ++outer;
            EXPECT_GT(facing, 0);
        } else if (std::abs(r - 40.5) < 2) {
            ++inner;
            EXPECT_LT(facing, 0) << "the hole's wall faces its middle";
        } else {
            ADD_FAILURE() << "a wall away from both outlines, at radius " << r;
        }
        // The texture is read a little inside the picture's opaque part.
        double tr = std::hypot(v.texCoord[0] - 0.5, v.texCoord[1] - 0.5) * 201;
        EXPECT_GT(tr, 40.5);
        EXPECT_LT(tr, 90.5);
    }
    // At six corners a quad, more than 24 means more than four walls, so the circle has not been
    // reduced to a square.
    EXPECT_GT(outer, 24);
    EXPECT_GT(inner, 12);
    // A smooth wall: neighbouring corners share their bent normals.
    EXPECT_LT(walls.size() / 6, size_t(2 * (outer + inner)));
}

TEST(Slab, TheBackFaceReadsCorrectlyOnlyWhenTheOutlineIsSymmetric) {
    struct Case {
        const char* name;
        cv::Mat picture;
        bool mirroredBack;
    };
    // An R differs from its mirror image, so its outline cannot be flipped left to right.
    cv::Mat letter = clearPicture(160, 200);
    cv::putText(letter, "R", {20, 180}, cv::FONT_HERSHEY_DUPLEX, 6, cv::Scalar(250, 250, 250, 255), 20);
    std::vector<Case> cases = {
        {"a disc", disc(121, 50, 0), true}, {"the letter R", letter, false}, {"no picture", cv::Mat(), true}};
    for (const Case& c : cases) {
        auto slab = makeSlab(c.picture, true);
        for (auto& v : partVertices(*slab, SlabBack)) {
            // Seen from behind, left and right change places. Reading the texture at 1 - x makes
            // the picture read the right way round, but it only fits an outline that equals its
            // mirror image. Otherwise the back keeps x and the picture appears reversed.
            float expected = c.mirroredBack ? 1 - v.position[0] : v.position[0];
            EXPECT_EQ(v.texCoord[0], expected) << c.name;
            EXPECT_EQ(v.texCoord[1], v.position[1]) << c.name;
        }
    }
    EXPECT_EQ(makeSlab(cv::Mat(), true)->parts.size(), 2u) << "without a picture there are no walls";
    EXPECT_EQ(makeSlab(letter, false)->parts.size(), 2u);
}

TEST(TipOver, ATallBoxLiesDownAndTwiceStandsOnItsHead) {
    // A box 1 x 1 x 3 with one marked corner at its top.
    Model box;
    // The bits of i choose the side on each axis: bit 0 for x, bit 1 for y, bit 2 for z. Corner 0
    // is (-0.5, -0.5, 0) and corner 7 is (0.5, 0.5, 3).
    for (int i = 0; i < 8; ++i) {
        ModelVertex v{};
        v.position[0] = i & 1 ? 0.5f : -0.5f;
        v.position[1] = i & 2 ? 0.5f : -0.5f;
        v.position[2] = i & 4 ? 3.0f : 0.0f;
        v.normal[2] = 1;
        box.vertices.push_back(v);
    }
    // Bottom, top and one side: not a closed box, but all eight corners are used, so the extents
    // come out right.
    for (uint32_t i : {0u, 1u, 2u, 1u, 3u, 2u, 4u, 5u, 6u, 5u, 7u, 6u, 0u, 1u, 4u, 1u, 5u, 4u})
        box.indices.push_back(i);
    ModelPart part;
    part.indexCount = uint32_t(box.indices.size());
    box.parts.push_back(part);
    finishModel(box);
    ASSERT_NEAR(box.height, 3, 1e-6);

    // The box now lies 1 wide, 3 deep and 1 high, and is scaled by 1/3 to make its longer ground
    // side one unit.
    auto once = tipOver(box);
    EXPECT_NEAR(once->width, 1.0 / 3, 1e-6);
    EXPECT_NEAR(once->depth, 1, 1e-6) << "the larger side on the ground is one unit";
    EXPECT_NEAR(once->height, 1.0 / 3, 1e-6);
    const float* top = once->vertices[7].position; // was (0.5, 0.5, 3)
    // Up turns towards positive y, and positive y turns down. The top end therefore lies at y =
    // 0.5, and this corner, on the side of positive y, touches the ground.
    EXPECT_NEAR(top[1], 0.5, 1e-6);
    EXPECT_NEAR(top[2], 0, 1e-6);
    EXPECT_NEAR(once->vertices[0].normal[1], 1, 1e-6) << "normals turn with the positions";
    EXPECT_NEAR(once->vertices[0].normal[2], 0, 1e-6);

    // The second turn leaves a footprint of 1/3 by 1/3, so scaling it to one unit multiplies the
    // upright length of 1 by 3.
    auto twice = tipOver(*once);
    EXPECT_NEAR(twice->height, 3, 1e-5);
    EXPECT_NEAR(twice->vertices[7].position[2], 0, 1e-6) << "the top now stands on the ground";
    EXPECT_NEAR(twice->vertices[0].position[2], 3, 1e-5);
    EXPECT_NEAR(twice->vertices[0].normal[2], -1, 1e-6);
}

TEST(RenderView, AModelFillsTheMiddleOfItsViewInItsOwnColours) {
    Model model = readInstalled(texturedBox);
    cv::Mat view = renderView(model, 256);
    ASSERT_EQ(view.size(), cv::Size(256, 256));
    ASSERT_EQ(view.type(), CV_8UC4);
    EXPECT_EQ(view.at<cv::Vec4b>(128, 128)[3], 255);
    for (cv::Point corner : {cv::Point(0, 0), cv::Point(255, 0), cv::Point(0, 255), cv::Point(255, 255)})
        EXPECT_EQ(view.at<cv::Vec4b>(corner)[3], 0);

    // A plain red model stays red in blue-green-red order.
    for (auto& v : model.vertices)
        v.colour[1] = v.colour[2] = 0;
    // The list and the part's index into it have to go together, or the part would point at a
    // texture that is gone. Only the vertex colours, with green and blue at 0, then tint the
    // model.
    model.textures.clear();
    model.parts[0].texture = -1;
    cv::Vec4b middle = renderView(model, 64).at<cv::Vec4b>(32, 32);
    // Shading may darken the red, so only a lower bound is checked, while the other channels must
    // stay exactly 0.
    EXPECT_GT(middle[2], 150);
    EXPECT_EQ(middle[0], 0);
    EXPECT_EQ(middle[1], 0);
}

TEST(RenderView, TheDiagonalSpansMostOfTheView) {
    Model model = readInstalled(engineModel);
    cv::Mat view = renderView(model, 128);
    cv::Mat alpha;
    cv::extractChannel(view, alpha, 3);
    // The smallest rectangle around every pixel that is not fully transparent; its width must be
    // 77 to 124 of the 128 pixels.
    cv::Rect bounds = cv::boundingRect(alpha > 0);
    EXPECT_GT(bounds.width, 128 * 0.6);
    EXPECT_LE(bounds.width, 128 * 0.97);
    EXPECT_GT(bounds.x, 0);
}

std::vector<uint8_t> blobOfTexturedBox() {
    return writeModelBlob(readInstalled(texturedBox));
}

TEST(ModelBlob, ReadsBackWhatWasWrittenBitForBit) {
    Model model = readInstalled(texturedBox);
    auto back = readModelBlob(writeModelBlob(model));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->vertices.size(), model.vertices.size());
    // Compares raw bytes, which is stricter than comparing numbers: 0 and -0 would count as
    // different.
    EXPECT_EQ(std::memcmp(back->vertices.data(), model.vertices.data(), model.vertices.size() * sizeof(ModelVertex)),
              0);
    EXPECT_EQ(back->indices, model.indices);
    ASSERT_EQ(back->parts.size(), model.parts.size());
    EXPECT_EQ(std::memcmp(back->parts.data(), model.parts.data(), model.parts.size() * sizeof(ModelPart)), 0);
    EXPECT_EQ(back->width, model.width);
    EXPECT_EQ(back->depth, model.depth);
    EXPECT_EQ(back->height, model.height);
    ASSERT_EQ(back->textures.size(), 1u);
    // A largest difference of 0 means that no channel of any pixel changed, so pictures must be
    // stored without loss.
    EXPECT_EQ(cv::norm(back->textures[0], model.textures[0], cv::NORM_INF), 0);
    EXPECT_EQ(writeModelBlob(*back), writeModelBlob(model));
}

TEST(ModelBlob, RefusesEveryTruncation) {
    std::vector<uint8_t> blob = blobOfTexturedBox();
    // Tries each length through the 32 bytes of the header and a little beyond, then every 97th.
    // The single missing last byte is checked separately, since these steps can miss it, and the
    // whole blob must still be accepted.
    for (size_t length = 0; length < blob.size(); length += length < 64 ? 1 : 97)
        EXPECT_FALSE(readModelBlob(std::vector<uint8_t>(blob.begin(), blob.begin() + std::ptrdiff_t(length))))
            << length << " of " << blob.size() << " bytes";
    EXPECT_FALSE(readModelBlob(std::vector<uint8_t>(blob.begin(), blob.end() - 1)));
    EXPECT_TRUE(readModelBlob(blob));
}

TEST(ModelBlob, RefusesWhatNoModelMayHold) {
    const std::vector<uint8_t> good = blobOfTexturedBox();
    uint32_t vertices, indices, parts;
    std::memcpy(&vertices, &good[4], 4);
    std::memcpy(&indices, &good[8], 4);
    std::memcpy(&parts, &good[12], 4);
    // The header takes 32 bytes: four of magic, the counts of vertices, indices, parts and
    // textures from byte 4, and three extents from byte 20. Then come 36 bytes a vertex, 4 an
    // index and 40 a part, with the textures last.
    size_t indexAt = 32 + size_t(vertices) * 36, partAt = indexAt + size_t(indices) * 4;
    auto put32 = [](std::vector<uint8_t>& b, size_t at, uint32_t value) { std::memcpy(&b[at], &value, 4); };
    auto putFloat = [](std::vector<uint8_t>& b, size_t at, float value) { std::memcpy(&b[at], &value, 4); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // Most values lie just past what is allowed. Indices start at 0, so one equal to the vertex
    // count is already out of range, as is texture 1 when there is a single texture. Each of the
    // three extents gets a different kind of bad number.
    std::vector<Case> cases = {
        {"another magic", [](auto& b) { b[3] = '2'; }},
        {"an index equal to the vertex count", [&](auto& b) { put32(b, indexAt, vertices); }},
        {"a part past the indices", [&](auto& b) { put32(b, partAt + 4, indices + 1); }},
        {"a texture not below the count", [&](auto& b) { put32(b, partAt + 24, 1); }},
        {"no parts", [&](auto& b) { put32(b, 12, 0); }},
        {"too many vertices", [&](auto& b) { put32(b, 4, 18'000'001); }},
        {"too many textures", [&](auto& b) { put32(b, 16, 10'001); }},
        {"an extent of 1000", [&](auto& b) { putFloat(b, 20, 1000); }},
        {"a negative extent", [&](auto& b) { putFloat(b, 24, -1); }},
        {"an extent that is not a number", [&](auto& b) { putFloat(b, 28, NAN); }},
        {"a texture that does not decode", [&](auto& b) { b[partAt + size_t(parts) * 40 + 4 + 20] ^= 0xFF; }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so a refusal comes from that change alone.
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(readModelBlob(bytes)) << c.name;
    }
}

} // namespace
} // namespace vdt
