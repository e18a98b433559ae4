// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Wavefront OBJ with its MTL material libraries.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "models/model.h"

namespace vdt {

namespace fs = std::filesystem;

namespace {

// Limits a value to 0..1. NaN fails the first comparison and becomes 0, so a power taken of the
// result stays finite.
double unit(double c) {
    return c > 0 ? (c < 1 ? c : 1) : 0;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Calls `take` with every logical line: carriage returns dropped, lines ending
// in a backslash joined with the next.
template <typename Take> void forEachLine(const std::vector<uint8_t>& bytes, Take take) {
    const char* at = reinterpret_cast<const char*>(bytes.data());
    const char* end = at + bytes.size();
    std::string joined;
    while (at < end) {
        const char* stop = static_cast<const char*>(std::memchr(at, '\n', size_t(end - at)));
        if (!stop)
            stop = end;
        std::string_view line(at, size_t(stop - at));
        // Steps over the newline only when one was found; after a last line without one, `at` must
        // stop exactly at `end`.
        at = stop + (stop < end);
        // The carriage return has to go before the backslash test, or a continued line in a file
        // with CRLF endings would not be recognised.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!line.empty() && line.back() == '\\') {
            joined.append(line.substr(0, line.size() - 1));
            continue;
        }
        // A line that continues nothing is passed as a view of the file's own bytes; only joined
        // lines are copied. `take` must not keep the view, since `joined` is reused.
        if (joined.empty()) {
            take(line);
        } else {
            joined.append(line);
            take(std::string_view(joined));
            joined.clear();
        }
    }
    // A last line ending in a backslash has no successor to complete it and is passed on without
    // the backslash.
    if (!joined.empty())
        take(std::string_view(joined));
}

// A line's words, and the text after its first word.
struct Words {
    // Views of the line given to split(), so they must not outlive it; text kept longer is copied
    // into a string first.
    std::vector<std::string_view> words;
    std::string_view rest;

    void split(std::string_view line) {
        words.clear();
        rest = {};
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && isBlank(line[i]))
                ++i;
            size_t start = i;
            while (i < line.size() && !isBlank(line[i]))
                ++i;
            if (i > start) {
                words.push_back(line.substr(start, i - start));
                // Kept whole so that a name with spaces survives: "usemtl Dark Oak" gives the rest
                // "Dark Oak".
                if (words.size() == 1)
                    rest = trim(line.substr(i));
            }
        }
    }

    // The number in word `i`, when it is one, finite and whole.
    std::optional<double> number(size_t i) const {
        if (i >= words.size())
            return std::nullopt;
        std::string_view word = words[i];
        // std::from_chars takes a minus sign but no plus sign.
        if (!word.empty() && word[0] == '+')
            word.remove_prefix(1);
        double value;
        auto [stop, failure] = std::from_chars(word.data(), word.data() + word.size(), value);
        // Trailing characters make the word no number, as in "1.5x", and the finite test drops
        // "inf" and "nan", which from_chars accepts.
        if (failure != std::errc() || stop != word.data() + word.size() || !std::isfinite(value))
            return std::nullopt;
        return value;
    }

    double numberOr(size_t i, double fallback) const { return number(i).value_or(fallback); }
};

// One corner of a face as zero-based item numbers: n stands for the floats from n * 3 in the
// positions and normals, and from n * 2 in the texture coordinates. Corners of one material that
// agree in all three share a vertex in build().
struct Corner {
    int32_t position, texCoord, normal; // -1: absent

    bool operator==(const Corner&) const = default;
};

