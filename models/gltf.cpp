// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// glTF 2.0 and GLB: the scene flattened into one mesh of triangles.
//
// What is where:
//   small helpers       matrices, little-endian reads, data-URI Base64
//   GltfReader          one reader per file, in the order a read goes:
//     read              container, extensions, buffers, then the scene's nodes
//     readContainer     GLB chunks or JSON text
//     uriBytes, readBuffers, bufferView, accessor   bytes behind each accessor, bounds checked
//     floats, unsignedValues                        accessor elements as numbers, counted against the limits
//     visit, readMesh   the node tree with its transforms, guarded against cycles and shared nodes
//     texture, material, textureCoordinates         a primitive's material and picture
//     readPrimitive     triangles, strips and fans into the model's parts
//   readGltf            the entry point
#include <array>
#include <cmath>
#include <cstring>
#include <list>
#include <map>

#include "models/model.h"

namespace vdt {

namespace fs = std::filesystem;

namespace {

using Matrix = std::array<double, 16>; // column-major

// An entry sits at column * 4 + row, so the translation is in entries 12 to 14. It is the parent
// of a scene's root nodes and the transform of meshes that are read without one.
constexpr Matrix identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// A tiny file can name the same big subtree or accessor again and again;
// these bound the work one file can ask for.
constexpr size_t maxSteps = 1'000'000;          // nodes visited and primitives read
constexpr size_t maxElementsRead = 100'000'000; // accessor elements read in all

// The result applies b first and then a, so multiply(parent, local) takes a node's own space
// through the parent's to the scene's. Swapping the arguments would move children about the wrong
// origin.
Matrix multiply(const Matrix& a, const Matrix& b) {
    Matrix m{};
    for (int column = 0; column < 4; ++column) {
        for (int row = 0; row < 4; ++row) {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[k * 4 + row] * b[column * 4 + k];
            m[column * 4 + row] = sum;
        }
    }
    return m;
}

// Assembles the value byte by byte, so neither the pointer's alignment nor the machine's byte
// order matters. The cast before each shift keeps the top byte out of a signed int's sign bit.
uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

double numberOr(const JsonValue& value, double fallback) {
    return value.kind == JsonValue::Number ? value.number : fallback;
}

// Clamps to 0..1. The comparison is written so that a NaN, which is not greater than 0, also comes
// out as 0.
double unit(double c) {
    return c > 0 ? (c < 1 ? c : 1) : 0;
}

// An array member of at least `size` entries, or null when absent.
const JsonValue* arrayMember(const JsonValue& object, const char* key, size_t size) {
    // A member that is present but of another kind, or too short, ends the read. Callers can
    // therefore index the first `size` entries without checking; further entries are ignored.
    const JsonValue& value = member(object, key);
    if (value.kind == JsonValue::Null)
        return nullptr;
    if (value.kind != JsonValue::Array || value.items.size() < size)
        damaged();
    return &value;
}

// Each character adds six bits, and a byte is taken as soon as eight are waiting. For "TWFu", T
// and W are 19 and 22, giving 1238 in 12 bits; shifted right by 4 that is 77, the letter M, and 4
// bits stay for the next byte. Padding, line breaks and other characters are skipped, and fewer
// than eight bits left at the end are dropped.
std::vector<uint8_t> decodeBase64(const std::string& text, size_t from) {
    std::vector<uint8_t> bytes;
    bytes.reserve((text.size() - from) / 4 * 3 + 3);
    uint32_t bits = 0;
    int count = 0;
    for (size_t i = from; i < text.size(); ++i) {
        char c = text[i];
        int value;
        if (c >= 'A' && c <= 'Z')
            value = c - 'A';
        else if (c >= 'a' && c <= 'z')
            value = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            value = c - '0' + 52;
        else if (c == '+')
            value = 62;
        else if (c == '/')
            value = 63;
        else
            continue;
        bits = (bits << 6 | uint32_t(value)) & 0xFFFFFF;
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes.push_back(uint8_t(bits >> count));
        }
    }
    return bytes;
}

// Borrowed bytes: they belong to the caller's file, to `dataUris` or to `files`, and nothing is
// freed through a Span.
struct Span {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// A stride of 0 means the elements are packed; accessor() then puts the element's own size in its
// place.
struct View {
    Span span;
    size_t stride = 0;
};

// Once accessor() has returned one with data, all `count` elements at `stride` lie inside their
// view. floats() and unsignedValues() rely on that and check no bounds themselves.
struct Accessor {
    const uint8_t* data = nullptr; // null: all zeros
    size_t count = 0;
    int components = 0;
    int componentType = 0;
    size_t componentSize = 0;
    size_t stride = 0;
    bool normalized = false;
};

// Good for one read: the constructor parses the container and read() then moves the model out. The
// file's bytes must outlive the reader, because `binary` points into them.
class GltfReader {
public:
    GltfReader(const fs::path& path, const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop)
        : path(path), stop(stop) {
        readContainer(bytes);
    }

