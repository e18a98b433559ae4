// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "graphics/load.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "frame/log.h"
#include "graphics/file_bytes.h"
#include "graphics/moving.h"
#include "models/prepare.h"

namespace vdt {

namespace {

// Builds a graphic's content from a path, with the file name's extension choosing the route.
// Models are read and then drawn once for their picture, videos must open as moving, and pictures
// that might move are tried as moving first and as still second. A still picture has its size read
// from the header before any decoding, then is decoded and brought to 8-bit BGRA within the side
// limit. An empty message on failure means "could not be read as this kind", while a filled one is
// a refusal that ends the attempts, so helpers must keep the two apart.
constexpr int longestSide = 4096;
// Beyond this the picture would be shrunk below a quarter of its pixels: a few
// kilobytes of file can claim gigabytes of them, so it is refused before decoding.
constexpr uint64_t longestDecodedSide = 2 * longestSide;

enum class PictureKind { None, Png, Jpeg, Bmp, Tiff, Webp };

// Puts the most significant byte first whatever the file's order: the little-endian bytes 10 27
// (hex) give 0x2710, which is 10000. It checks no bounds, so callers compare the offset with the
// file's size first.
uint32_t fromBytes(const uint8_t* p, int count, bool bigEndian) {
    uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint32_t(p[bigEndian ? i : count - 1 - i]) << (8 * (count - 1 - i));
    return value;
}

bool bmpSize(const std::vector<uint8_t>& bytes, uint64_t& width, uint64_t& height) {
    // The height field of the newer header ends at byte 26, the furthest this function reads.
    if (bytes.size() < 26)
        return false;
    if (fromBytes(bytes.data() + 14, 4, false) == 12) { // the old OS/2 header
        width = fromBytes(bytes.data() + 18, 2, false);
        height = fromBytes(bytes.data() + 20, 2, false);
        return true;
    }
    // Widened to 64 bits before std::abs, because the lowest 32-bit value has no positive
    // counterpart in 32 bits.
    width = uint64_t(std::abs(int64_t(int32_t(fromBytes(bytes.data() + 18, 4, false)))));
    height = uint64_t(std::abs(int64_t(int32_t(fromBytes(bytes.data() + 22, 4, false))))); // negative: top down
    return true;
}

// The first page's ImageWidth and ImageLength; the decoder reads only that page.
bool tiffSize(const std::vector<uint8_t>& bytes, uint64_t& width, uint64_t& height) {
    if (bytes.size() < 8)
        return false;
    bool big = bytes[0] == 'M';
    // Kept in 64 bits so that adding 2 to an offset near the 32-bit maximum cannot wrap round and
    // pass the check below.
    uint64_t at = fromBytes(bytes.data() + 4, 4, big);
    if (at + 2 > bytes.size())
        return false;
    uint32_t entries = fromBytes(bytes.data() + at, 2, big);
    width = height = 0;
    // Each entry takes 12 bytes: tag, type, count and value. A directory cut short by the end of
    // the file just ends the loop, and the file is then refused unless both sizes were already
    // found.
    for (uint64_t entry = at + 2; entries > 0 && entry + 12 <= bytes.size(); --entries, entry += 12) {
        uint32_t tag = fromBytes(bytes.data() + entry, 2, big);
        uint32_t type = fromBytes(bytes.data() + entry + 2, 2, big);
        // Type 3 is a 16-bit number stored in the first two of the four value bytes. Read as four
        // bytes in a big-endian file, a width of 1000 would come out as 65,536,000.
        uint64_t value =
            type == 3 ? fromBytes(bytes.data() + entry + 8, 2, big) : fromBytes(bytes.data() + entry + 8, 4, big);
        if (tag == 256)
            width = value;
        else if (tag == 257)
            height = value;
    }
    return width > 0 && height > 0;
}

// Only the picture kinds a graphic may be reach the decoder: OpenCV hands
// other bytes to whichever of its decoders claims them, whatever the file's
// name, and some of those (DICOM among them) abort the process on a damaged
// file. The size comes from the header, before any pixel is decoded.
PictureKind pictureKind(const std::vector<uint8_t>& bytes, uint64_t& width, uint64_t& height) {
    // The length is passed separately because the TIFF signatures contain a zero byte, at which
    // strlen would stop.
    auto startsWith = [&](const char* signature, size_t length, size_t at = 0) {
        return bytes.size() >= at + length && std::memcmp(bytes.data() + at, signature, length) == 0;
    };
    if (startsWith("BM", 2))
        return bmpSize(bytes, width, height) ? PictureKind::Bmp : PictureKind::None;
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        return tiffSize(bytes, width, height) ? PictureKind::Tiff : PictureKind::None;
    if (!pictureSize(bytes.data(), bytes.size(), &width, &height))
        return PictureKind::None;
    // Whatever pictureSize accepted that starts neither as JPEG nor as RIFF counts as PNG. The
    // distinction that matters later is JPEG or not, since reduction() treats the others alike.
    return startsWith("\xFF\xD8\xFF", 3) ? PictureKind::Jpeg
           : startsWith("RIFF", 4)       ? PictureKind::Webp
                                         : PictureKind::Png;
}

std::string tooManyPixels(uint64_t width, uint64_t height) {
    return "This picture is " + std::to_string(width) + " × " + std::to_string(height) +
           " pixels, larger than a graphic can use. Make its longer side at most " +
           std::to_string(longestDecodedSide) + " pixels.";
}

// JPEG alone decodes reduced, by 2, 4 or 8, in the library itself; 1 for the
// whole picture, 0 when it is too large for any.
int reduction(PictureKind kind, uint64_t longer) {
    // With a limit of 8192, a JPEG 20000 pixels long fails at 1 and 2 (16384) and passes at 4
    // (32768), so it decodes to about 5000. A PNG of that size reaches the same step and gets 0.
    // Above 65536 even a JPEG is refused.
    for (int by : {1, 2, 4, 8}) {
        if (longer <= longestDecodedSide * uint64_t(by))
            return by == 1 || kind == PictureKind::Jpeg ? by : 0;
    }
    return 0;
}

// Returns false with an empty message when the bytes are not a usable picture, which lets
// loadGraphic fall back to another picture. A message is set only when the file is refused.
bool loadStillPicture(const std::string& path, cv::Mat& picture, std::string& message) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes, &message))
        return false;
    uint64_t width = 0, height = 0;
    PictureKind kind = pictureKind(bytes, width, height);
    if (kind == PictureKind::None || width == 0 || height == 0)
        return false;
    int by = reduction(kind, std::max(width, height));
    if (by == 0) {
        logLine("graphics", path + " claims " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
        message = tooManyPixels(width, height);
        return false;
    }
    // IMREAD_UNCHANGED keeps transparency and 16-bit depth, and ignores the orientation tag. The
    // reduced modes would apply that tag, so they are told not to; otherwise a large photo would
    // be turned differently from a small one.
    int flags = by == 1   ? cv::IMREAD_UNCHANGED
                : by == 2 ? cv::IMREAD_REDUCED_COLOR_2 | cv::IMREAD_IGNORE_ORIENTATION
                : by == 4 ? cv::IMREAD_REDUCED_COLOR_4 | cv::IMREAD_IGNORE_ORIENTATION
                          : cv::IMREAD_REDUCED_COLOR_8 | cv::IMREAD_IGNORE_ORIENTATION;
    cv::Mat decoded;
    try {
        decoded = cv::imdecode(bytes, flags);
    } catch (const cv::Exception& failure) {
        logLine("graphics", "Decoding " + path + ": " + failure.what());
        return false;
    }
    picture = preparePicture(decoded);
    return !picture.empty();
}