// Each field has its own multiplier, so that the same number in different fields hashes
// differently. The last shift folds the high bits into the low ones.
struct CornerHash {
    size_t operator()(const Corner& c) const {
        uint64_t key = uint64_t(uint32_t(c.position)) * 0x9E3779B97F4A7C15ull;
        key ^= (uint64_t(uint32_t(c.texCoord)) + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        key ^= uint64_t(uint32_t(c.normal)) * 0x165667B19E3779F9ull;
        return size_t(key ^ (key >> 29));
    }
};

// "k", "-k" or nothing: the item index, -1 when absent; damage when outside.
int32_t resolveIndex(std::string_view part, size_t count) {
    if (!part.empty() && part[0] == '+')
        part.remove_prefix(1);
    int64_t k = 0;
    auto [stop, failure] = std::from_chars(part.data(), part.data() + part.size(), k);
    (void)stop;
    if (failure == std::errc::result_out_of_range)
        damaged();
    // Empty text, as in the middle of "3//7", fails to parse and means absent, as does 0.
    // readFace() treats an absent position as damage.
    if (failure != std::errc() || k == 0)
        return -1;
    // Positive numbers count from 1, negative ones back from the newest item: with 8 items read, 1
    // gives 0 and -1 gives 7. The count covers only items read so far, so a face cannot point
    // further down the file.
    int64_t item = k > 0 ? k - 1 : int64_t(count) + k;
    if (item < 0 || item >= int64_t(count))
        damaged();
    return int32_t(item);
}

// Works in two passes: readLine() collects items, materials and triangulated corners by material
// name, then build() turns them into vertices, indices and parts. One reader serves one file,
// because read() moves the model out.
class ObjReader {
public:
    ObjReader(const fs::path& path, const std::atomic<bool>* stop) : path(path), stop(stop) {}

    Model read(const std::vector<uint8_t>& bytes) {
        size_t lines = 0;
        forEachLine(bytes, [&](std::string_view line) {
            if (++lines % stopEvery == 0)
                stopIfAsked(stop);
            readLine(line);
        });
        stopIfAsked(stop);
        // Only after the last line, because a material's faces may be scattered through the file
        // and its library may be named after them.
        build();
        return std::move(model);
    }

private:
    void readLine(std::string_view line) {
        words.split(line);
        if (words.words.empty())
            return;
        std::string_view first = words.words[0];
        if (first == "v") {
            auto x = words.number(1), y = words.number(2), z = words.number(3);
            if (!x || !y || !z)
                damaged();
            if (positions.size() / 3 >= modelMaxVertices)
                tooMuchDetail();
            positions.insert(positions.end(), {float(*x), float(*y), float(*z)});
            auto r = words.number(4), g = words.number(5), b = words.number(6);
            bool coloured = r && g && b;
            // Grows in step with `positions`, so one index serves both. Without all three numbers
            // red is NaN, which vertexOf() reads as no colour; a lone fourth number therefore does
            // not count as one.
            colours.insert(colours.end(),
                           {coloured ? float(*r) : NAN, coloured ? float(*g) : 0, coloured ? float(*b) : 0});
        } else if (first == "vn") {
            // No file can use more of these than it has corners.
            if (normals.size() / 3 >= modelMaxCorners)
                tooMuchDetail();
            // Unreadable numbers get defaults instead of the line being dropped, because a missing
            // entry would shift the index of every later normal.
            normals.insert(normals.end(),
                           {float(words.numberOr(1, 0)), float(words.numberOr(2, 0)), float(words.numberOr(3, 1))});
        } else if (first == "vt") {
            if (texCoords.size() / 2 >= modelMaxCorners)
                tooMuchDetail();
            texCoords.insert(texCoords.end(), {float(words.numberOr(1, 0)), float(words.numberOr(2, 0))});
        } else if (first == "f") {
            readFace();
        } else if (first == "usemtl") {
            // Faces before the first usemtl are collected under the empty name.
            current = std::string(words.rest);
        } else if (first == "mtllib") {
            readMtl(std::string(words.rest));
        }
    }