    // Extensions come first, so that an unsupported file is refused with its own message before
    // any buffer is loaded. Buffers must be in place before the first node, since every accessor
    // is resolved through them.
    Model read() {
        checkExtensions();
        readBuffers();
        const JsonValue& scenes = member(root, "scenes");
        if (scenes.kind != JsonValue::Null) {
            if (scenes.kind != JsonValue::Array)
                damaged();
            // A file that does not say which scene to show gets scene 0.
            const JsonValue& scene = element(scenes, index(member(root, "scene"), 0));
            for (auto& node : member(scene, "nodes").items)
                visit(index(node, 0), identity, 0);
        } else {
            // Without scenes nothing says which nodes are roots, so each mesh is read once,
            // untransformed, and the nodes are left alone.
            for (size_t m = 0; m < member(root, "meshes").items.size(); ++m)
                readMesh(uint32_t(m), identity);
        }
        // A member is not moved implicitly on return; without std::move the whole mesh would be
        // copied.
        return std::move(model);
    }

private:
    // A GLB needs at least 20 bytes, 12 of file header and 8 of first chunk header. Anything
    // shorter, or without the magic word, is parsed as JSON text, and `binary` then stays null.
    void readContainer(const std::vector<uint8_t>& bytes) {
        const uint8_t* file = bytes.data();
        size_t size = bytes.size();
        if (size < 20 || std::memcmp(file, "glTF", 4) != 0) {
            root = parseJson(reinterpret_cast<const char*>(file), reinterpret_cast<const char*>(file + size));
            return;
        }
        if (readU32(file + 4) != 2)
            throw Bad("This is an old kind of GLB file (version 1). Export it as glTF 2.0.");
        // Held in 64 bits so that the sums below cannot wrap. The first chunk has to be the JSON
        // one and has to fit in what follows the 20 header bytes.
        uint64_t jsonLength = readU32(file + 12);
        if (jsonLength > size - 20 || readU32(file + 16) != 0x4E4F534A)
            damaged();
        root =
            parseJson(reinterpret_cast<const char*>(file + 20), reinterpret_cast<const char*>(file + 20 + jsonLength));
        // Chunks start at multiples of four. A JSON chunk of 5 bytes takes up 8, so the next
        // header is at 28.
        uint64_t at = 20 + (jsonLength + 3) / 4 * 4;
        // Goes on only while a whole chunk header fits, which also keeps size - at - 8 from
        // wrapping. Chunks of unknown type are stepped over, and of several binary chunks the
        // first one counts.
        while (at + 8 <= size) {
            uint64_t length = readU32(file + at);
            if (length > size - at - 8)
                damaged();
            if (readU32(file + at + 4) == 0x004E4942 && !binary.data)
                binary = {file + at + 8, size_t(length)};
            at += 8 + (length + 3) / 4 * 4;
        }
        // A size of 0 makes an accessor with elements in this buffer fail its bounds check.
        if (!binary.data)
            binary = {file, 0};
    }

    // Looks only at the extensions a file says it cannot do without; optional ones pass unnoticed.
    // The whole KHR_materials_ family is let through because it changes shading and not geometry,
    // and material() reads just the base values.
    void checkExtensions() {
        for (auto& name : member(root, "extensionsRequired").items) {
            const std::string& text = name.text;
            bool known = text == "KHR_materials_unlit" || text == "KHR_mesh_quantization" ||
                         text == "KHR_texture_transform" || text == "EXT_texture_webp" ||
                         text.rfind("KHR_materials_", 0) == 0;
            if (!known)
                throw Bad("This 3D file is compressed or uses an extension that is not supported. Export it as a "
                          "plain GLB, without compression.");
        }
    }

