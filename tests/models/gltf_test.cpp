// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cmath>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "models/model.h"
#include "tests/models/model_files.h"

namespace vdt {
namespace {

using test::binaryOf;
using test::binChunk;
using test::bytesOf;
using test::jsonChunk;

// One binary buffer for most cases: a triangle's positions (view 0), its
// normals (view 1) and its three 16-bit indices (view 2).
const std::string standardBin = binaryOf<float>({0, 0, 0, 1, 0, 0, 0, 0, 1}) +
                                binaryOf<float>({0, 1, 0, 0, 1, 0, 0, 1, 0}) + binaryOf<uint16_t>({0, 1, 2, 0});

// A glTF document built from default members; a member given as "" is left out.
std::string gltfText(const std::map<std::string, std::string>& changes = {}) {
    // The sizes fit standardBin: 36 bytes of positions, 36 of normals and 8 of indices make 80.
    // View 2 covers only 6 of the last 8, as the fourth index is filler up to a multiple of four.
    std::map<std::string, std::string> members = {
        {"asset", R"({"version": "2.0"})"},
        {"buffers", R"([{"byteLength": 80}])"},
        {"bufferViews", R"([{"buffer": 0, "byteLength": 36}, {"byteOffset": 36, "byteLength": 36},
                             {"byteOffset": 72, "byteLength": 6}])"},
        {"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                          {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                          {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}])"},
        {"meshes", R"([{"primitives": [{"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2}]}])"},
    };
    // A key replaces the default member or adds a new one, such as nodes. Values go in as raw JSON
    // without a check, so a case can also break the document: "damaged JSON" sets asset to a lone
    // brace.
    for (auto& [key, value] : changes)
        members[key] = value;
    std::string text = "{";
    for (auto& [key, value] : members) {
        if (value.empty())
            continue;
        // More than the opening brace means that a member came before. Going by the text and not
        // by the position keeps the commas right when the first member is left out.
        if (text.size() > 1)
            text += ",\n";
        text += "\"" + key + "\": " + value;
    }
    return text + "}";
}

// A buffer without a uri is the BIN chunk. Cases with a longer `bin` leave the declared byteLength
// at 80, so they count on views being measured against the bytes that are really there.
std::string glb(const std::map<std::string, std::string>& changes = {}, const std::string& bin = standardBin) {
    return test::glbOf({{jsonChunk, gltfText(changes)}, {binChunk, bin}});
}

// One mesh around the given text. Several primitives may be passed with commas between them, and
// each becomes a part of the model.
std::string meshes(const std::string& primitive) {
    return R"([{"primitives": [)" + primitive + "]}]";
}

// Loads models that the tests build in memory. read stops after readGltf, so its results have the
// file's own size and place, while message goes on to finishModel as well.
class Gltf : public ::testing::Test {
protected:
    // The bytes are passed to the reader directly; the path tells it in which folder to look for
    // other files the model names.
    Model read(const std::string& bytes, const std::string& name = "model.glb") {
        return readGltf(folder.write(name, bytes), bytesOf(bytes));
    }
    // The operator's message, or "" when the file loads and finishes.
    std::string message(const std::string& bytes, const std::string& name = "model.glb") {
        // finishModel stands inside the try because it can refuse a model too, for one an empty
        // model.
        try {
            Model model = read(bytes, name);
            finishModel(model);
            return "";
        } catch (const Bad& bad) {
            return bad.what();
        }
    }

    // Made anew for each test, since gtest builds a fixture object per test.
    test::TempFolder folder;
};

const std::string damaged = "This 3D file is damaged.";
const std::string noShape = "There is no 3D shape in this file.";
// Expected for too many points and too many corners, and also for a small file whose nodes lead to
// endless work.
const std::string tooMuch = "This 3D model has too much detail. Reduce it to fewer than 3 million points.";

// The names are swapped on purpose, GLB bytes as .gltf and JSON text as .glb, so a reader that
// went by the extension would fail on both.
TEST_F(Gltf, ReadsGlbByItsBytesAndTextByItsBytes) {
    Model model = read(glb(), "named.gltf");
    EXPECT_EQ(model.vertices.size(), 3u);
    EXPECT_EQ(model.indices, (std::vector<uint32_t>{0, 1, 2}));
    ASSERT_EQ(model.parts.size(), 1u);
    EXPECT_EQ(model.parts[0].indexCount, 3u);
    // (1, 0, 0) stays on x; the file's z becomes y: z up.
    EXPECT_FLOAT_EQ(model.vertices[2].position[1], 1);
    EXPECT_FLOAT_EQ(model.vertices[0].normal[2], 1);
    // The file has no COLOR_0, and the vertex must then be opaque.
    EXPECT_EQ(model.vertices[0].colour[3], 255);

    // The same data embedded in the text. This buffer gives no byteLength, which must not stop it
    // from loading.
    std::string dataUri = "data:application/octet-stream;base64," + test::base64Of(standardBin);
    Model text = read(gltfText({{"buffers", R"([{"uri": ")" + dataUri + R"("}])"}}), "named.glb");
    EXPECT_EQ(text.vertices.size(), 3u);
}