    void readFace() {
        face.clear();
        for (size_t i = 1; i < words.words.size(); ++i) {
            std::string_view word = words.words[i];
            std::string_view parts[3];
            for (int k = 0; k < 3; ++k) {
                // Splits at up to two slashes: "3//7" gives "3", "" and "7", while "3" leaves the
                // other two parts empty and so absent.
                size_t slash = word.find('/');
                parts[k] = word.substr(0, slash);
                if (slash == std::string_view::npos)
                    break;
                word.remove_prefix(slash + 1);
            }
            Corner corner{resolveIndex(parts[0], positions.size() / 3), resolveIndex(parts[1], texCoords.size() / 2),
                          resolveIndex(parts[2], normals.size() / 3)};
            if (corner.position < 0)
                damaged();
            face.push_back(corner);
        }
        if (face.size() < 3)
            return;
        // A face of n corners makes n - 2 triangles, so a square adds 6. The limit is tested
        // before the list grows.
        cornerTotal += (face.size() - 2) * 3;
        if (cornerTotal > modelMaxCorners)
            tooMuchDetail();
        // The entry appears only once a face has triangles, so a material that is named but not
        // used makes no part.
        auto& list = corners[current];
        // A fan around the first corner: 0 1 2 3 becomes 0 1 2 and 0 2 3.
        for (size_t i = 2; i < face.size(); ++i)
            list.insert(list.end(), {face[0], face[i - 1], face[i]});
    }

    void readMtl(const std::string& name) {
        fs::path file = namedFile(path, name, false);
        if (!librariesRead.insert(file).second)
            return; // its materials are in the table already
        std::vector<uint8_t> bytes = readWholeFile(file);
        // Points into a std::map, whose entries stay in place while later materials are added.
        ModelPart* material = nullptr;
        Words line;
        forEachLine(bytes, [&](std::string_view text) {
            line.split(text);
            if (line.words.empty())
                return;
            std::string_view first = line.words[0];
            if (first == "newmtl") {
                // A name met again goes on with its existing entry, and later values replace
                // earlier ones.
                material = &materials.try_emplace(std::string(line.rest)).first->second;
                return;
            }
            if (!material)
                return;
            if (first == "Kd") {
                // The file's colour is taken as gamma coded and stored linear: 0.5 becomes about
                // 0.218.
                for (int k = 0; k < 3; ++k)
                    material->baseColour[k] = float(std::pow(unit(line.numberOr(size_t(k) + 1, 1)), 2.2));
            } else if (first == "d" || first == "Tr") {
                double value = line.numberOr(1, 1);
                // `Tr` is the opposite of `d`: "Tr 0.25" and "d 0.75" both give alpha 0.75.
                material->baseColour[3] = float(unit(first == "d" ? value : 1 - value));
                material->alphaMode = material->baseColour[3] < 0.99f ? AlphaBlended : AlphaOpaque;
            } else if (first == "Ns") {
                double exponent = std::max(line.numberOr(1, 30), 0.0);
                // Turns a shininess exponent into roughness: 0 gives 1, 30 gives 0.25, and very
                // high values stop at 0.05. Negative exponents were raised to 0, which keeps the
                // divisor at 2 or more.
                material->rough = float(std::clamp(std::sqrt(2 / (exponent + 2)), 0.05, 1.0));
            } else if (first == "map_Kd") {
                std::string_view picture = line.rest;
                // With options in front, only the text after the last space is the file name: "-s
                // 2 2 1 wood.png" gives "wood.png". Without options the whole rest is, spaces
                // included.
                if (!picture.empty() && picture[0] == '-')
                    picture.remove_prefix(picture.rfind(' ') == std::string_view::npos ? 0 : picture.rfind(' ') + 1);
                int texture = readPicture(std::string(picture));
                if (texture >= 0) {
                    material->texture = texture;
                    // The base colour multiplies the texture, so white shows the picture
                    // unchanged.
                    std::fill(material->baseColour, material->baseColour + 3, 1.0f);
                }
            }
        });
    }

    // The texture a picture file becomes, each file decoded once.
    int readPicture(const std::string& name) {
        fs::path file = namedFile(path, name, false);
        auto known = picturesRead.find(file);
        if (known != picturesRead.end())
            return known->second;
        std::vector<uint8_t> bytes = readWholeFile(file);
        int texture = addTexture(model, bytes.data(), bytes.size());
        // A negative result is remembered too, so a picture that gave no texture is not tried
        // again.
        picturesRead[file] = texture;
        return texture;
    }