    // The bytes a URI names, kept as long as the reader. A file named many
    // times is read once, so that a small file cannot fill memory with copies.
    Span uriBytes(const std::string& uri) {
        const std::vector<uint8_t>* bytes;
        if (uri.size() > 4 && uri.compare(0, 5, "data:") == 0) {
            size_t comma = uri.find(',');
            if (comma == std::string::npos)
                damaged();
            // What stands before the first comma is not examined; all that follows it is decoded
            // as Base64.
            bytes = &dataUris.emplace_back(decodeBase64(uri, comma + 1));
        } else {
            // The resolved path is the key, so different URIs that lead to the same path share one
            // copy.
            fs::path file = namedFile(path, uri, true);
            auto known = files.find(file);
            if (known == files.end())
                known = files.emplace(file, readWholeFile(file)).first;
            bytes = &known->second;
        }
        return {bytes->data(), bytes->size()};
    }

    // Only the first buffer may leave out its URI and mean the GLB's binary chunk. Any other
    // buffer without one stays an empty span, and views with bytes in it are refused in
    // bufferView().
    void readBuffers() {
        const auto& entries = member(root, "buffers").items;
        buffers.resize(entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const JsonValue& uri = member(entries[i], "uri");
            if (uri.kind == JsonValue::String)
                buffers[i] = uriBytes(uri.text);
            else if (i == 0)
                buffers[i] = binary;
        }
    }

    View bufferView(uint32_t i) {
        const JsonValue& view = element(member(root, "bufferViews"), i);
        uint32_t buffer = index(member(view, "buffer"), 0);
        uint64_t offset = index(member(view, "byteOffset"), 0);
        uint64_t length = index(member(view, "byteLength"), 0);
        // The sum is made in 64 bits, so a large offset cannot wrap round and pass the check.
        if (buffer >= buffers.size() || offset + length > buffers[buffer].size)
            damaged();
        return {{buffers[buffer].data + offset, size_t(length)}, index(member(view, "byteStride"), 0)};
    }

    // Does all checking of an accessor in one place: type, component size, count and the range of
    // bytes. Without a buffer view `data` stays null, which the readers turn into zeros, as glTF
    // prescribes.
    Accessor accessor(uint32_t i) {
        const JsonValue& entry = element(member(root, "accessors"), i);
        Accessor a;
        const std::string& type = member(entry, "type").text;
        a.components = type == "SCALAR" ? 1 : type == "VEC2" ? 2 : type == "VEC3" ? 3 : type == "VEC4" ? 4 : 0;
        a.componentType = int(index(member(entry, "componentType"), 0));
        switch (a.componentType) {
        case 5120:
        case 5121:
            a.componentSize = 1;
            break;
        case 5122:
        case 5123:
            a.componentSize = 2;
            break;
        case 5125:
        case 5126:
            a.componentSize = 4;
            break;
        default:
            damaged();
        }
        // The count is limited here because floats() and unsignedValues() size their results from
        // it. Types other than scalars and vectors have left `components` at 0 and end here too.
        a.count = index(member(entry, "count"), 0);
        if (a.components == 0 || a.count > modelMaxCorners)
            damaged();
        if (member(entry, "sparse").kind != JsonValue::Null)
            throw Bad("This 3D file uses a storage method (sparse) that is not supported.");
        const JsonValue& viewIndex = member(entry, "bufferView");
        if (viewIndex.kind != JsonValue::Null) {
            View view = bufferView(index(viewIndex, 0));
            uint64_t offset = index(member(entry, "byteOffset"), 0);
            // The last element needs its own bytes but not a full stride. Ten positions of 12
            // bytes at stride 32 need 12 + 32 * 9 = 300 bytes, not 320; asking for 320 would
            // refuse the later attributes of an interleaved view.
            uint64_t element = uint64_t(a.components) * a.componentSize;
            a.stride = view.stride ? view.stride : size_t(element);
            if (a.count > 0 && offset + element + uint64_t(a.stride) * (a.count - 1) > view.span.size)
                damaged();
            // An accessor with no elements reads nothing, and its view may have no bytes at all.
            if (a.count > 0)
                a.data = view.span.data + offset;
        }
        a.normalized = member(entry, "normalized").number != 0;
        return a;
    }