TEST_F(Gltf, FindsChunksAndRefusesDamagedContainers) {
    std::string json = gltfText();
    // As long as standardBin, but with its triangle four times as large, so the position of vertex
    // 1 tells which of the two chunks was used.
    std::string otherBin = binaryOf<float>({0, 0, 0, 4, 0, 0, 0, 0, 4}) + standardBin.substr(36);
    Model model =
        read(test::glbOf({{jsonChunk, json}, {0x12345678, "skip"}, {binChunk, standardBin}, {binChunk, otherBin}}));
    EXPECT_FLOAT_EQ(model.vertices[1].position[0], 1); // the first BIN chunk

    EXPECT_EQ(message(test::glbOf({{jsonChunk, json}, {binChunk, standardBin}}, 1)),
              "This is an old kind of GLB file (version 1). Export it as glTF 2.0.");
    // A container has to begin with its JSON chunk; this one holds only a binary chunk.
    std::string wrongType = test::glbOf({{binChunk, json}});
    EXPECT_EQ(message(wrongType), damaged);
    std::string longJson = glb();
    // The file header takes 12 bytes and the JSON chunk's length the next four, lowest byte first.
    // Byte 15 is therefore the highest one, and 0x7F there claims more than two thousand million
    // bytes.
    longJson[15] = char(0x7F);
    EXPECT_EQ(message(longJson), damaged);
    std::string longBin = glb();
    // The same for the BIN chunk. JSON data starts at byte 20 and is padded to a multiple of four,
    // so 10 bytes would take (10 + 3) / 4 * 4 = 12; the next chunk's length follows, and + 3 is
    // its highest byte.
    longBin[20 + (json.size() + 3) / 4 * 4 + 3] = char(0x7F);
    EXPECT_EQ(message(longBin), damaged);
    EXPECT_EQ(message("glTF"), damaged); // under 20 bytes: read as JSON text
    // Cut off inside the JSON chunk, so the lengths in the headers promise more than there is.
    EXPECT_EQ(message(glb().substr(0, 40)), damaged);
}

// Each case changes a document that otherwise loads, so the message can be put down to that
// change. The first case is the counterpart: required extensions that the reader accepts.
TEST_F(Gltf, ReportsEachRefusalWithItsOwnMessage) {
    const std::string unsupported =
        "This 3D file is compressed or uses an extension that is not supported. Export it as a plain GLB, without "
        "compression.";
    // An accessor without a bufferView reads as zeros, which lets a tiny file claim 3000001 points
    // or put all its points in one place. Without normals each corner gets a vertex of its own, so
    // 3000003 corners are too many although only three points exist.
    struct Case {
        const char* what;
        // The range cases miss by a little. A view at 60 of 36 bytes ends at 96 in a buffer of 80;
        // an accessor at 4 needs 40 bytes of a view of 36; three positions with a stride of 16
        // need 2 * 16 + 12 = 44 bytes of 36; index 2 is used where there are only two vertices.
        std::map<std::string, std::string> changes;
        // Empty when the file has to load.
        std::string message;
    } cases[] = {
        {"emissive strength",
         {{"extensionsRequired", R"(["KHR_materials_emissive_strength", "KHR_texture_transform"])"}},
         ""},
        {"meshopt", {{"extensionsRequired", R"(["EXT_meshopt_compression"])"}}, unsupported},
        {"draco required", {{"extensionsRequired", R"(["KHR_draco_mesh_compression"])"}}, unsupported},
        {"draco primitive",
         {{"meshes", meshes(R"({"attributes": {"POSITION": 0}, "extensions": {"KHR_draco_mesh_compression": {}}})")}},
         "This 3D file is compressed with Draco, which is not supported. Export it without compression."},
        {"sparse",
         {{"accessors", R"([{"componentType": 5126, "count": 3, "type": "VEC3", "sparse": {"count": 1}}])"}},
         "This 3D file uses a storage method (sparse) that is not supported."},
        {"too many points",
         {{"accessors", R"([{"componentType": 5126, "count": 3000001, "type": "VEC3"}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0}})")}},
         tooMuch},
        {"too many corners",
         {{"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                            {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                            {"componentType": 5125, "count": 9000003, "type": "SCALAR"}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2, "mode": 5})")}},
         tooMuch},
        {"too many flat corners",
         {{"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                            {"componentType": 5125, "count": 3000003, "type": "SCALAR"}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "indices": 1})")}},
         tooMuch},
        {"lines only", {{"meshes", meshes(R"({"attributes": {"POSITION": 0}, "mode": 1})")}}, noShape},
        {"points and no positions",
         {{"meshes", meshes(R"({"attributes": {"POSITION": 0}, "mode": 0}, {"attributes": {}})")}},
         noShape},
        {"all at one point",
         {{"accessors", R"([{"componentType": 5126, "count": 3, "type": "VEC3"}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0}})")}},
         noShape},
        {"no meshes", {{"meshes", ""}}, noShape},
        {"data URI without comma", {{"buffers", R"([{"uri": "data:abc"}])"}}, damaged},
        {"view beyond buffer", {{"bufferViews", R"([{"byteOffset": 60, "byteLength": 36}])"}}, damaged},
        {"view of a missing buffer", {{"bufferViews", R"([{"buffer": 1, "byteLength": 36}])"}}, damaged},
        {"accessor beyond view",
         {{"accessors", R"([{"bufferView": 0, "byteOffset": 4, "componentType": 5126, "count": 3, "type": "VEC3"}])"}},
         damaged},
        {"stride beyond view",
         {{"bufferViews", R"([{"byteLength": 36, "byteStride": 16}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0}})")}},
         damaged},
        {"matrix type",
         {{"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 1, "type": "MAT4"}])"}},
         damaged},
        {"signed int",
         {{"accessors", R"([{"bufferView": 0, "componentType": 5124, "count": 3, "type": "VEC3"}])"}},
         damaged},
        {"count limit", {{"accessors", R"([{"componentType": 5126, "count": 18000001, "type": "VEC3"}])"}}, damaged},
        {"missing accessor", {{"meshes", meshes(R"({"attributes": {"POSITION": 7}})")}}, damaged},
        {"normal count",
         {{"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                            {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0, "NORMAL": 1}})")}},
         damaged},
        {"index beyond vertices",
         {{"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 2, "type": "VEC3"},
                            {"bufferView": 1, "componentType": 5126, "count": 2, "type": "VEC3"},
                            {"bufferView": 2, "componentType": 5123, "count": 3, "type": "SCALAR"}])"}},
         damaged},
        {"missing material", {{"meshes", meshes(R"({"attributes": {"POSITION": 0}, "material": 0})")}}, damaged},
        {"short colour factor",
         {{"materials", R"([{"pbrMetallicRoughness": {"baseColorFactor": [1, 1, 1]}}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "material": 0})")}},
         damaged},
        {"missing texture",
         {{"materials", R"([{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}])"},
          {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "material": 0})")}},
         damaged},
        {"scenes not a list", {{"scenes", "{}"}}, damaged},
        {"scene beyond scenes", {{"scenes", R"([{"nodes": []}])"}, {"scene", "1"}}, damaged},
        {"missing node", {{"scenes", R"([{"nodes": [3]}])"}, {"nodes", R"([{"mesh": 0}])"}}, damaged},
        {"node cycle",
         {{"scenes", R"([{"nodes": [0]}])"}, {"nodes", R"([{"children": [1]}, {"children": [0]}])"}},
         damaged},
        {"negative child", {{"scenes", R"([{"nodes": [0]}])"}, {"nodes", R"([{"children": [-1]}])"}}, damaged},
        {"short matrix",
         {{"scenes", R"([{"nodes": [0]}])"}, {"nodes", R"([{"mesh": 0, "matrix": [1, 0, 0]}])"}},
         damaged},
        {"short rotation",
         {{"scenes", R"([{"nodes": [0]}])"}, {"nodes", R"([{"mesh": 0, "rotation": [0, 0, 0]}])"}},
         damaged},
        {"missing mesh", {{"scenes", R"([{"nodes": [0]}])"}, {"nodes", R"([{"mesh": 4}])"}}, damaged},
        {"damaged JSON", {{"asset", "{"}}, damaged},
    };
    for (auto& c : cases)
        EXPECT_EQ(message(glb(c.changes)), c.message) << c.what;
}

