#include "graphics/load.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "frame/log.h"
#include "graphics/file_bytes.h"
#include "graphics/moving.h"
#include "models/prepare.h"

namespace vdt {

namespace {

constexpr int longestSide = 4096;

// Only the picture kinds a graphic may be reach the decoder: OpenCV hands
// other bytes to whichever of its decoders claims them, whatever the file's
// name, and some of those (DICOM among them) abort the process on a damaged file.
bool isGraphicPicture(const std::vector<uint8_t>& bytes) {
    auto startsWith = [&](const char* signature, size_t length, size_t at = 0) {
        return bytes.size() >= at + length && std::memcmp(bytes.data() + at, signature, length) == 0;
    };
    return startsWith("\x89PNG\r\n\x1a\n", 8) || startsWith("\xFF\xD8\xFF", 3) || startsWith("BM", 2) ||
           startsWith("II*\0", 4) || startsWith("MM\0*", 4) || (startsWith("RIFF", 4) && startsWith("WEBP", 4, 8));
}

bool loadStillPicture(const std::string& path, cv::Mat& picture) {
    std::vector<uint8_t> bytes;
    if (!readFileBytes(path, bytes) || !isGraphicPicture(bytes))
        return false;
    cv::Mat decoded;
    try {
        decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception& failure) {
        logLine("graphics", "Decoding " + path + ": " + failure.what());
        return false;
    }
    picture = preparePicture(decoded);
    return !picture.empty();
}

// `still` receives the one picture of a file that is not moving after all.
bool readMovingInto(const std::string& path, GraphicContent& content, cv::Mat* still = nullptr) {
    MovingSource source;
    cv::Mat first;
    if (!readMoving(path, source, first)) {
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
    size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return "";
    std::string extension = name.substr(dot);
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
    return FileKind::Still;
}

cv::Mat preparePicture(const cv::Mat& decoded) {
    if (decoded.empty())
        return {};
    cv::Mat eight = decoded;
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
        bgra = eight;
        break;
    default:
        return {};
    }
    int longer = std::max(bgra.cols, bgra.rows);
    if (longer > longestSide) {
        double scale = double(longestSide) / longer;
        cv::Size size = bgra.cols >= bgra.rows ? cv::Size(longestSide, cvRound(bgra.rows * scale))
                                               : cv::Size(cvRound(bgra.cols * scale), longestSide);
        cv::Mat smaller;
        cv::resize(bgra, smaller, size, 0, 0, cv::INTER_AREA);
        bgra = smaller;
    }
    return bgra;
}

std::string loadModel(const std::string& path, std::shared_ptr<const Model>& model) {
    try {
        model = std::make_shared<const Model>(readModelFile(path));
        return "";
    } catch (const Bad& bad) {
        logLine("graphics", std::string("model ") + fileName(path) + ": " + bad.what());
        return bad.what();
    } catch (const std::exception& failure) {
        logLine("graphics", std::string("model ") + fileName(path) + ": " + failure.what());
        return "This 3D file could not be read.";
    }
}

bool loadGraphic(const std::string& path, GraphicContent& content, std::string& message) {
    message.clear();
    GraphicContent loaded;
    loaded.name = fileName(path);
    switch (fileKind(loaded.name)) {
    case FileKind::Model:
        message = loadModel(path, loaded.model);
        if (!message.empty())
            return false;
        loaded.picture = renderView(*loaded.model, modelViewSize);
        break;
    case FileKind::Video:
        if (!readMovingInto(path, loaded))
            return false;
        break;
    case FileKind::MaybeMoving:
        // A picture with one frame, or one the video decoder cannot read, is still.
        {
            // A still GIF is beyond the picture decoder; the video decoder's one picture serves.
            cv::Mat still;
            if (readMovingInto(path, loaded, &still) || loadStillPicture(path, loaded.picture))
                break;
            if (still.empty())
                return false;
            loaded.picture = still;
            break;
        }
    case FileKind::Still:
        if (!loadStillPicture(path, loaded.picture))
            return false;
        break;
    }
    content = std::move(loaded);
    return true;
}

GraphicContent samplePicture() {
    GraphicContent content;
    content.name = "Sample logo";
    cv::Mat picture(512, 1280, CV_8UC4, cv::Scalar(255, 255, 255, 0));
    const cv::Scalar light(250, 250, 250, 255);
    cv::circle(picture, {256, 256}, 200, light, cv::FILLED, cv::LINE_AA);
    cv::circle(picture, {256, 256}, 168, cv::Scalar(30, 120, 245, 255), cv::FILLED, cv::LINE_AA);
    const cv::Point triangle[] = {{204, 160}, {204, 352}, {368, 256}};
    cv::fillConvexPoly(picture, triangle, 3, light, cv::LINE_AA);
    cv::putText(picture, "YOUR", {500, 235}, cv::FONT_HERSHEY_DUPLEX, 6.2, light, 26, cv::LINE_AA);
    cv::putText(picture, "LOGO", {500, 440}, cv::FONT_HERSHEY_DUPLEX, 6.2, light, 26, cv::LINE_AA);
    content.picture = picture;
    return content;
}

} // namespace vdt