    // Counts every read, so an accessor used by two primitives counts twice. It runs before the
    // result is allocated, and accessors without data count as well, since their zeros still take
    // memory.
    void countRead(const Accessor& a) {
        elementsRead += a.count;
        if (elementsRead > maxElementsRead)
            tooMuchDetail();
    }

    // Gives exactly `wanted` floats per element, whatever the accessor holds: surplus components
    // are dropped and lacking ones stay 0. An RGB colour read as four thus gets alpha 0, which
    // readPrimitive() has to replace.
    std::vector<float> floats(const Accessor& a, int wanted) {
        countRead(a);
        std::vector<float> values(a.count * size_t(wanted));
        if (!a.data)
            return values;
        int used = std::min(wanted, a.components);
        for (size_t e = 0; e < a.count; ++e) {
            const uint8_t* p = a.data + e * a.stride;
            for (int k = 0; k < used; ++k, p += a.componentSize) {
                double c = 0;
                switch (a.componentType) {
                case 5120:
                    // Signed types have one more negative value than positive: -128 / 127 is about
                    // -1.008, so the result is held at -1.
                    c = a.normalized ? std::max(-1.0, int8_t(*p) / 127.0) : int8_t(*p);
                    break;
                case 5121:
                    c = a.normalized ? *p / 255.0 : *p;
                    break;
                case 5122: {
                    int16_t v;
                    // Copied instead of read through a cast pointer, because a file's offsets need
                    // not be aligned for the type.
                    std::memcpy(&v, p, 2);
                    c = a.normalized ? std::max(-1.0, v / 32767.0) : v;
                    break;
                }
                case 5123: {
                    uint16_t v;
                    std::memcpy(&v, p, 2);
                    c = a.normalized ? v / 65535.0 : v;
                    break;
                }
                case 5125:
                    c = readU32(p);
                    break;
                case 5126: {
                    float v;
                    std::memcpy(&v, p, 4);
                    // A NaN or an infinity becomes 0 here, so that it cannot spread into
                    // positions, normals or colours.
                    c = std::isfinite(v) ? v : 0;
                    break;
                }
                }
                values[e * size_t(wanted) + size_t(k)] = float(c);
            }
        }
        return values;
    }

    // Used for indices, which may be 8, 16 or 32 bits wide. The values are not checked here;
    // readPrimitive() compares them with its vertex count.
    std::vector<uint32_t> unsignedValues(const Accessor& a) {
        countRead(a);
        std::vector<uint32_t> values(a.count);
        if (!a.data)
            return values;
        for (size_t e = 0; e < a.count; ++e) {
            const uint8_t* p = a.data + e * a.stride;
            if (a.componentType == 5121)
                values[e] = *p;
            else if (a.componentType == 5123)
                values[e] = uint32_t(p[0]) | uint32_t(p[1]) << 8;
            else if (a.componentType == 5125)
                values[e] = readU32(p);
        }
        return values;
    }

    // Called for each node visit and each primitive, which makes it both the work limit and the
    // regular place where a request to stop is noticed.
    void step() {
        if (++steps > maxSteps)
            tooMuchDetail();
        stopIfAsked(stop);
    }