TEST_F(Gltf, AnEmptyAccessorOverAnEmptyBufferIsNoShape) {
    // The buffer is an empty file, so its view has no data to offset into.
    folder.write("empty.bin", "");
    // With a count of 0 nothing is read, so the byteOffset of 36 past the end of the empty view
    // must not count as damage; the file simply has no shape.
    std::string text = gltfText({{"buffers", R"([{"byteLength": 0, "uri": "empty.bin"}])"},
                                 {"bufferViews", R"([{"buffer": 0, "byteLength": 0}])"},
                                 {"accessors", R"([{"bufferView": 0, "byteOffset": 36, "componentType": 5126,
                                                    "count": 0, "type": "VEC3"}])"},
                                 {"meshes", meshes(R"({"attributes": {"POSITION": 0}})")}});
    EXPECT_EQ(message(text, "model.gltf"), noShape);
}

TEST_F(Gltf, DoesNotFollowSharedNodesForever) {
    // Every node names the next one twice: 2^100 paths through a small file.
    std::string nodes = "[";
    // Nodes 0 to 99 name their successor twice, and node 100, added after the loop, holds the only
    // mesh. Nothing here is a cycle, so a check for cycles would not stop the walk.
    for (int i = 0; i < 100; ++i)
        nodes += "{\"children\": [" + std::to_string(i + 1) + ", " + std::to_string(i + 1) + "]},";
    nodes += R"({"mesh": 0}])";
    EXPECT_EQ(message(glb({{"scenes", R"([{"nodes": [0]}])"}, {"nodes", nodes}})), tooMuch);

    // A big accessor that adds nothing, read again for every mention of its node.
    std::string mentions = "[0";
    for (int i = 0; i < 40; ++i)
        mentions += ", 0";
    // The node is mentioned 41 times and its accessor has 2900000 points, just under the limit. No
    // index refers to them, so the model stays empty, yet reading them all would mean 41 * 2900000
    // = 118900000 points. The limit therefore has to count what is read and not only what is kept.
    EXPECT_EQ(message(glb({{"scenes", R"([{"nodes": )" + mentions + "]}]"},
                           {"nodes", R"([{"mesh": 0}])"},
                           {"accessors", R"([{"componentType": 5126, "count": 2900000, "type": "VEC3"},
                                             {"componentType": 5125, "count": 0, "type": "SCALAR"}])"},
                           {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "indices": 1})")}})),
              tooMuch);
}

TEST_F(Gltf, FlatNormalsForACubeWithout) {
    std::string corners = binaryOf<float>({0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 1, 1, 1, 0, 1, 1});
    // Two triangles for each of the six sides, wound so that they face outward in the file. Stored
    // as bytes, the 36 indices follow the 8 * 12 = 96 bytes of corners.
    std::string indices = binaryOf<uint8_t>(
        {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 2, 3, 7, 2, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3});
    Model model = read(glb({{"bufferViews", R"([{"byteLength": 96}, {"byteOffset": 96, "byteLength": 36}])"},
                            {"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3"},
                                {"bufferView": 1, "componentType": 5121, "count": 36, "type": "SCALAR"}])"},
                            {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "indices": 1})")}},
                           corners + indices));
    // Eight shared corners become 36 vertices: without normals in the file, each triangle needs
    // corners of its own to carry its face normal.
    ASSERT_EQ(model.vertices.size(), 36u);
    ASSERT_EQ(model.indices.size(), 36u);
    for (size_t t = 0; t < 12; ++t) {
        // The triangle's other two corners are read as v[1] and v[2], which takes for granted that
        // flat-shaded corners lie one after another in the vertex list.
        const ModelVertex* v = &model.vertices[model.indices[t * 3]];
        float middle[3], along = 0;
        for (int k = 0; k < 3; ++k) {
            // The triangle's centre seen from the middle of the cube at 0.5. Its product with the
            // normal is positive when the normal points away from the middle: the first triangle
            // lies at y = 0, so -0.5 * -1 = 0.5.
            middle[k] = (v[0].position[k] + v[1].position[k] + v[2].position[k]) / 3 - 0.5f;
            along += middle[k] * v[0].normal[k];
        }
        // Exchanging y and z mirrors the shape. A cross product of the exchanged edges in the
        // file's order would therefore point inward, and this check would catch it.
        EXPECT_GT(along, 0) << "triangle " << t << " faces outward";
        for (int corner = 0; corner < 3; ++corner) {
            int axes = 0;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(v[corner].normal[k], v[0].normal[k]);
                // Adds 1 for each axis on which the normal has its full length.
                axes += std::abs(v[corner].normal[k]) == 1;
            }
            EXPECT_EQ(axes, 1) << "a face normal of a cube lies on one axis";
        }
    }
}

