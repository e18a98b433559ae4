// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "models/model.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vdt {

namespace fs = std::filesystem;

namespace {

// Loads a model file and brings it into the form the renderer takes. readModelFile reads the
// bytes, hands them to the OBJ or glTF reader and then runs finishModel, which centres and scales
// the result. The other functions serve the building of a model: namedFile resolves a name against
// the model's folder, decodeTexture and addTexture turn picture bytes into textures, and makeFlat
// gives triangles normals of their own. Most failures are thrown as Bad with a sentence for the
// operator, but a picture that cannot be decoded just gives no texture.
const char* const notFound = "A file this 3D model needs could not be found.";
const char* const notRead = "A file this 3D model needs could not be read.";

class FileCloser {
public:
    explicit FileCloser(int file) : file(file) {}
    // Runs on the throws in readWholeFile too, so a refused file does not leave its descriptor
    // open.
    ~FileCloser() { ::close(file); }

private:
    int file;
};

// Whether `inner` is `folder` or lies below it (both made canonical).
bool liesIn(const fs::path& inner, const fs::path& folder) {
    auto a = folder.begin(), b = inner.begin();
    // Compared part by part, not as text: /a/car2/x begins with the characters of /a/car but does
    // not lie in it.
    for (; a != folder.end(); ++a, ++b) {
        if (b == inner.end() || *a != *b)
            return false;
    }
    return true;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

void tooMuchDetail() {
    throw Bad("This 3D model has too much detail. Reduce it to fewer than 3 million points.");
}

std::vector<uint8_t> readWholeFile(const fs::path& path) {
    // Not blocking, so that a pipe or a device named by a file never stalls the reader.
    int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (file < 0)
        throw Bad(errno == ENOENT || errno == ENOTDIR ? notFound : notRead);
    FileCloser closer(file);
    struct stat status;
    // fstat asks about the file already open, so the answer holds even if the path now names
    // another one. Folders, pipes and devices end here.
    if (::fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
        throw Bad(notRead);
    if (uint64_t(status.st_size) > modelMaxFileBytes)
        throw Bad("This 3D file is too large.");
    std::vector<uint8_t> bytes(size_t(status.st_size));
    size_t done = 0;
    // read may return fewer bytes than asked or be interrupted by a signal, so it repeats up to
    // the size from fstat. Bytes appended meanwhile are ignored.
    while (done < bytes.size()) {
        ssize_t got = ::read(file, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw Bad(notRead);
        if (got == 0)
            break; // shrank while we read
        done += size_t(got);
    }
    bytes.resize(done);
    return bytes;
}

// Joins the name to the model's folder, resolves links on both and compares the results. The file
// need not exist: weakly_canonical accepts missing parts, so a missing file shows up only when it
// is opened.
fs::path namedFile(const fs::path& modelFile, std::string name, bool percentEscapes) {
    if (percentEscapes) {
        std::string decoded;
        for (size_t i = 0; i < name.size(); ++i) {
            // An escape needs two characters after the percent sign, so a%4 stays as it is, while
            // %41 gives 4 * 16 + 1 = 65, the letter A.
            int high = i + 2 < name.size() ? hexDigit(name[i + 1]) : -1;
            int low = i + 2 < name.size() ? hexDigit(name[i + 2]) : -1;
            if (name[i] == '%' && high >= 0 && low >= 0) {
                decoded += char(high * 16 + low);
                i += 2;
            } else {
                decoded += name[i];
            }
        }
        name = decoded;
    }
    // Decoding has to come before this and the checks below, so that an escaped slash, zero byte
    // or ".." is judged like a plain one.
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.back() == '/' || name.find('\0') != std::string::npos)
        throw Bad(notFound);

    fs::path relative(name);
    bool climbs = std::any_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
    // An absolute name, one with ".." or one with a colon keeps only its last part:
    // C:\tex\wood.png is looked for as wood.png beside the model.
    if (!relative.is_relative() || climbs || name.find(':') != std::string::npos) {
        relative = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
        if (relative.empty() || relative == "." || relative == "..")
            throw Bad(notFound);
    }
    fs::path folder = modelFile.parent_path();
    if (folder.empty())
        folder = ".";
    fs::path wanted = folder / relative;

    // Links inside the folder may still point out of it.
    std::error_code failure;
    fs::path realFolder = fs::weakly_canonical(folder, failure);
    if (failure)
        throw Bad(notRead);
    fs::path realWanted = fs::weakly_canonical(wanted, failure);
    if (failure)
        throw Bad(notRead);
    if (!liesIn(realWanted, realFolder))
        throw Bad("A file this 3D model needs lies outside the model's folder, which is not allowed.");
    return realWanted;
}

uint32_t bigEndian16(const uint8_t* p) {
    return uint32_t(p[0]) << 8 | p[1];
}
// Without the casts, p[3] << 24 would be done in int, and a byte of 0x80 or more would reach the
// sign bit.
uint32_t littleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Walks the segments after the two-byte start marker until a frame header turns up, which holds
// the height before the width.
bool jpegSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    size_t at = 2;
    while (at + 4 <= size) {
        if (data[at] != 0xFF)
            return false;
        uint8_t marker = data[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        // These markers stand alone, with no length field to skip by.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            at += 2;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return false; // picture data before any frame header
        // C4, C8 and CC lie among the frame markers but are tables or reserved, so no size is read
        // from them.
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > size)
                return false;
            *height = bigEndian16(data + at + 5);
            *width = bigEndian16(data + at + 7);
            return true;
        }
        // The length counts its own two bytes but not the marker: a segment at 2 with length 16
        // puts the next one at 20.
        at += 2 + bigEndian16(data + at + 2);
    }
    return false;
}

bool webpSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    if (size < 30)
        return false;
    const uint8_t* chunk = data + 12;
    const uint8_t* body = data + 20;
    // The lossy form stores the size itself in 14 bits; the two bits above are a scale and are
    // masked off.
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        *width = (body[6] | body[7] << 8) & 0x3FFF;
        *height = (body[8] | body[9] << 8) & 0x3FFF;
    } else if (std::memcmp(chunk, "VP8L", 4) == 0) {
        // Both sides are packed in 14 bits, less one: low bits of 1023 mean a width of 1024.
        uint32_t bits = littleEndian32(body + 1);
        *width = (bits & 0x3FFF) + 1;
        *height = (bits >> 14 & 0x3FFF) + 1;
    } else if (std::memcmp(chunk, "VP8X", 4) == 0) {
        *width = (littleEndian32(body + 4) & 0xFFFFFF) + 1;
        *height = (littleEndian32(body + 7) & 0xFFFFFF) + 1;
    } else {
        return false;
    }
    return true;
}