    // Walks depth first and reads a shared node again under each parent. A cycle ends at the depth
    // limit. Sharing is held by step(): if each node names the next one twice, visits double per
    // level, and 2^20 of them already exceed maxSteps.
    void visit(uint32_t i, const Matrix& parent, int depth) {
        if (depth >= 200)
            damaged();
        step();
        const JsonValue& node = element(member(root, "nodes"), i);
        Matrix local = identity;
        // A matrix takes the place of translation, rotation and scale, which are then not looked
        // at.
        if (const JsonValue* matrix = arrayMember(node, "matrix", 16)) {
            for (int k = 0; k < 16; ++k)
                local[k] = numberOr(matrix->items[k], 0);
        } else {
            double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
            if (const JsonValue* value = arrayMember(node, "translation", 3))
                for (int k = 0; k < 3; ++k)
                    t[k] = numberOr(value->items[k], t[k]);
            if (const JsonValue* value = arrayMember(node, "rotation", 4))
                for (int k = 0; k < 4; ++k)
                    q[k] = numberOr(value->items[k], q[k]);
            if (const JsonValue* value = arrayMember(node, "scale", 3))
                for (int k = 0; k < 3; ++k)
                    s[k] = numberOr(value->items[k], s[k]);
            // The quaternion is stored x, y, z, w and is taken to be of unit length. With z = w =
            // 0.7071, r[1][0] is 1 and r[0][1] is -1: a quarter turn about Z that takes the X axis
            // to Y.
            double x = q[0], y = q[1], z = q[2], w = q[3];
            double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
                              {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
                              {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}};
            // Scaling whole columns means the scale acts before the rotation; the translation
            // comes last. `r` is indexed by row first and `local` by column first. The bottom row
            // keeps its identity values.
            for (int column = 0; column < 3; ++column) {
                for (int row = 0; row < 3; ++row)
                    local[column * 4 + row] = r[row][column] * s[column];
                local[12 + column] = t[column];
            }
        }
        Matrix world = multiply(parent, local);
        if (member(node, "mesh").kind != JsonValue::Null) {
            // glTF has a skinned mesh ignore its own node's transform, as its joints place it. The
            // joints are not applied here, so its vertices stay as stored; the node's children
            // still get `world`.
            bool skinned = member(node, "skin").kind != JsonValue::Null;
            readMesh(index(member(node, "mesh"), 0), skinned ? identity : world);
        }
        for (auto& child : member(node, "children").items)
            visit(index(child, 0), world, depth + 1);
    }

    // Called once for each node that uses the mesh, and each call adds its own transformed copy of
    // the vertices.
    void readMesh(uint32_t m, const Matrix& world) {
        const JsonValue& mesh = element(member(root, "meshes"), m);
        for (auto& primitive : member(mesh, "primitives").items)
            readPrimitive(primitive, world);
    }

    // Gives the model's texture number, or -1 when the entry names no image. Results are
    // remembered twice, by image number and by the bytes behind it, so that neither a repeated
    // image nor a second entry for the same data is decoded again.
    int texture(uint32_t t) {
        const JsonValue& entry = element(member(root, "textures"), t);
        // The ordinary source wins; the WebP one is used only when there is no other.
        const JsonValue* source = &member(entry, "source");
        if (source->kind == JsonValue::Null)
            source = &member(member(member(entry, "extensions"), "EXT_texture_webp"), "source");
        if (source->kind == JsonValue::Null)
            return -1;
        uint32_t s = index(*source, 0);
        const JsonValue& image = element(member(root, "images"), s);
        auto known = imageTextures.find(s);
        if (known != imageTextures.end())
            return known->second;
        Span bytes;
        if (member(image, "bufferView").kind != JsonValue::Null)
            bytes = bufferView(index(member(image, "bufferView"), 0)).span;
        else if (member(image, "uri").kind == JsonValue::String)
            bytes = uriBytes(member(image, "uri").text);
        // Images that share their bytes share one decoding.
        auto decoded = decodedBytes.find({bytes.data, bytes.size});
        if (decoded == decodedBytes.end()) {
            int result = addTexture(model, bytes.data, bytes.size);
            decoded = decodedBytes.emplace(std::pair(bytes.data, bytes.size), result).first;
        }
        imageTextures[s] = decoded->second;
        return decoded->second;
    }