TEST_F(Gltf, TrianglesStripsAndFans) {
    // The corners run in strip order, so corners 1 and 2 form the diagonal shared by both
    // triangles.
    std::string square = binaryOf<float>({0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1});
    struct Case {
        int mode;
        // No indices are given, so the corners count up from 0. Mode 4 makes one triangle and
        // drops the fourth corner. Mode 5 turns every second triangle round, 1 3 2 instead of 1 2
        // 3, so that both face the same way. Mode 6 starts each triangle at corner 0. Mode 9 does
        // not exist in glTF and is expected to be read like a strip.
        std::vector<uint32_t> indices;
    } cases[] = {{4, {0, 1, 2}}, {5, {0, 1, 2, 1, 3, 2}}, {6, {0, 1, 2, 0, 2, 3}}, {9, {0, 1, 2, 1, 3, 2}}};
    for (auto& c : cases) {
        // Normals are named because corners would otherwise be split for flat shading and the
        // indices would no longer show their order. Their values do not matter here, so accessor 1
        // reads the positions again.
        std::string primitive =
            R"({"attributes": {"POSITION": 0, "NORMAL": 1}, "mode": )" + std::to_string(c.mode) + "}";
        Model model = read(glb({{"bufferViews", R"([{"byteLength": 48}])"},
                                {"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"},
                                                  {"bufferView": 0, "componentType": 5126, "count": 4, "type": "VEC3"}])"},
                                {"meshes", meshes(primitive)}},
                               square));
        EXPECT_EQ(model.indices, c.indices) << "mode " << c.mode;
    }
}

TEST_F(Gltf, NodesPlaceTheMeshAndSkinsKeepTheBindPose) {
    // The child is scaled 2 along the file's y (up) and its parent moved 3 along x.
    std::string nodes = R"([{"translation": [3, 0, 0], "children": [1]},
                            {"mesh": 0, "scale": [1, 2, 1], "rotation": [0, 0, 0, 1]},
                            {"mesh": 0, "scale": [1, 2, 1], "skin": 0},
                            {"mesh": 0, "matrix": [2,0,0,0, 0,1,0,0, 0,0,1,0, 0,5,0,1]},
                            {"mesh": 0, "rotation": [0.7071068, 0, 0, 0.7071068]}])";
    struct Case {
        // The only root of the scene in this case; nodes it does not lead to must add nothing.
        int node;
        // Expected places of vertices 1 and 2, which the file has at (1, 0, 0) and (0, 0, 1), with
        // z up. For node 0, vertex 2 moves to (3, 0, 1) in the file and so to (3, 1, 0) here. The
        // matrix of node 3 is stored by columns, so its 5 is a move upward and lands in z. The
        // normals stay one unit long although some nodes scale by 2 along them.
        float second[3], third[3], thirdNormal[3];
    } cases[] = {
        {0, {4, 0, 0}, {3, 1, 0}, {0, 0, 1}},
        {2, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {3, {2, 0, 5}, {0, 1, 5}, {0, 0, 1}},
        {4, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, // a quarter turn about x: y up becomes z
    };
    for (auto& c : cases) {
        std::string scene = "[{\"nodes\": [" + std::to_string(c.node) + "]}]";
        Model model = read(glb({{"scenes", scene}, {"nodes", nodes}}));
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(model.vertices[1].position[k], c.second[k], 1e-5) << "node " << c.node;
            EXPECT_NEAR(model.vertices[2].position[k], c.third[k], 1e-5) << "node " << c.node;
            EXPECT_NEAR(model.vertices[2].normal[k], c.thirdNormal[k], 1e-5) << "node " << c.node;
        }
    }
    // Without scenes the meshes are read just as they lie.
    Model everyMesh = read(glb({{"meshes", meshes(R"({"attributes": {"POSITION": 0, "NORMAL": 1}, "indices": 2},
                                                    {"attributes": {"POSITION": 0, "NORMAL": 1}})")}}));
    EXPECT_EQ(everyMesh.parts.size(), 2u);
    // All parts share one index list: the first triangle takes indices 0 to 2, so the second part
    // begins at 3.
    EXPECT_EQ(everyMesh.parts[1].firstIndex, 3u);
}

TEST_F(Gltf, FinishingScalesToOneUnitAndStandsOnTheGround) {
    struct Case {
        float x, up, z;
        // The longer side on the ground becomes 1: 10 x 4 with a height of 2 is scaled by 0.1 to 1
        // x 0.4 and 0.2. In the second case that would take a factor of 1000 and a height of
        // 10000; the expected factor is only 10, which ends at a height of 100 and a width of
        // 0.01.
        float width, depth, height;
    } cases[] = {{10, 2, 4, 1, 0.4f, 0.2f}, {0.001f, 10, 0.001f, 0.01f, 0.01f, 100}};
    for (auto& c : cases) {
        // One triangle from the lowest corner to the highest and back. It has no area, but it
        // spans the whole box, and its start at (-3, 7, 1) makes sure that finishing has to move
        // it.
        std::string box = binaryOf<float>({-3, 7, 1, -3 + c.x, 7 + c.up, 1 + c.z, -3, 7, 1});
        Model model =
            read(glb({{"bufferViews", R"([{"byteLength": 36}])"},
                      {"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"}])"},
                      {"meshes", meshes(R"({"attributes": {"POSITION": 0}})")}},
                     box));
        finishModel(model);
        EXPECT_NEAR(model.width, c.width, 1e-5);
        EXPECT_NEAR(model.depth, c.depth, 1e-5);
        EXPECT_NEAR(model.height, c.height, 1e-3);
        // Start values beyond any coordinate expected, so the first vertex replaces them all.
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (auto& vertex : model.vertices)
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], vertex.position[k]);
                high[k] = std::max(high[k], vertex.position[k]);
            }
        // The sum is 0 when both sides are equally far from the origin, so the model is centred in
        // x and y; in z its lowest point must be 0.
        EXPECT_NEAR(low[0] + high[0], 0, 1e-6);
        EXPECT_NEAR(low[1] + high[1], 0, 1e-6);
        EXPECT_NEAR(low[2], 0, 1e-6);
    }
    Model empty;
    EXPECT_THROW(finishModel(empty), Bad);
}

