// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A textured truck written as a glTF 2.0 file, for the tests and the
// benchmarks of the 3D renderer: eleven nodes with a mesh each (chassis,
// cab, cargo box, bumper, six wheels, a light bar), about 3 000 triangles and
// one 2048 x 2048 JPEG texture laid out as an atlas, as exported vehicles
// are. Like them it has faces whose texture coordinates run along one
// direction only (the wheels' treads, the chassis' rails) and faces that take
// a single spot of the atlas (the bumper).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vdt::test {

namespace truck {

struct Mesh {
    std::vector<float> positions, normals, uvs;
    std::vector<uint32_t> indices;

    void vertex(cv::Vec3f p, cv::Vec3f n, cv::Vec2f uv) {
        positions.insert(positions.end(), {p[0], p[1], p[2]});
        normals.insert(normals.end(), {n[0], n[1], n[2]});
        uvs.insert(uvs.end(), {uv[0], uv[1]});
    }
    uint32_t count() const { return uint32_t(positions.size() / 3); }
};

// A rectangle of the atlas: u0, v0, u1, v1.
using AtlasArea = cv::Vec4f;

// A face from `corner` along `across` and `up`, in columns x rows quads, its
// texture coordinates spread over `area` (a point when the area has none).
inline void addFace(Mesh& mesh, cv::Vec3f corner, cv::Vec3f across, cv::Vec3f up, int columns, int rows,
                    AtlasArea area) {
    cv::Vec3f normal = cv::normalize(across.cross(up));
    uint32_t first = mesh.count();
    for (int r = 0; r <= rows; ++r)
        for (int c = 0; c <= columns; ++c) {
            float s = float(c) / float(columns), t = float(r) / float(rows);
            mesh.vertex(corner + across * s + up * t, normal,
                        {area[0] + (area[2] - area[0]) * s, area[3] + (area[1] - area[3]) * t});
        }
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            uint32_t i = first + uint32_t(r * (columns + 1) + c), j = i + uint32_t(columns + 1);
            mesh.indices.insert(mesh.indices.end(), {i, i + 1, j + 1, i, j + 1, j});
        }
}

// A box about its centre (glTF's y up), each face in quads of about `step`.
inline Mesh box(cv::Vec3f size, float step, const AtlasArea (&areas)[6]) {
    Mesh mesh;
    cv::Vec3f h = size * 0.5f;
    auto cells = [&](float length) { return std::max(1, int(std::lround(length / step))); };
    float x = size[0], y = size[1], z = size[2];
    addFace(mesh, {-h[0], -h[1], h[2]}, {x, 0, 0}, {0, y, 0}, cells(x), cells(y), areas[0]);  // +z
    addFace(mesh, {h[0], -h[1], -h[2]}, {-x, 0, 0}, {0, y, 0}, cells(x), cells(y), areas[1]); // -z
    addFace(mesh, {h[0], -h[1], h[2]}, {0, 0, -z}, {0, y, 0}, cells(z), cells(y), areas[2]);  // +x
    addFace(mesh, {-h[0], -h[1], -h[2]}, {0, 0, z}, {0, y, 0}, cells(z), cells(y), areas[3]); // -x
    addFace(mesh, {-h[0], h[1], h[2]}, {x, 0, 0}, {0, 0, -z}, cells(x), cells(z), areas[4]);  // +y
    addFace(mesh, {-h[0], -h[1], -h[2]}, {x, 0, 0}, {0, 0, z}, cells(x), cells(z), areas[5]); // -y
    return mesh;
}