    // The part's material, and the texture reference its coordinates follow.
    ModelPart material(const JsonValue& primitive, const JsonValue** textureInfo) {
        ModelPart part;
        const JsonValue& which = member(primitive, "material");
        if (which.kind == JsonValue::Null)
            return part;
        const JsonValue& entry = element(member(root, "materials"), index(which, 0));
        const JsonValue& pbr = member(entry, "pbrMetallicRoughness");
        if (const JsonValue* factor = arrayMember(pbr, "baseColorFactor", 4))
            for (int k = 0; k < 4; ++k)
                part.baseColour[k] = float(numberOr(factor->items[k], 1));
        // An absent factor counts as 1, glTF's default for both.
        part.metal = float(unit(numberOr(member(pbr, "metallicFactor"), 1)));
        part.rough = float(unit(numberOr(member(pbr, "roughnessFactor"), 1)));
        // The texture that would vary these values is not read; the factors are scaled down in its
        // stead. With default factors the part gets metal 0.2 and roughness 0.6.
        if (member(pbr, "metallicRoughnessTexture").kind != JsonValue::Null) {
            part.metal *= 0.2f;
            part.rough *= 0.6f;
        }
        // An absent or unknown mode counts as opaque.
        const std::string& alpha = member(entry, "alphaMode").text;
        part.alphaMode = alpha == "BLEND" ? AlphaBlended : alpha == "MASK" ? AlphaCut : AlphaOpaque;
        const JsonValue& info = member(pbr, "baseColorTexture");
        if (member(info, "index").kind != JsonValue::Null) {
            part.texture = texture(index(member(info, "index"), 0));
            *textureInfo = &info;
        }
        return part;
    }

    // An attribute's accessor whose count must match the positions'.
    const Accessor* matching(const JsonValue& attributes, const std::string& name, size_t count, Accessor& a) {
        const JsonValue& which = member(attributes, name);
        if (which.kind == JsonValue::Null)
            return nullptr;
        a = accessor(index(which, 0));
        if (a.count != count)
            damaged();
        return &a;
    }

    // Always returns two floats per vertex. If the named set is missing, the coordinates start as
    // zeros and still go through the transform.
    std::vector<float> textureCoordinates(const JsonValue& attributes, const JsonValue& info, size_t count) {
        const JsonValue& transform = member(member(info, "extensions"), "KHR_texture_transform");
        const JsonValue& set = member(transform, "texCoord");
        // A set number inside the transform overrides the one beside the texture index. The range
        // is tested before the cast, because converting a negative or too large double to uint32_t
        // is undefined.
        uint32_t which = set.kind == JsonValue::Number && set.number >= 0 && set.number < 2e9
                             ? uint32_t(set.number)
                             : index(member(info, "texCoord"), 0);
        Accessor a;
        std::vector<float> uv(count * 2);
        if (matching(attributes, "TEXCOORD_" + std::to_string(which), count, a))
            uv = floats(a, 2);
        if (transform.kind == JsonValue::Null)
            return uv;
        double offset[2] = {0, 0}, scale[2] = {1, 1};
        for (int k = 0; k < 2; ++k) {
            const auto& o = member(transform, "offset").items;
            const auto& s = member(transform, "scale").items;
            if (size_t(k) < o.size())
                offset[k] = numberOr(o[k], 0);
            if (size_t(k) < s.size())
                scale[k] = numberOr(s[k], 1);
        }
        double rotation = numberOr(member(transform, "rotation"), 0);
        double c = std::cos(rotation), s = std::sin(rotation);
        // Scale acts first, then rotation, then offset. With scale 2, a quarter turn and no
        // offset, (1, 0) becomes (0, -2). Both inputs are copied out first because the first
        // assignment overwrites u, which the second still needs.
        for (size_t i = 0; i < count; ++i) {
            double u = uv[i * 2], v = uv[i * 2 + 1];
            uv[i * 2] = float(u * scale[0] * c + v * scale[1] * s + offset[0]);
            uv[i * 2 + 1] = float(v * scale[1] * c - u * scale[0] * s + offset[1]);
        }
        return uv;
    }