TEST_F(Gltf, MaterialsAndVertexColours) {
    // The colours follow the 80 bytes of standardBin: three times four bytes at 80, then three
    // times three floats at 92. The floats -1 and 2 lie outside the range of a colour on purpose.
    std::string bin = standardBin + binaryOf<uint8_t>({255, 0, 128, 64, 0, 0, 0, 0, 10, 20, 30, 40}) +
                      binaryOf<float>({0.5f, -1, 2, 1, 1, 1, 0, 0, 0});
    Model model =
        read(glb({{"bufferViews", R"([{"byteLength": 36}, {"byteOffset": 36, "byteLength": 36},
                                               {"byteOffset": 72, "byteLength": 6}, {"byteOffset": 80, "byteLength": 12},
                                               {"byteOffset": 92, "byteLength": 36}])"},
                  {"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                                {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                                {"bufferView": 3, "componentType": 5121, "normalized": true, "count": 3, "type": "VEC4"},
                                {"bufferView": 4, "componentType": 5126, "count": 3, "type": "VEC3"}])"},
                  {"materials", R"([{"pbrMetallicRoughness": {"baseColorFactor": [0.5, "x", 0.25, 0.75],
                                 "metallicFactor": 2, "roughnessFactor": 0.5, "metallicRoughnessTexture": {"index": 0}},
                                 "alphaMode": "BLEND"},
                               {"alphaMode": "MASK"}])"},
                  {"meshes", meshes(R"({"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 2}, "material": 0},
                                             {"attributes": {"POSITION": 0, "NORMAL": 1, "COLOR_0": 3}, "material": 1},
                                             {"attributes": {"POSITION": 0, "NORMAL": 1}})")}},
                 bin));
    ASSERT_EQ(model.parts.size(), 3u);
    const ModelPart& first = model.parts[0];
    EXPECT_FLOAT_EQ(first.baseColour[0], 0.5f);
    // The file has the text "x" in this place; a factor that is not a number leaves the channel at
    // 1 and does not refuse the file.
    EXPECT_FLOAT_EQ(first.baseColour[1], 1);
    EXPECT_FLOAT_EQ(first.baseColour[3], 0.75f);
    // The material names a metallicRoughnessTexture beside its factors 2 and 0.5, and the part is
    // then expected to get 0.2 and 0.3 and not the factors themselves.
    EXPECT_FLOAT_EQ(first.metal, 0.2f);
    EXPECT_FLOAT_EQ(first.rough, 0.3f);
    EXPECT_EQ(first.alphaMode, AlphaBlended);
    EXPECT_EQ(model.parts[1].alphaMode, AlphaCut);
    // A material that says nothing about metal gets glTF's default of 1, whereas a primitive
    // without any material, as in the last part, gets 0 and a roughness of 0.6.
    EXPECT_FLOAT_EQ(model.parts[1].metal, 1);
    EXPECT_FLOAT_EQ(model.parts[2].metal, 0);
    EXPECT_FLOAT_EQ(model.parts[2].rough, 0.6f);
    EXPECT_EQ(std::vector<int>(model.vertices[0].colour, model.vertices[0].colour + 4),
              (std::vector<int>{255, 0, 128, 64}));
    // Vertex 3 is the first of the second primitive. Its floats 0.5, -1 and 2 become 128, 0 and
    // 255: 0.5 * 255 = 127.5 is rounded up and the others are held to the range. Three components
    // bring no alpha, so it is 255.
    EXPECT_EQ(std::vector<int>(model.vertices[3].colour, model.vertices[3].colour + 4),
              (std::vector<int>{128, 0, 255, 255}));
}