// The size a PNG, JPEG or WebP file claims, read from its header. Only these
// go to the decoder: OpenCV would hand other bytes to whichever of its decoders
// claims them, and its DICOM decoder aborts the process on a damaged file.
bool pictureSize(const uint8_t* data, size_t size, uint64_t* width, uint64_t* height) {
    // IHDR comes first in a PNG and holds the size in bytes 16 to 23, hence the minimum of 24.
    if (size >= 24 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0 && std::memcmp(data + 12, "IHDR", 4) == 0) {
        *width = uint64_t(bigEndian16(data + 16)) << 16 | bigEndian16(data + 18);
        *height = uint64_t(bigEndian16(data + 20)) << 16 | bigEndian16(data + 22);
        return true;
    }
    if (size >= 3 && std::memcmp(data, "\xFF\xD8\xFF", 3) == 0)
        return jpegSize(data, size, width, height);
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return webpSize(data, size, width, height);
    return false;
}

cv::Mat decodeTexture(const uint8_t* data, size_t size) {
    // A few bytes can claim billions of pixels; more than 8192 x 8192 gives no texture.
    uint64_t width = 0, height = 0;
    // The sides are limited before they are multiplied, so the product cannot wrap. 65536 x 1024
    // has exactly 8192 * 8192 pixels and passes this test.
    if (size > size_t(INT32_MAX) || !pictureSize(data, size, &width, &height) || width > 65536 || height > 65536 ||
        width * height > 8192 * 8192)
        return {};
    cv::Mat picture;
    try {
        picture = cv::imdecode(cv::Mat(1, int(size), CV_8U, const_cast<uint8_t*>(data)), cv::IMREAD_UNCHANGED);
        if (picture.empty())
            return {};
        // 65535 / 257 is 255, so the full 16-bit range maps onto the full 8-bit range.
        if (picture.depth() == CV_16U)
            picture.convertTo(picture, CV_8U, 1.0 / 257);
        if (picture.depth() != CV_8U)
            return {};
        if (picture.channels() == 1)
            cv::cvtColor(picture, picture, cv::COLOR_GRAY2BGRA);
        else if (picture.channels() == 3)
            cv::cvtColor(picture, picture, cv::COLOR_BGR2BGRA);
        else if (picture.channels() != 4)
            return {};
        int longer = std::max(picture.cols, picture.rows);
        // 4096 x 1000 becomes 2048 x 500. For 8192 x 1 the short side would round to 0, so it is
        // held at 1.
        if (longer > 2048) {
            double scale = 2048.0 / longer;
            cv::Size size(std::max(1, int(std::lround(picture.cols * scale))),
                          std::max(1, int(std::lround(picture.rows * scale))));
            cv::resize(picture, picture, size, 0, 0, cv::INTER_AREA);
        }
    } catch (const cv::Exception&) {
        return {};
    }
    return picture;
}

int addTexture(Model& model, const uint8_t* data, size_t size) {
    cv::Mat picture = decodeTexture(data, size);
    if (picture.empty())
        return -1;
    model.textures.push_back(picture);
    return int(model.textures.size()) - 1;
}