    ModelVertex vertexOf(const Corner& corner) const {
        ModelVertex vertex{};
        const float* p = &positions[size_t(corner.position) * 3];
        // y and z change places, so (1, 2, 3) becomes (1, 3, 2). The normal below gets the same
        // exchange, or it would no longer fit its surface.
        vertex.position[0] = p[0];
        vertex.position[1] = p[2];
        vertex.position[2] = p[1];
        if (corner.texCoord >= 0) {
            vertex.texCoord[0] = texCoords[size_t(corner.texCoord) * 2];
            // v is turned round because OBJ counts it from the picture's bottom, while the stored
            // rows start at the top.
            vertex.texCoord[1] = 1 - texCoords[size_t(corner.texCoord) * 2 + 1];
        }
        float normal[3] = {0, 0, 1};
        if (corner.normal >= 0) {
            const float* n = &normals[size_t(corner.normal) * 3];
            // Summed as doubles, since the square of a large float would overflow. A normal
            // without length keeps the upward default.
            double length = std::sqrt(double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2]);
            if (length > 0 && std::isfinite(length)) {
                normal[0] = float(n[0] / length);
                normal[1] = float(n[2] / length);
                normal[2] = float(n[1] / length);
            }
        }
        std::copy(normal, normal + 3, vertex.normal);
        const float* c = &colours[size_t(corner.position) * 3];
        for (int k = 0; k < 3; ++k)
            vertex.colour[k] = std::isnan(c[0]) ? 255 : uint8_t(std::lround(std::pow(unit(c[k]), 2.2) * 255));
        vertex.colour[3] = 255;
        return vertex;
    }

    void build() {
        std::unordered_map<Corner, uint32_t, CornerHash> shared;
        // Runs in name order, so the parts come out the same however the file mixes its materials.
        // `shared` is emptied for each one, so no two parts share a vertex.
        for (auto& [name, list] : corners) {
            size_t firstVertex = model.vertices.size();
            size_t firstIndex = model.indices.size();
            bool flat = false;
            shared.clear();
            for (const Corner& corner : list) {
                if (model.indices.size() % stopEvery == 0)
                    stopIfAsked(stop);
                // The number offered is that of the next vertex, so a new corner must be followed
                // by exactly one push_back before the next lookup.
                auto [found, added] = shared.try_emplace(corner, uint32_t(model.vertices.size()));
                if (added) {
                    if (model.vertices.size() >= modelMaxVertices)
                        tooMuchDetail();
                    model.vertices.push_back(vertexOf(corner));
                }
                model.indices.push_back(found->second);
                // A single corner without a normal sends the whole part through makeFlat().
                flat = flat || corner.normal < 0;
            }
            if (flat)
                makeFlat(model, firstVertex, firstIndex);
            ModelPart part;
            auto known = materials.find(name);
            if (known != materials.end()) {
                part = known->second;
            } else {
                std::fill(part.baseColour, part.baseColour + 3, 0.6f);
            }
            // Set after the material has been copied in, which would overwrite them, and after
            // makeFlat(), so that the count reflects the final index list.
            part.firstIndex = uint32_t(firstIndex);
            part.indexCount = uint32_t(model.indices.size() - firstIndex);
            model.parts.push_back(part);
        }
    }

    static constexpr size_t stopEvery = 65536;
    fs::path path;
    const std::atomic<bool>* stop;
    Words words;
    std::vector<float> positions; // x, y, z
    std::vector<float> colours;   // r, g, b; r is NaN when the position has none
    std::vector<float> texCoords; // u, v
    std::vector<float> normals;   // x, y, z
    std::string current;
    std::vector<Corner> face;
    std::map<std::string, std::vector<Corner>> corners; // by material, names in byte order
    size_t cornerTotal = 0;
    std::map<std::string, ModelPart> materials;
    std::set<fs::path> librariesRead;
    std::map<fs::path, int> picturesRead;
    Model model;
};

} // namespace

Model readObj(const fs::path& path, const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop) {
    return ObjReader(path, stop).read(bytes);
}

} // namespace vdt