TEST_F(Gltf, NormalisedAndIntegerComponents) {
    // Four groups at bytes 0, 4, 12 and 20, each filled up with zeros to a multiple of four; the
    // views below repeat these offsets.
    std::string bin = binaryOf<int8_t>({-128, 127, 0, 0}) + binaryOf<uint16_t>({65535, 0, 0, 0}) +
                      binaryOf<int16_t>({-32768, 0, 0, 0}) + binaryOf<uint8_t>({3, 200, 0, 0});
    struct Case {
        const char* accessor;
        // Normalised signed values divide by the largest positive one, so -128 / 127 would fall
        // just below -1 and must be held there; the same goes for -32768. Without "normalized" the
        // whole numbers are used as they are.
        float x, y;
    } cases[] = {
        {R"({"bufferView": 0, "componentType": 5120, "normalized": true, "count": 1, "type": "VEC3"})", -1, 1},
        {R"({"bufferView": 0, "componentType": 5120, "count": 1, "type": "VEC3"})", -128, 127},
        {R"({"bufferView": 1, "componentType": 5123, "normalized": true, "count": 1, "type": "VEC2"})", 1, 0},
        {R"({"bufferView": 2, "componentType": 5122, "normalized": true, "count": 1, "type": "VEC3"})", -1, 0},
        {R"({"bufferView": 3, "componentType": 5121, "count": 1, "type": "VEC3"})", 3, 200},
    };
    for (auto& c : cases) {
        // The accessor serves as the normal too, so no flat shading is needed and the lone point
        // stays in the model, although it makes no triangle.
        Model model = read(glb({{"bufferViews", R"([{"byteLength": 4}, {"byteOffset": 4, "byteLength": 8},
                                                   {"byteOffset": 12, "byteLength": 8}, {"byteOffset": 20, "byteLength": 4}])"},
                                {"accessors", std::string("[") + c.accessor + "]"},
                                {"meshes", meshes(R"({"attributes": {"POSITION": 0, "NORMAL": 0}})")}},
                               bin));
        ASSERT_EQ(model.vertices.size(), 1u) << c.accessor;
        EXPECT_FLOAT_EQ(model.vertices[0].position[0], c.x) << c.accessor;
        // The file's y points up and therefore arrives in the third component.
        EXPECT_FLOAT_EQ(model.vertices[0].position[2], c.y) << c.accessor;
    }
}

// The pixels are compared exactly later on, so the encoding must not change them. PNG keeps them
// anyway, and the WebP setting has no effect on it.
std::string encoded(const cv::Mat& picture, const char* format) {
    std::vector<uint8_t> bytes;
    cv::imencode(format, picture, bytes, {cv::IMWRITE_WEBP_QUALITY, 101}); // lossless
    return {bytes.begin(), bytes.end()};
}

TEST_F(Gltf, TexturesAreDecodedOnceToBgra) {
    struct Case {
        const char* what;
        cv::Mat picture;
        // Width first, while cv::Mat takes the rows first. The large picture is shrunk until its
        // longer side is 2048: 1000 * 2048 / 3000 = 682.7, so 683 rows.
        cv::Size size;
        // In the order blue, green, red, alpha. Grey is copied to all three colours, and missing
        // alpha becomes 255. Of 16 bits the upper eight count: 257 * 9 = 2313 gives 9.
        cv::Vec4b first;
        const char* format = ".png";
    } cases[] = {
        {"grey", cv::Mat(2, 3, CV_8UC1, cv::Scalar(7)), {3, 2}, {7, 7, 7, 255}},
        {"colour", cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3)), {3, 2}, {1, 2, 3, 255}},
        {"with alpha", cv::Mat(2, 3, CV_8UC4, cv::Scalar(1, 2, 3, 4)), {3, 2}, {1, 2, 3, 4}},
        {"16-bit", cv::Mat(2, 3, CV_16UC3, cv::Scalar(257 * 9, 0, 65535)), {3, 2}, {9, 0, 255, 255}},
        {"large", cv::Mat(1000, 3000, CV_8UC3, cv::Scalar(5, 6, 7)), {2048, 683}, {5, 6, 7, 255}},
        {"WebP", cv::Mat(2, 3, CV_8UC3, cv::Scalar(1, 2, 3)), {3, 2}, {1, 2, 3, 255}, ".webp"},
    };
    for (auto& c : cases) {
        std::string png = encoded(c.picture, c.format);
        // The texture coordinates take 24 bytes from 80 on, so the picture starts at 104 and runs
        // to the end.
        std::string bin = standardBin + binaryOf<float>({0, 0, 1, 0, 0, 1}) + png;
        // Put together here because the last view needs the length of the encoded picture, which
        // differs from case to case.
        std::string views =
            R"([{"byteLength": 36}, {"byteOffset": 36, "byteLength": 36}, {"byteOffset": 72, "byteLength": 6},
                                {"byteOffset": 80, "byteLength": 24}, {"byteOffset": 104, "byteLength": )" +
            std::to_string(png.size()) + "}]";
        // The two textures reach image 0 by different ways, one by its own source and one through
        // the WebP extension. The image is declared as PNG even when it holds WebP, so its bytes
        // have to decide how it is decoded.
        Model model =
            read(glb({{"bufferViews", views},
                      {"accessors", R"([{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3"},
                                    {"bufferView": 1, "componentType": 5126, "count": 3, "type": "VEC3"},
                                    {"bufferView": 3, "componentType": 5126, "count": 3, "type": "VEC2"}])"},
                      {"images", R"([{"bufferView": 4, "mimeType": "image/png"}])"},
                      {"textures", R"([{"source": 0}, {"extensions": {"EXT_texture_webp": {"source": 0}}}])"},
                      {"materials", R"([{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0, "texCoord": 1}}},
                                    {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1, "extensions":
                                      {"KHR_texture_transform": {"texCoord": 1, "offset": [0.5, 0.25], "scale": [2, 2]}}}}}])"},
                      {"meshes", meshes(R"({"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_1": 2}, "material": 0},
                                                 {"attributes": {"POSITION": 0, "NORMAL": 1, "TEXCOORD_1": 2}, "material": 1})")}},
                     bin));
        // Two materials and two textures, but one image, which must be stored once.
        ASSERT_EQ(model.textures.size(), 1u) << c.what;
        const cv::Mat& texture = model.textures[0];
        EXPECT_EQ(texture.type(), CV_8UC4) << c.what;
        EXPECT_EQ(texture.size(), c.size) << c.what;
        EXPECT_EQ(texture.at<cv::Vec4b>(0, 0), c.first) << c.what;
        EXPECT_EQ(model.parts[0].texture, 0);
        EXPECT_EQ(model.parts[1].texture, 0);
        // The file has only TEXCOORD_1, so this value shows that the set named by the material was
        // read.
        EXPECT_FLOAT_EQ(model.vertices[1].texCoord[0], 1);
        EXPECT_FLOAT_EQ(model.vertices[3].texCoord[0], 0.5f); // offset 0.5 + 2 * 0
        // Vertex 4 has (1, 0) in the file, and 0.5 + 2 * 1 = 2.5; vertex 5 has (0, 1), and 0.25 +
        // 2 * 1 = 2.25.
        EXPECT_FLOAT_EQ(model.vertices[4].texCoord[0], 2.5f);
        EXPECT_FLOAT_EQ(model.vertices[5].texCoord[1], 2.25f);
    }
}

