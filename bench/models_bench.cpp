// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Reading large generated models: a GLB and an OBJ grid of about a million
// vertices and two million triangles, loaded and finished as the program does.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "models/model.h"
#include "tests/test_files.h"

namespace {

// 1000 gives 1,000,000 vertices and 999 × 999 cells, so 1,996,002 triangles. Both writers and
// their index arithmetic take the row length from here.
constexpr int side = 1000; // vertices along each edge of the grid

// Writes both models when constructed and keeps their paths and sizes for the benchmarks. Members
// are initialised in the order they are declared, so temp must stay ahead of folder, and folder
// ahead of the two paths.
struct Files {
    vdt::test::TempFolder temp{"models-bench"};
    std::filesystem::path folder = temp.path, glb = folder / "grid.glb", obj = folder / "grid.obj";
    size_t glbBytes = 0, objBytes = 0;

    Files() {
        writeGlb();
        writeObj();
    }

    // Gives heights from 0 to 0.16. For x = 1 and y = 2, 33 % 17 is 16, so 0.16. Both writers call
    // it, so the two files hold the same surface.
    static float heightAt(int x, int y) { return float((x * 7 + y * 13) % 17) * 0.01f; }

    void writeGlb() {
        std::string bin;
        auto put = [&](const void* data, size_t size) { bin.append(static_cast<const char*>(data), size); };
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                float p[3] = {float(x), heightAt(x, y), float(y)};
                put(p, sizeof p);
            }
        // The size reached so far is where the next section starts. With 12 bytes a position, the
        // normals start at 12,000,000, the texture coordinates at 24,000,000 and the indices at
        // 32,000,000. Everything put is made of 4-byte values, so each section starts aligned and
        // the binary chunk needs no padding.
        size_t normals = bin.size();
        for (int i = 0; i < side * side; ++i) {
            float n[3] = {0, 1, 0};
            put(n, sizeof n);
        }
        size_t uvs = bin.size();
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                float uv[2] = {float(x) / side, float(y) / side};
                put(uv, sizeof uv);
            }
        size_t indices = bin.size();
        for (uint32_t y = 0; y + 1 < side; ++y)
            for (uint32_t x = 0; x + 1 < side; ++x) {
                // The cell at 0, 0 has a = 0, b = 1, c = 1000 and d = 1001, giving triangles 0,
                // 1000, 1 and 1, 1000, 1001. This winding faces up, in line with the normals
                // written above.
                uint32_t a = y * side + x, b = a + 1, c = a + side, d = c + 1;
                uint32_t corners[6] = {a, c, b, b, c, d};
                put(corners, sizeof corners);
            }
        size_t end = bin.size();
        // Six corners a cell make 5,988,006 indices. The count must match what the loop above put
        // into the buffer.
        size_t count = size_t(side) * side, cornerCount = size_t(side - 1) * (side - 1) * 6;
        // The four views lie back to back, each as long as the gap between two section starts.
        // Accessor n reads view n, so views, accessors and the attribute numbers at the end must
        // keep one order.
        std::string json = "{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":" + std::to_string(end) +
                           "}],\"bufferViews\":[" + view(0, normals) + "," + view(normals, uvs - normals) + "," +
                           view(uvs, indices - uvs) + "," + view(indices, end - indices) + "],\"accessors\":[" +
                           accessor(0, 5126, count, "VEC3") + "," + accessor(1, 5126, count, "VEC3") + "," +
                           accessor(2, 5126, count, "VEC2") + "," + accessor(3, 5125, cornerCount, "SCALAR") +
                           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,"
                           "\"TEXCOORD_0\":2},\"indices\":3}]}]}";
        // A GLB chunk must be a multiple of four bytes long, and JSON is padded with spaces. This
        // has to come before the lengths below are written.
        while (json.size() % 4)
            json += ' ';
        std::string file = "glTF";
        auto u32 = [&](uint32_t value) { file.append(reinterpret_cast<const char*>(&value), 4); };
        u32(2);
        // The whole file's length: 12 bytes of header, then 8 bytes in front of each of the two
        // chunks.
        u32(uint32_t(12 + 8 + json.size() + 8 + bin.size()));
        u32(uint32_t(json.size()));
        u32(0x4E4F534A);
        file += json;
        u32(uint32_t(bin.size()));
        u32(0x004E4942);
        file += bin;
        std::ofstream(glb, std::ios::binary) << file;
        glbBytes = file.size();
    }

    static std::string view(size_t offset, size_t length) {
        return "{\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) + "}";
    }
    static std::string accessor(int view, int type, size_t count, const char* kind) {
        return "{\"bufferView\":" + std::to_string(view) + ",\"componentType\":" + std::to_string(type) +
               ",\"count\":" + std::to_string(count) + ",\"type\":\"" + kind + "\"}";
    }

    void writeObj() {
        std::string text = "o grid\n";
        // The longest line is a face with four corners like 1000000/1000000/1, 74 characters with
        // its newline, so 96 bytes hold it. A larger side needs this checked again.
        char line[96];
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                std::snprintf(line, sizeof line, "v %d %.2f %d\nvt %.4f %.4f\n", x, heightAt(x, y), y, double(x) / side,
                              double(y) / side);
                text += line;
            }
        text += "vn 0 1 0\nusemtl ground\n";
        for (int y = 0; y + 1 < side; ++y)
            for (int x = 0; x + 1 < side; ++x) {
                // OBJ counts from 1, hence the + 1. The first cell has a = 1, b = 2, c = 1001 and
                // d = 1002, and goes out as one four-cornered face in the order a, c, d, b around
                // its edge. Position and texture coordinate share a number because they were
                // written in pairs.
                int a = y * side + x + 1, b = a + 1, c = a + side, d = c + 1;
                std::snprintf(line, sizeof line, "f %d/%d/1 %d/%d/1 %d/%d/1 %d/%d/1\n", a, a, c, c, d, d, b, b);
                text += line;
            }
        std::ofstream(obj, std::ios::binary) << text;
        objBytes = text.size();
    }
};

Files& files() {
    // Built on the first call and shared by both benchmarks. That call is made for the arguments
    // of readModel, so generating the files stays outside the timed loop.
    static Files made;
    return made;
}

void readModel(benchmark::State& state, const std::filesystem::path& path, size_t bytes) {
    size_t vertices = 0, triangles = 0;
    for (auto _ : state) {
        vdt::Model model = vdt::readModelFile(path);
        vertices = model.vertices.size();
        triangles = model.indices.size() / 3;
        benchmark::DoNotOptimize(model.vertices.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations() * bytes));
    state.counters["vertices"] = double(vertices);
    state.counters["triangles"] = double(triangles);
    // The count is that of one read; this kind of counter multiplies it by the iterations before
    // dividing by the time.
    state.counters["vertices/s"] = benchmark::Counter(double(vertices), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_ReadGlb(benchmark::State& state) {
    readModel(state, files().glb, files().glbBytes);
}
void BM_ReadObj(benchmark::State& state) {
    readModel(state, files().obj, files().objBytes);
}

BENCHMARK(BM_ReadGlb)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ReadObj)->Unit(benchmark::kMillisecond)->MinTime(2);

} // namespace