// A wheel about the z axis: its tread along u only, its two sides a disc
// of the atlas.
inline Mesh wheel(float radius, float width, int segments, AtlasArea tread, AtlasArea disc) {
    Mesh mesh;
    for (int s = 0; s <= segments; ++s) {
        float a = float(2 * CV_PI * s / segments), c = std::cos(a), n = std::sin(a);
        float u = tread[0] + (tread[2] - tread[0]) * float(s) / float(segments);
        mesh.vertex({radius * c, radius * n, -width / 2}, {c, n, 0}, {u, tread[1]});
        mesh.vertex({radius * c, radius * n, width / 2}, {c, n, 0}, {u, tread[1]});
    }
    for (uint32_t s = 0; s < uint32_t(segments); ++s) {
        uint32_t i = 2 * s;
        mesh.indices.insert(mesh.indices.end(), {i, i + 2, i + 3, i, i + 3, i + 1});
    }
    for (float side : {-1.0f, 1.0f}) {
        uint32_t centre = mesh.count();
        cv::Vec2f middle((disc[0] + disc[2]) / 2, (disc[1] + disc[3]) / 2);
        cv::Vec2f half((disc[2] - disc[0]) / 2, (disc[3] - disc[1]) / 2);
        mesh.vertex({0, 0, side * width / 2}, {0, 0, side}, middle);
        for (int s = 0; s <= segments; ++s) {
            float a = float(2 * CV_PI * s / segments), c = std::cos(a), n = std::sin(a);
            mesh.vertex({radius * c, radius * n, side * width / 2}, {0, 0, side},
                        {middle[0] + half[0] * c, middle[1] + half[1] * n});
        }
        for (uint32_t s = 0; s < uint32_t(segments); ++s) {
            uint32_t a = centre + 1 + s, b = a + 1;
            if (side > 0)
                mesh.indices.insert(mesh.indices.end(), {centre, a, b});
            else
                mesh.indices.insert(mesh.indices.end(), {centre, b, a});
        }
    }
    return mesh;
}

// The atlas: fine noise under painted panels and lettering, so that every
// level of it has detail to sample.
inline cv::Mat atlas(int side) {
    cv::Mat picture(side, side, CV_8UC3);
    cv::RNG rng(7);
    rng.fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    cv::Mat paint(side, side, CV_8UC3, cv::Scalar(40, 90, 200));
    cv::rectangle(paint, cv::Rect(0, side / 2, side / 2, side / 2), cv::Scalar(30, 30, 30), cv::FILLED);
    cv::rectangle(paint, cv::Rect(side / 2, side / 2, side / 2, side / 2), cv::Scalar(200, 200, 210), cv::FILLED);
    for (int line = 0; line < 6; ++line)
        cv::putText(paint, "VERDANTA FREIGHT", {side / 40, side / 12 + line * side / 14}, cv::FONT_HERSHEY_DUPLEX,
                    side / 700.0, cv::Scalar(255, 255, 255), std::max(1, side / 400));
    cv::addWeighted(paint, 0.8, picture, 0.2, 0, picture);
    return picture;
}

inline void appendBytes(std::string& into, const void* data, size_t size) {
    into.append(static_cast<const char*>(data), size);
    into.resize((into.size() + 3) / 4 * 4, '\0');
}

} // namespace truck