TEST(DecodeTexture, ReadsEveryKindOfPictureAndRefusesHugeOnes) {
    struct Case {
        const char* format;
        // Passed as both the JPEG and the WebP setting, of which each encoder uses its own. For
        // WebP, 101 means lossless and 80 lossy, two different kinds of data inside the file.
        int quality;
    } cases[] = {{".png", 0}, {".jpg", 90}, {".webp", 101}, {".webp", 80}};
    for (auto& c : cases) {
        for (cv::Size size : {cv::Size(3, 2), cv::Size(300, 17)}) {
            std::vector<uint8_t> bytes;
            cv::Mat picture(size, CV_8UC3, cv::Scalar(40, 80, 120));
            cv::imencode(c.format, picture, bytes,
                         {cv::IMWRITE_JPEG_QUALITY, c.quality, cv::IMWRITE_WEBP_QUALITY, c.quality});
            cv::Mat texture = decodeTexture(bytes.data(), bytes.size());
            // Only the size is compared, as the lossy formats may change the colours a little.
            EXPECT_EQ(texture.size(), size) << c.format << " " << c.quality;
        }
    }
    // A JPEG whose frame header claims 10000 x 10000 pixels.
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", cv::Mat(16, 16, CV_8UC3, cv::Scalar(1, 2, 3)), jpeg);
    // Looks for the marker FF C0 that opens the frame header. The bound leaves room for the bytes
    // up to i + 8 that are changed below.
    for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            // After the marker come two bytes of length and one of precision, then height and
            // width with the high byte first. 0x27 and 0x10 together are 0x2710, or 10000.
            jpeg[i + 5] = jpeg[i + 7] = 0x27;
            jpeg[i + 6] = jpeg[i + 8] = 0x10;
            break;
        }
    }
    // A hundred million pixels are refused with an empty picture, not with an exception.
    EXPECT_TRUE(decodeTexture(jpeg.data(), jpeg.size()).empty());
}

TEST_F(Gltf, PicturesThatDoNotDecodeLeaveTheBaseColour) {
    // Every picture is declared as PNG, whatever its bytes are, so the declared type cannot be
    // what turns them away.
    auto uri = [](const std::string& bytes) {
        return "{\"uri\": \"data:image/png;base64," + test::base64Of(bytes) + "\"}";
    };
    // A sound picture that OpenCV could read, but in a format that is expected to be left out like
    // the damaged ones.
    std::vector<uint8_t> bmp;
    cv::imencode(".bmp", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), bmp);
    // A damaged DICOM file: OpenCV's decoder for it aborts the process.
    std::string dicom = std::string(128, 'x') + std::string("DICM\0\n", 6);
    // A PNG signature takes 8 bytes and its header chunk 25, so 30 bytes end inside the checksum
    // of that chunk.
    std::string damagedPng = encoded(cv::Mat(2, 2, CV_8UC3), ".png").substr(0, 30);
    // Six ways to end up without a picture: text that is no image, an image with neither uri nor
    // view, a texture without a source, the BMP, the DICOM file and the cut PNG. Each has its own
    // material and primitive, so one that got through would show in its own part.
    Model model = read(glb({{"images", "[" + uri("not a picture") + ", {}, " + uri({bmp.begin(), bmp.end()}) + ", " +
                                           uri(dicom) + ", " + uri(damagedPng) + "]"},
                            {"textures", R"([{"source": 0}, {"source": 1}, {}, {"source": 2}, {"source": 3},
                                             {"source": 4}])"},
                            {"materials", R"([{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                                              {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}},
                                              {"pbrMetallicRoughness": {"baseColorTexture": {"index": 2}}},
                                              {"pbrMetallicRoughness": {"baseColorTexture": {"index": 3}}},
                                              {"pbrMetallicRoughness": {"baseColorTexture": {"index": 4}}},
                                              {"pbrMetallicRoughness": {"baseColorTexture": {"index": 5}}}])"},
                            {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "material": 0},
                                             {"attributes": {"POSITION": 0}, "material": 1},
                                             {"attributes": {"POSITION": 0}, "material": 2},
                                             {"attributes": {"POSITION": 0}, "material": 3},
                                             {"attributes": {"POSITION": 0}, "material": 4},
                                             {"attributes": {"POSITION": 0}, "material": 5})")}}));
    // A bad picture must not cost the shape: all six parts are there, each with -1 for no texture.
    EXPECT_EQ(model.parts.size(), 6u);
    EXPECT_TRUE(model.textures.empty());
    for (auto& part : model.parts)
        EXPECT_EQ(part.texture, -1);
}