    // Appends the vertices first, then the indices that refer to them, and last the part that
    // spans those indices. Each growth of the model is checked against its limit beforehand.
    void readPrimitive(const JsonValue& primitive, const Matrix& w) {
        step();
        uint32_t mode = index(member(primitive, "mode"), 4);
        // Modes 0 to 3 are points and lines, which have no surface. An absent mode means 4, a
        // plain triangle list; 5 is a strip and 6 a fan.
        if (mode <= 3)
            return;
        // Needed besides checkExtensions(), because a file may use Draco without listing it as
        // required.
        if (member(member(primitive, "extensions"), "KHR_draco_mesh_compression").kind != JsonValue::Null)
            throw Bad("This 3D file is compressed with Draco, which is not supported. Export it without compression.");
        const JsonValue& attributes = member(primitive, "attributes");
        if (member(attributes, "POSITION").kind == JsonValue::Null)
            return;
        Accessor positionAccessor = accessor(index(member(attributes, "POSITION"), 0));
        size_t count = positionAccessor.count;
        if (model.vertices.size() + count > modelMaxVertices)
            tooMuchDetail();
        std::vector<float> positions = floats(positionAccessor, 3);

        // Shared by the optional attributes: matching() overwrites it, so each attribute must be
        // turned into floats before the next is looked up.
        Accessor a;
        std::vector<float> normals;
        if (matching(attributes, "NORMAL", count, a))
            normals = floats(a, 3);
        const JsonValue* textureInfo = nullptr;
        ModelPart part = material(primitive, &textureInfo);
        std::vector<float> uv;
        // `textureInfo` is set whenever the texture number can be 0 or more, so this test also
        // guards the dereference. It relies on a fresh ModelPart having a negative texture number.
        if (part.texture >= 0)
            uv = textureCoordinates(attributes, *textureInfo, count);
        std::vector<float> colours;
        int colourComponents = 0;
        if (matching(attributes, "COLOR_0", count, a)) {
            colours = floats(a, 4);
            colourComponents = a.components;
        }

        // Normals need this matrix to stay at right angles to a surface scaled unevenly.
        // Stretching X by 2 turns the normal (1, 1, 0) into (0.5, 1, 0) before it is brought back
        // to length 1.
        double n[9]; // inverse transpose of the upper 3 x 3, row-major
        double m[3][3];
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                m[row][column] = w[column * 4 + row];
        double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
        if (std::abs(det) <= 1e-30 || !std::isfinite(det)) {
            // A flattened or non-finite transform has no usable inverse, so normals pass through
            // unturned; k % 4 == 0 picks the diagonal entries 0, 4 and 8.
            for (int k = 0; k < 9; ++k)
                n[k] = k % 4 == 0;
        } else {
            for (int row = 0; row < 3; ++row) {
                for (int column = 0; column < 3; ++column) {
                    // Taking the next two rows and columns cyclically gives each cofactor its sign
                    // without a separate step. Cofactors over the determinant, left untransposed,
                    // are already the inverse transpose.
                    int r1 = (row + 1) % 3, r2 = (row + 2) % 3, c1 = (column + 1) % 3, c2 = (column + 2) % 3;
                    n[row * 3 + column] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
                }
            }
        }

        size_t firstVertex = model.vertices.size();
        model.vertices.resize(firstVertex + count);
        for (size_t i = 0; i < count; ++i) {
            // One primitive can hold very many vertices, so the stop request is polled every 65536
            // of them as well as in step().
            if (i % 65536 == 65535)
                stopIfAsked(stop);
            ModelVertex& vertex = model.vertices[firstVertex + i];
            const float* p = &positions[i * 3];
            double world[3];
            for (int row = 0; row < 3; ++row)
                world[row] = w[row] * p[0] + w[4 + row] * p[1] + w[8 + row] * p[2] + w[12 + row];
            // glTF has Y up and the model has Z up, so the two are swapped. Swapping two axes also
            // mirrors the space, and the normals below must be swapped in the same way to keep
            // matching the surface.
            vertex.position[0] = float(world[0]);
            vertex.position[1] = float(world[2]);
            vertex.position[2] = float(world[1]);
            // Straight up in the model's axes. It remains for normals too short or not finite to
            // be scaled to length 1.
            float normal[3] = {0, 0, 1};
            if (!normals.empty()) {
                const float* q = &normals[i * 3];
                double t[3];
                for (int row = 0; row < 3; ++row)
                    t[row] = n[row * 3] * q[0] + n[row * 3 + 1] * q[1] + n[row * 3 + 2] * q[2];
                double length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
                if (length > 1e-12 && std::isfinite(length)) {
                    normal[0] = float(t[0] / length);
                    normal[1] = float(t[2] / length);
                    normal[2] = float(t[1] / length);
                }
            }
            std::copy(normal, normal + 3, vertex.normal);
            vertex.texCoord[0] = uv.empty() ? 0 : uv[i * 2];
            vertex.texCoord[1] = uv.empty() ? 0 : uv[i * 2 + 1];
            for (int k = 0; k < 4; ++k) {
                // Without colours a vertex is white, and RGB colours get full alpha in place of
                // the 0 that floats() filled in.
                double c = colours.empty() || (k == 3 && colourComponents < 4) ? 1 : colours[i * 4 + size_t(k)];
                // Clamping first keeps the result within a byte; 0.5 gives 127.5 and rounds to
                // 128.
                vertex.colour[k] = uint8_t(std::lround(unit(c) * 255));
            }
        }

        std::vector<uint32_t> corners;
        const JsonValue& indexAccessor = member(primitive, "indices");
        size_t cornerCount = count;
        Accessor indexData;
        if (indexAccessor.kind != JsonValue::Null) {
            indexData = accessor(index(indexAccessor, 0));
            cornerCount = indexData.count;
        }
        // Seven corners make two triangles in a list, with one corner left over, but five in a
        // strip or fan. The test for three corners keeps the unsigned subtraction from wrapping.
        size_t triangles = mode == 4 ? cornerCount / 3 : cornerCount >= 3 ? cornerCount - 2 : 0;
        if (model.indices.size() + triangles * 3 > modelMaxCorners)
            tooMuchDetail();
        if (indexAccessor.kind != JsonValue::Null) {
            corners = unsignedValues(indexData);
            // Checked against this primitive's own count before `firstVertex` is added, so that an
            // index cannot reach another primitive's vertices or run past the end.
            for (uint32_t corner : corners)
                if (corner >= count)
                    damaged();
        } else {
            corners.resize(count);
            for (size_t i = 0; i < count; ++i)
                corners[i] = uint32_t(i);
        }

        size_t firstIndex = model.indices.size();
        // Takes places in `corners`, not vertex numbers, and shifts the primitive's numbering to
        // the model's.
        auto add = [&](size_t a, size_t b, size_t c) {
            model.indices.push_back(uint32_t(firstVertex + corners[a]));
            model.indices.push_back(uint32_t(firstVertex + corners[b]));
            model.indices.push_back(uint32_t(firstVertex + corners[c]));
        };
        // In a strip every second triangle runs the other way round, so its last two corners are
        // exchanged: triangle 1 uses corners 1, 3, 2. Without this, alternate triangles would face
        // backwards.
        for (size_t i = 0; i < triangles; ++i) {
            if (mode == 4)
                add(i * 3, i * 3 + 1, i * 3 + 2);
            else if (mode == 6)
                add(0, i + 1, i + 2);
            else if (i % 2 == 0)
                add(i, i + 1, i + 2);
            else
                add(i, i + 2, i + 1);
        }
        // Has to wait until this primitive's indices are in the model; the two starting positions
        // tell it where the primitive's data begins.
        if (normals.empty())
            makeFlat(model, firstVertex, firstIndex);
        // The count is taken from the model after makeFlat() has run. A primitive that yielded no
        // triangles adds no part.
        if (model.indices.size() > firstIndex) {
            part.firstIndex = uint32_t(firstIndex);
            part.indexCount = uint32_t(model.indices.size() - firstIndex);
            model.parts.push_back(part);
        }
    }

    fs::path path;
    const std::atomic<bool>* stop;
    JsonValue root;
    // Points into the bytes passed to the constructor; it stands in for the first buffer when that
    // has no URI.
    Span binary;
    std::vector<Span> buffers;
    // A list, like the map below, keeps its elements in place as it grows, so spans handed out
    // earlier stay valid.
    std::list<std::vector<uint8_t>> dataUris;
    std::map<fs::path, std::vector<uint8_t>> files;
    std::map<uint32_t, int> imageTextures;
    // Address and length can identify an image's bytes because the storage behind the spans is
    // kept for the reader's whole life and no address is used again for other data.
    std::map<std::pair<const uint8_t*, size_t>, int> decodedBytes;
    size_t steps = 0;
    size_t elementsRead = 0;
    Model model;
};

} // namespace

Model readGltf(const fs::path& path, const std::vector<uint8_t>& bytes, const std::atomic<bool>* stop) {
    return GltfReader(path, bytes, stop).read();
}

} // namespace vdt