// Writes truck.gltf, truck.bin and truck.jpg into `folder`; answers the
// .gltf's path. `textureSide` is the atlas' side in pixels.
inline std::filesystem::path writeTexturedTruck(const std::filesystem::path& folder, int textureSide = 2048) {
    using namespace truck;
    const AtlasArea logo{0, 0, 0.5f, 0.5f}, panel{0.5f, 0, 1, 0.5f}, dark{0, 0.5f, 0.5f, 1}, light{0.5f, 0.5f, 1, 1};
    const AtlasArea strip{0.02f, 0.75f, 0.48f, 0.75f}, spot{0.75f, 0.75f, 0.75f, 0.75f};
    struct Node {
        const char* name;
        Mesh mesh;
        cv::Vec3f at;
    };
    std::vector<Node> nodes;
    nodes.push_back(
        {"cargo", box({4.6f, 2.6f, 2.5f}, 0.3f, {logo, logo, panel, panel, light, dark}), {-1.0f, 2.4f, 0}});
    nodes.push_back(
        {"cab", box({2.0f, 2.0f, 2.4f}, 0.25f, {panel, panel, light, panel, light, dark}), {2.5f, 2.1f, 0}});
    nodes.push_back(
        {"chassis", box({7.0f, 0.3f, 2.2f}, 0.5f, {strip, strip, strip, strip, strip, strip}), {0, 0.95f, 0}});
    nodes.push_back({"bumper", box({0.3f, 0.4f, 2.4f}, 0.4f, {spot, spot, spot, spot, spot, spot}), {3.6f, 0.8f, 0}});
    nodes.push_back(
        {"lights", box({0.3f, 0.2f, 2.0f}, 0.1f, {light, light, light, light, light, light}), {2.4f, 3.2f, 0}});
    for (float x : {2.6f, -1.4f, -2.5f})
        for (float z : {-1.0f, 1.0f})
            nodes.push_back({"wheel", wheel(0.5f, 0.35f, 36, strip, dark), {x, 0.5f, z}});

    std::string bin, accessors, views, meshes, nodeList, children;
    size_t accessorCount = 0;
    auto add = [&](const void* data, size_t bytes, size_t count, const char* type, int componentType, bool indices,
                   const std::string& bounds) {
        if (!views.empty())
            views += ",", accessors += ",";
        views += "{\"buffer\":0,\"byteOffset\":" + std::to_string(bin.size()) +
                 ",\"byteLength\":" + std::to_string(bytes) + (indices ? ",\"target\":34963}" : ",\"target\":34962}");
        accessors += "{\"bufferView\":" + std::to_string(accessorCount) +
                     ",\"componentType\":" + std::to_string(componentType) + ",\"count\":" + std::to_string(count) +
                     ",\"type\":\"" + type + "\"" + bounds + "}";
        appendBytes(bin, data, bytes);
        return accessorCount++;
    };
    for (size_t n = 0; n < nodes.size(); ++n) {
        const Mesh& m = nodes[n].mesh;
        float low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
        for (size_t i = 0; i < m.positions.size(); ++i)
            low[i % 3] = std::min(low[i % 3], m.positions[i]), high[i % 3] = std::max(high[i % 3], m.positions[i]);
        auto triple = [](const float* v) {
            std::string text = "[";
            for (int k = 0; k < 3; ++k)
                text.append(std::to_string(v[k])).append(k < 2 ? "," : "]");
            return text;
        };
        size_t p = add(m.positions.data(), m.positions.size() * 4, m.count(), "VEC3", 5126, false,
                       ",\"min\":" + triple(low) + ",\"max\":" + triple(high));
        size_t normal = add(m.normals.data(), m.normals.size() * 4, m.count(), "VEC3", 5126, false, "");
        size_t uv = add(m.uvs.data(), m.uvs.size() * 4, m.count(), "VEC2", 5126, false, "");
        size_t index = add(m.indices.data(), m.indices.size() * 4, m.indices.size(), "SCALAR", 5125, true, "");
        if (n)
            meshes += ",", nodeList += ",", children += ",";
        meshes += "{\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(p) +
                  ",\"NORMAL\":" + std::to_string(normal) + ",\"TEXCOORD_0\":" + std::to_string(uv) +
                  "},\"indices\":" + std::to_string(index) + ",\"material\":0}]}";
        const cv::Vec3f& at = nodes[n].at;
        nodeList += "{\"name\":\"" + std::string(nodes[n].name) + "\",\"mesh\":" + std::to_string(n) +
                    ",\"translation\":[" + std::to_string(at[0]) + "," + std::to_string(at[1]) + "," +
                    std::to_string(at[2]) + "]}";
        children += std::to_string(n + 1);
    }
    std::string json = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"name\":"
                       "\"truck\",\"children\":[" +
                       children + "]}," + nodeList + "],\"meshes\":[" + meshes + "],\"accessors\":[" + accessors +
                       "],\"bufferViews\":[" + views +
                       "],\"buffers\":[{\"uri\":\"truck.bin\",\"byteLength\":" + std::to_string(bin.size()) +
                       "}],\"materials\":[{\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":0},"
                       "\"metallicFactor\":0.1,\"roughnessFactor\":0.7}}],\"textures\":[{\"sampler\":0,\"source\":0}],"
                       "\"samplers\":[{\"magFilter\":9729,\"minFilter\":9987}],\"images\":[{\"uri\":\"truck.jpg\"}]}";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "truck.bin", std::ios::binary) << bin;
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", atlas(textureSide), jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
    std::ofstream(folder / "truck.jpg", std::ios::binary)
        .write(reinterpret_cast<const char*>(jpeg.data()), jpeg.size());
    std::filesystem::path gltf = folder / "truck.gltf";
    std::ofstream(gltf, std::ios::binary) << json;
    return gltf;
}

} // namespace vdt::test