TEST_F(Gltf, ImagesOfOneFileShareOneTexture) {
    folder.write("tex.png", encoded(cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), ".png"));
    // Two image entries whose uris are spelled differently but lead to the same file, so sharing
    // has to go by the file and not by the text.
    Model model = read(glb({{"images", R"([{"uri": "tex.png"}, {"uri": "./tex.png"}])"},
                            {"textures", R"([{"source": 0}, {"source": 1}])"},
                            {"materials", R"([{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}},
                                              {"pbrMetallicRoughness": {"baseColorTexture": {"index": 1}}}])"},
                            {"meshes", meshes(R"({"attributes": {"POSITION": 0}, "material": 0},
                                             {"attributes": {"POSITION": 0}, "material": 1})")}}));
    EXPECT_EQ(model.textures.size(), 1u);
    ASSERT_EQ(model.parts.size(), 2u);
    EXPECT_EQ(model.parts[0].texture, 0);
    EXPECT_EQ(model.parts[1].texture, 0);
}

TEST_F(Gltf, FilesBesideTheModelStayInItsFolder) {
    folder.write("mesh.bin", standardBin);
    folder.write("sub/mesh two.bin", standardBin);
    folder.write("big.bin", "");
    // One byte over the limit. Resizing gives the file its length without the test having to write
    // that much data.
    std::filesystem::resize_file(folder.path / "big.bin", modelMaxFileBytes + 1);
    test::TempFolder outside;
    // This name exists only outside the model's folder, so a case that loads it would show that
    // the reader had left the folder.
    outside.write("secret.bin", standardBin);
    // The link itself lies in the model's folder, so its name alone looks allowed; only following
    // it shows that the file is elsewhere.
    std::filesystem::create_symlink(outside.path / "secret.bin", folder.path / "link.bin");
    std::filesystem::create_directory(folder.path / "folder.bin");
    std::string base64 = test::base64Of(standardBin);
    // Breaks the base64 text into lines. The doubled backslashes write the JSON escapes for the
    // line ends, which the JSON reader turns into real ones and the base64 decoder then has to
    // skip.
    for (size_t at = 60; at < base64.size(); at += 61)
        base64.insert(at, "\\r\\n");

    struct Case {
        // Paths that lead elsewhere are looked up by their last component beside the model. An
        // absolute path to mesh.bin thus finds the copy in the folder, while one to secret.bin
        // finds nothing, although that file exists. The backslashes are halved once by C++ and
        // once by JSON, leaving a single one as a separator.
        std::string uri, message;
    } cases[] = {
        {"mesh.bin", ""},
        {"../mesh.bin", ""}, // by its last component, in the model's folder
        {"sub/mesh%20two.bin", ""},
        {"sub\\\\mesh two.bin", ""},
        {(outside.path / "mesh.bin").string(), ""},
        {"C:/elsewhere/mesh.bin", ""},
        {"data:application/gltf-buffer;base64," + base64, ""},
        {(outside.path / "secret.bin").string(), "A file this 3D model needs could not be found."},
        {"../" + outside.path.filename().string() + "/secret.bin", "A file this 3D model needs could not be found."},
        {"..", "A file this 3D model needs could not be found."},
        {"missing.bin", "A file this 3D model needs could not be found."},
        {"link.bin", "A file this 3D model needs lies outside the model's folder, which is not allowed."},
        {"folder.bin", "A file this 3D model needs could not be read."},
        {"big.bin", "This 3D file is too large."},
    };
    for (auto& c : cases)
        EXPECT_EQ(message(gltfText({{"buffers", R"([{"uri": ")" + c.uri + R"("}])"}}), "model.gltf"), c.message)
            << c.uri;
}

TEST(ReadWholeFile, ReportsMissingUnreadableAndLargeFiles) {
    test::TempFolder folder;
    auto file = folder.write("model.glb", "abc");
    EXPECT_EQ(readWholeFile(file), bytesOf("abc"));
    // Exactly the limit must still be read; one byte more, set below for the last case, must not.
    std::filesystem::resize_file(file, modelMaxFileBytes);
    EXPECT_EQ(readWholeFile(file).size(), modelMaxFileBytes);
    std::filesystem::resize_file(file, modelMaxFileBytes + 1);
    struct Case {
        // The second path goes on below a plain file, which must be reported as missing and not as
        // unreadable. The third is a folder, which exists but cannot be read as a file.
        std::filesystem::path path;
        std::string message;
    } cases[] = {
        {folder.path / "none.glb", "A file this 3D model needs could not be found."},
        {folder.path / "model.glb" / "below", "A file this 3D model needs could not be found."},
        {folder.path, "A file this 3D model needs could not be read."},
        {file, "This 3D file is too large."},
    };
    for (auto& c : cases) {
        try {
            readWholeFile(c.path);
            // Reached only when the call did not throw.
            ADD_FAILURE() << c.path;
        } catch (const Bad& bad) {
            EXPECT_EQ(bad.what(), c.message) << c.path;
        }
    }
}

} // namespace
} // namespace vdt