// Copies the corners of the triangles into a separate list and only then drops the old vertices,
// since the copies are read from them. No index before firstIndex may refer to a vertex from
// firstVertex on, because those are replaced.
void makeFlat(Model& model, size_t firstVertex, size_t firstIndex) {
    size_t triangles = (model.indices.size() - firstIndex) / 3;
    if (firstVertex + triangles * 3 > modelMaxVertices)
        tooMuchDetail();
    std::vector<ModelVertex> corners;
    corners.reserve(triangles * 3);
    for (size_t i = firstIndex; i + 2 < model.indices.size(); i += 3) {
        ModelVertex a = model.vertices[model.indices[i]];
        ModelVertex b = model.vertices[model.indices[i + 1]];
        ModelVertex c = model.vertices[model.indices[i + 2]];
        double ca[3], ba[3];
        for (int k = 0; k < 3; ++k) {
            ca[k] = double(c.position[k]) - a.position[k];
            ba[k] = double(b.position[k]) - a.position[k];
        }
        double n[3] = {ca[1] * ba[2] - ca[2] * ba[1], ca[2] * ba[0] - ca[0] * ba[2], ca[0] * ba[1] - ca[1] * ba[0]};
        double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        float normal[3] = {0, 0, 1};
        // A triangle without area has no direction, and dividing by a zero length would give NaN;
        // it keeps the normal 0, 0, 1.
        if (length > 1e-12 && std::isfinite(length)) {
            for (int k = 0; k < 3; ++k)
                normal[k] = float(n[k] / length);
        }
        for (ModelVertex* corner : {&a, &b, &c}) {
            std::copy(normal, normal + 3, corner->normal);
            corners.push_back(*corner);
        }
    }
    model.vertices.resize(firstVertex);
    model.vertices.insert(model.vertices.end(), corners.begin(), corners.end());
    // The corners lie in triangle order, so the new indices just count up from firstVertex. One or
    // two indices left over from an incomplete triangle are dropped.
    model.indices.resize(firstIndex + corners.size());
    for (size_t i = 0; i < corners.size(); ++i)
        model.indices[firstIndex + i] = uint32_t(firstVertex + i);
}

void finishModel(Model& model) {
    const char* const noShape = "There is no 3D shape in this file.";
    if (model.parts.empty() || model.vertices.empty())
        throw Bad(noShape);
    double low[3] = {INFINITY, INFINITY, INFINITY}, high[3] = {-INFINITY, -INFINITY, -INFINITY};
    bool finite = true;
    // Only vertices that an index names count for the bounds, so unused points do not shift or
    // shrink the model.
    for (uint32_t i : model.indices) {
        const float* p = model.vertices[i].position;
        for (int k = 0; k < 3; ++k) {
            // Needs its own flag, because std::min and std::max with the arguments in this order
            // pass over a NaN.
            finite = finite && std::isfinite(p[k]);
            low[k] = std::min(low[k], double(p[k]));
            high[k] = std::max(high[k], double(p[k]));
        }
    }
    double across = std::max(high[0] - low[0], high[1] - low[1]);
    double tall = high[2] - low[2];
    // Without indices the bounds are still infinite, which the tests for finite values catch. A
    // model flat in one direction passes as long as another side has some length.
    if (!finite || !std::isfinite(across) || !std::isfinite(tall) || std::max(across, tall) <= 0)
        throw Bad(noShape);
    // One scale for all axes keeps the proportions: 2 x 4 x 3 gives g = 1/4 and a model of 0.5 x 1
    // x 0.75. For something thin and tall 0.01 * tall takes over, which holds the height to 100
    // units: 0.01 x 0.01 x 10 gives g = 10.
    double g = 1 / std::max(0.01 * tall, across);
    double middle[2] = {(low[0] + high[0]) / 2, (low[1] + high[1]) / 2};
    for (auto& vertex : model.vertices) {
        vertex.position[0] = float((vertex.position[0] - middle[0]) * g);
        vertex.position[1] = float((vertex.position[1] - middle[1]) * g);
        vertex.position[2] = float((vertex.position[2] - low[2]) * g);
    }
    model.width = float((high[0] - low[0]) * g);
    model.depth = float((high[1] - low[1]) * g);
    model.height = float(tall * g);
}

Model readModelFile(const fs::path& path, const std::atomic<bool>* stop) {
    std::string name = path.filename().string();
    // Taken from the last dot and lowercased below, so CAR.OBJ counts as .obj; any other ending,
    // or none, goes to the glTF reader.
    std::string extension = name.find('.') == std::string::npos ? "" : name.substr(name.rfind('.'));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    stopIfAsked(stop);
    std::vector<uint8_t> bytes = readWholeFile(path);
    stopIfAsked(stop);
    Model model = extension == ".obj" ? readObj(path, bytes, stop) : readGltf(path, bytes, stop);
    stopIfAsked(stop);
    finishModel(model);
    return model;
}

} // namespace vdt