// `still` receives the one picture of a file that is not moving after all;
// `message` the reader's sentence when it refused the file.
bool readMovingInto(const std::string& path, GraphicContent& content, std::string& message, cv::Mat* still = nullptr) {
    MovingSource source;
    cv::Mat first;
    // Even on failure `first` may hold a picture, when the file had exactly one. The content's
    // fields are filled only after success, so a failed try leaves nothing behind for the still
    // route.
    if (!readMoving(path, source, first, &message)) {
        if (still)
            *still = first;
        return false;
    }
    content.movingFile = source.movingFile;
    content.movingData = source.movingData;
    content.repeat = source.repeat;
    content.picture = first;
    return true;
}

} // namespace

std::string fileName(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string fileExtension(const std::string& name) {
    // Searches the whole string, so pass a name without its folders: "a.b/c" would give ".b/c".
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return "";
    std::string extension = name.substr(dot);
    // The unsigned char matters: std::tolower is undefined for negative values, which the bytes of
    // a UTF-8 name can be.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return extension;
}

FileKind fileKind(const std::string& name) {
    std::string extension = fileExtension(name);
    auto among = [&](std::initializer_list<const char*> list) {
        return std::any_of(list.begin(), list.end(), [&](const char* e) { return extension == e; });
    };
    if (among({".glb", ".gltf", ".obj"}))
        return FileKind::Model;
    if (among({".mov", ".mp4", ".m4v", ".webm", ".mkv", ".avi"}))
        return FileKind::Video;
    if (among({".gif", ".png", ".apng", ".webp"}))
        return FileKind::MaybeMoving;
    // Unknown and absent extensions end up here too; the file's first bytes then decide whether it
    // is a picture.
    return FileKind::Still;
}

cv::Mat preparePicture(const cv::Mat& decoded) {
    if (decoded.empty())
        return {};
    cv::Mat eight = decoded;
    // 65535 / 257 is exactly 255, so full white and full opacity survive the conversion.
    if (decoded.depth() == CV_16U)
        decoded.convertTo(eight, CV_8U, 1.0 / 257);
    if (eight.depth() != CV_8U)
        return {};
    cv::Mat bgra;
    switch (eight.channels()) {
    case 1:
        cv::cvtColor(eight, bgra, cv::COLOR_GRAY2BGRA);
        break;
    case 3:
        cv::cvtColor(eight, bgra, cv::COLOR_BGR2BGRA);
        break;
    case 4:
        // No pixels are copied here, so a picture that also needs no shrinking is returned sharing
        // its memory with `decoded`.
        bgra = eight;
        break;
    default:
        return {};
    }
    int longer = std::max(bgra.cols, bgra.rows);
    if (longer > longestSide) {
        // The longer side is set to the limit itself and only the shorter one is rounded: 8000 ×
        // 3000 has a scale of 0.512 and becomes 4096 × 1536.
        double scale = double(longestSide) / longer;
        cv::Size size = bgra.cols >= bgra.rows ? cv::Size(longestSide, cvRound(bgra.rows * scale))
                                               : cv::Size(cvRound(bgra.cols * scale), longestSide);
        cv::Mat smaller;
        // INTER_AREA averages the source pixels each result pixel covers, which keeps fine detail
        // from turning into moiré.
        cv::resize(bgra, smaller, size, 0, 0, cv::INTER_AREA);
        bgra = smaller;
    }
    return bgra;
}

std::string loadModel(const std::string& path, std::shared_ptr<const Model>& model, const std::atomic<bool>* stop) {
    try {
        model = std::make_shared<const Model>(readModelFile(path, stop));
        return "";
    } catch (const Bad& bad) {
        logLine("graphics", std::string("model ") + fileName(path) + ": " + bad.what());
        return bad.what();
    } catch (const std::exception& failure) {
        logLine("graphics", std::string("model ") + fileName(path) + ": " + failure.what());
        return "This 3D file could not be read.";
    }
}

bool loadGraphic(const std::string& path, GraphicContent& content, std::string& message,
                 const std::atomic<bool>* stop) {
    message.clear();
    // Everything is gathered here and moved to `content` at the very end, so each early return
    // leaves the caller's content as it was.
    GraphicContent loaded;
    loaded.name = fileName(path);
    switch (fileKind(loaded.name)) {
    case FileKind::Model:
        message = loadModel(path, loaded.model, stop);
        if (!message.empty())
            return false;
        // The flag may have been set after the last step of reading, when loadModel still
        // succeeds; this saves drawing a view nobody wants.
        if (stop && stop->load()) {
            message = modelLoadStopped;
            return false;
        }
        loaded.picture = renderView(*loaded.model, modelViewSize);
        break;
    case FileKind::Video:
        if (!readMovingInto(path, loaded, message))
            return false;
        break;
    case FileKind::MaybeMoving:
        // A picture with one frame, or one the video decoder cannot read, is still.
        {
            // A still GIF is beyond the picture decoder; the video decoder's one picture serves.
            cv::Mat still;
            if (readMovingInto(path, loaded, message, &still))
                break;
            if (!message.empty())
                return false; // refused, not merely unreadable as moving
            if (loadStillPicture(path, loaded.picture, message))
                break;
            // The moving reader's single picture is used only if the picture decoder gave no
            // reason. A picture it refused as too large must not get in this way.
            if (still.empty() || !message.empty())
                return false;
            loaded.picture = still;
            break;
        }
    case FileKind::Still:
        if (!loadStillPicture(path, loaded.picture, message))
            return false;
        break;
    }
    content = std::move(loaded);
    return true;
}

GraphicContent samplePicture() {
    GraphicContent content;
    content.name = "Sample logo";
    // The background is transparent but white, so the smoothed edges of the light shapes blend
    // towards a similar colour instead of a dark one.
    cv::Mat picture(512, 1280, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    const cv::Scalar light(250, 250, 250, 255);
    cv::circle(picture, {256, 256}, 200, light, cv::FILLED, cv::LINE_AA);
    // Colours are in BGR order, so this is orange. Its radius is 32 less than the disc beneath,
    // which leaves a light ring.
    cv::circle(picture, {256, 256}, 168, cv::Scalar(30, 120, 245, 255), cv::FILLED, cv::LINE_AA);
    const cv::Point triangle[] = {{204, 160}, {204, 352}, {368, 256}};
    cv::fillConvexPoly(picture, triangle, 3, light, cv::LINE_AA);
    cv::putText(picture, "YOUR", {500, 235}, cv::FONT_HERSHEY_DUPLEX, 6.2, light, 26, cv::LINE_AA);
    cv::putText(picture, "LOGO", {500, 440}, cv::FONT_HERSHEY_DUPLEX, 6.2, light, 26, cv::LINE_AA);
    content.picture = picture;
    return content;
}

} // namespace vdt
