// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "engine/measure.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "tracking/field.h"

namespace vdt {

namespace {

// Measures the colours of the field and its painted lines from a video frame and keeps the scene
// settings in step with the tracker. The colour path reads single pixels of any supported format
// as RGB, takes medians inside the field polygon, and looks for lines only within a coarse mask of
// the dominant ground colour. The other functions adjust the corners, field size, graphics and
// lens curve; they remember which scan and which lens fit they have handled, so each is acted on
// once.
constexpr int gridWidth = 320;

std::array<float, 3> fromYuv(const VideoFrame& frame, int Y, int U, int V) {
    float y = Y / 255.0f, u = U / 255.0f - 128 / 255.0f, v = V / 255.0f - 128 / 255.0f;
    // Limited-range video holds luma in 16 to 235 and chroma in 224 steps around 128, so Y = 235
    // becomes (235 - 16) / 219 = 1.
    if (!frame.fullRange) {
        y = (y - 16 / 255.0f) * 255 / 219.0f;
        u *= 255 / 224.0f;
        v *= 255 / 224.0f;
    }
    float r, g, b;
    if (frame.bt709) {
        r = y + 1.5748f * v;
        g = y - 0.1873f * u - 0.4681f * v;
        b = y + 1.8556f * u;
    } else {
        r = y + 1.402f * v;
        g = y - 0.3441f * u - 0.7141f * v;
        b = y + 1.772f * u;
    }
    return {std::clamp(r, 0.0f, 1.0f), std::clamp(g, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f)};
}

const uint8_t* row(const VideoFrame& frame, int plane, int y) {
    return frame.planes[plane] + size_t(y) * frame.strides[plane];
}

// Blue and red differences scaled to -0.5 to 0.5, worked out from RGB so that every source format
// ends up in the same colour plane. Taking out the luma makes grass in sun and in shade lie closer
// together.
cv::Vec2f chromaOf(const std::array<float, 3>& c) {
    float y = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
    return {(c[2] - y) * 0.5389f, (c[0] - y) * 0.635f};
}

// Needs at least one value and reorders the vector. For an even count it takes the upper of the
// two middle values, the third smallest of four.
float median(std::vector<float>& values) {
    auto middle = values.begin() + std::ptrdiff_t(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

} // namespace

std::array<float, 3> colourAt(const VideoFrame& frame, int x, int y) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.planes[0])
        return {0, 0, 0};
    // Positions outside the picture read the nearest edge pixel.
    x = std::clamp(x, 0, frame.width - 1);
    y = std::clamp(y, 0, frame.height - 1);
    switch (frame.format) {
    case PixelFormat::BGRA: {
        const uint8_t* p = row(frame, 0, y) + 4 * x;
        return {p[2] / 255.0f, p[1] / 255.0f, p[0] / 255.0f};
    }
    case PixelFormat::YUY2: {
        const uint8_t* p = row(frame, 0, y);
        // Two pixels share four bytes and one chroma pair: for x = 5 the luma is byte 10, and U
        // and V are bytes 9 and 11 of the group starting at 8.
        int pair = 4 * (x / 2);
        return fromYuv(frame, p[2 * x], p[pair + 1], p[pair + 3]);
    }
    case PixelFormat::UYVY: {
        const uint8_t* p = row(frame, 0, y);
        int pair = 4 * (x / 2);
        return fromYuv(frame, p[2 * x + 1], p[pair], p[pair + 2]);
    }
    case PixelFormat::NV12: {
        const uint8_t* uv = row(frame, 1, y / 2) + 2 * (x / 2);
        return fromYuv(frame, row(frame, 0, y)[x], uv[0], uv[1]);
    }
    case PixelFormat::I420:
        return fromYuv(frame, row(frame, 0, y)[x], row(frame, 1, y / 2)[x / 2], row(frame, 2, y / 2)[x / 2]);
    default:
        return {0, 0, 0};
    }
}

// Finds the commonest chroma, gathers the cells close to it and keeps their largest connected
// patch. The mask has the size of the coarse grid, not of the frame, and is empty when no
// convincing ground colour is found.
cv::Mat grassMask(const VideoFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.planes[0])
        return {};
    int w = frame.width, h = frame.height;
    // Keeps the picture's proportions: 1920 x 1080 gives 180 rows, each cell standing for 6 x 6
    // pixels and read at its middle.
    int d = std::max(1, h * gridWidth / w);
    cv::Mat chroma(d, gridWidth, CV_32FC2);
    for (int i = 0; i < d; i++)
        for (int j = 0; j < gridWidth; j++)
            chroma.at<cv::Vec2f>(i, j) = chromaOf(colourAt(frame, (2 * j + 1) * w / 640, (2 * i + 1) * h / (2 * d)));

    // Only the rows below the top quarter vote: the sky and stands sit up there.
    int firstRow = d / 4 + 1;
    cv::Mat histogram = cv::Mat::zeros(48, 48, CV_32SC1);
    // 48 bins of 0.0125 cover -0.3 to 0.3; stronger colours fall into the outermost bins.
    auto bin = [](float c) { return std::clamp(int(std::floor((c + 0.3f) / 0.6f * 48)), 0, 47); };
    for (int i = firstRow; i < d; i++)
        for (int j = 0; j < gridWidth; j++) {
            cv::Vec2f c = chroma.at<cv::Vec2f>(i, j);
            histogram.at<int>(bin(c[0]), bin(c[1]))++;
        }
    cv::Point fullest;
    cv::minMaxLoc(histogram, nullptr, nullptr, nullptr, &fullest);
    // The first chroma value chose the histogram's row and the second its column, so y comes
    // before x here. The half takes the middle of the bin.
    cv::Vec2f estimate((fullest.y + 0.5f) / 48 * 0.6f - 0.3f, (fullest.x + 0.5f) / 48 * 0.6f - 0.3f);
    // Refines the bin's centre to the mean of the cells within 0.03 of it, three times over; with
    // no cell that near, the estimate stays.
    for (int round = 0; round < 3; round++) {
        cv::Vec2f sum(0, 0);
        int count = 0;
        for (int i = firstRow; i < d; i++)
            for (int j = 0; j < gridWidth; j++) {
                cv::Vec2f c = chroma.at<cv::Vec2f>(i, j);
                if (cv::norm(c - estimate) <= 0.03) {
                    sum += c;
                    count++;
                }
            }
        if (count > 0)
            estimate = sum / float(count);
    }
    // A dominant colour this close to grey is no grass.
    if (cv::norm(estimate) <= 0.02)
        return {};

    cv::Mat mask(d, gridWidth, CV_8UC1);
    for (int i = 0; i < d; i++)
        for (int j = 0; j < gridWidth; j++)
            mask.at<uint8_t>(i, j) = cv::norm(chroma.at<cv::Vec2f>(i, j) - estimate) <= 0.045 ? 255 : 0;
    // Closing comes first so that narrow gaps, such as painted lines, become part of the grass;
    // opening then removes small specks and thin bridges. The other way round, opening could widen
    // those gaps before they were filled.
    cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, cv::getStructuringElement(cv::MORPH_ELLIPSE, {5, 5}));
    cv::morphologyEx(mask, mask, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}));

    cv::Mat labels, stats, centroids;
    int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    int largest = 0, largestArea = 0;
    // Label 0 is the background and takes no part.
    for (int label = 1; label < count; label++) {
        int area = stats.at<int>(label, cv::CC_STAT_AREA);
        if (area > largestArea) {
            largest = label;
            largestArea = area;
        }
    }
    // The patch must fill a fifth of the grid, 11520 of 57600 cells at 320 x 180.
    if (largest == 0 || largestArea < 0.2 * d * gridWidth)
        return {};
    cv::Mat grass = labels == largest;
    cv::erode(grass, grass, cv::getStructuringElement(cv::MORPH_RECT, {3, 3}));
    return grass;
}

// Returns false, with the settings untouched, when there is nothing to sample. Once the field
// colour is found it returns true, even if no lines are: the line colour is then white.
bool measureFieldColour(const VideoFrame& frame, const std::vector<cv::Point2f>& polygon, SceneSettings& settings) {
    if (polygon.size() < 3 || frame.width <= 0 || frame.height <= 0 || !frame.planes[0])
        return false;
    cv::Rect box = cv::boundingRect(polygon) & cv::Rect(0, 0, frame.width, frame.height);
    if (box.empty())
        return false;
    // Aims at about 4000 samples in the box: 1000 x 400 pixels give a step of 10.
    int step = std::max(1, int(std::floor(std::sqrt(box.area() / 4000.0))));
    std::vector<float> channels[3];
    for (int y = box.y; y < box.y + box.height; y += step)
        for (int x = box.x; x < box.x + box.width; x += step) {
            if (cv::pointPolygonTest(polygon, cv::Point2f(float(x), float(y)), false) < 0)
                continue;
            auto colour = colourAt(frame, x, y);
            for (int c = 0; c < 3; c++)
                channels[c].push_back(colour[size_t(c)]);
        }
    if (channels[0].empty())
        return false;

    settings.lineColour = {1, 1, 1};
    settings.colourMeasured = 1;
    // Each channel's median is taken by itself, so players and lines covering less than half of
    // the samples shift it little.
    for (int c = 0; c < 3; c++)
        settings.fieldColour[size_t(c)] = median(channels[c]);

    // Painted lines: grey pixels clearly brighter than the grass around them.
    cv::Mat grass = grassMask(frame);
    if (grass.empty())
        return true;
    // Nearest-neighbour scaling keeps the mask at its two values, with no in-between greys at the
    // edges.
    cv::resize(grass, grass, {frame.width, frame.height}, 0, 0, cv::INTER_NEAREST);
    cv::Mat luma = lumaOf(frame), local;
    cv::blur(luma, local, {31, 31});
    std::vector<std::array<float, 3>> lines;
    for (int y = 2; y < frame.height - 2; y += 2)
        for (int x = 2; x < frame.width - 2; x++) {
            if (!grass.at<uint8_t>(y, x) || luma.at<uint8_t>(y, x) <= local.at<uint8_t>(y, x) + 28)
                continue;
            auto colour = colourAt(frame, x, y);
            auto [low, high] = std::minmax({colour[0], colour[1], colour[2]});
            // The spread between channels must stay under 22 percent of the brightest: (0.8, 0.85,
            // 0.75) passes, a green of (0.3, 0.5, 0.2) doesn't.
            if (high - low < 0.22f * high)
                lines.push_back(colour);
        }
    if (lines.size() < 150)
        return true;
    std::sort(lines.begin(), lines.end(), [](auto& a, auto& b) { return a[0] + a[1] + a[2] < b[0] + b[1] + b[2]; });
    // Averages the part from 30 to 60 percent by brightness, leaving out dim pixels mixed with
    // grass and the brightest highlights. The minimum of 150 above leaves at least 45 pixels to
    // divide by.
    size_t from = lines.size() * 3 / 10, to = lines.size() * 6 / 10;
    std::array<float, 3> sum = {0, 0, 0};
    for (size_t i = from; i < to; i++)
        for (size_t c = 0; c < 3; c++)
            sum[c] += lines[i][c];
    for (size_t c = 0; c < 3; c++)
        settings.lineColour[c] = sum[c] / float(to - from);
    return true;
}

// The stored corners are first carried into the current picture by the tracking and the lens, so
// the status has to belong to this same frame.
bool measureInsideRectangle(const VideoFrame& frame, const EngineStatus& status, SceneSettings& settings) {
    auto polygon =
        cornersInPicture(settings.corners, status.tracking.homography, status.lensNow, {frame.width, frame.height});
    return measureFieldColour(frame, polygon, settings);
}

void resetCorners(SceneSettings& settings, int frameWidth, int frameHeight) {
    if (frameWidth <= 0 || frameHeight <= 0)
        return;
    settings.corners = defaultCorners(frameWidth, frameHeight);
    settings.postHeight = 1;
    settings.postLean = 0;
    settings.viewAngle = -1;
    // Goes through setFieldSize so that the graphics are rescaled along with the rectangle and
    // keep their relative places.
    setFieldSize(settings, defaultFieldWidth, defaultFieldLength);
}

void keepGraphicsOnRectangle(std::vector<GraphicSettings>& graphics, float oldWidth, float oldLength, float newWidth,
                             float newLength) {
    if (oldWidth == newWidth && oldLength == newLength)
        return;
    // Going from 10 to 20 wide moves a graphic from x = 3 to 6 and doubles its width. The old
    // sizes are divisors and mustn't be zero.
    float across = newWidth / oldWidth, away = newLength / oldLength;
    for (auto& graphic : graphics) {
        graphic.x *= across;
        graphic.width *= across;
        graphic.y *= away;
    }
}

void setFieldSize(SceneSettings& settings, float width, float length) {
    // Must come before the new sizes are stored, as it needs the old ones for the ratio.
    keepGraphicsOnRectangle(settings.graphics, settings.fieldWidth, settings.fieldLength, width, length);
    settings.fieldWidth = width;
    settings.fieldLength = length;
}

// Acts once for each generation and returns true only when the corners were reset. If the restart
// was tracked, the corners are carried over to the new scan instead. Without a frame size the
// generation stays unseen, so a later call still handles it.
bool followNewScan(SceneSettings& settings, const EngineStatus& status) {
    if (status.generation == settings.generationSeen || status.frameWidth <= 0)
        return false;
    bool reset = !status.restartTracked;
    if (reset)
        resetCorners(settings, status.frameWidth, status.frameHeight);
    else
        settings.corners = carryCorners(settings.corners, status.restartHomography, status.lensAtRestart,
                                        status.lensNow, {status.frameWidth, status.frameHeight});
    settings.generationSeen = status.generation;
    return reset;
}

void followLensFit(SceneSettings& settings, const EngineStatus& status, bool measuring, uint64_t& fitsSeen) {
    if (status.lensFits == fitsSeen)
        return;
    // The fit is marked as seen even if it isn't used, so one that arrived while not measuring
    // isn't applied later.
    fitsSeen = status.lensFits;
    const LensFit& fit = status.lensFit;
    // Changes of up to 0.005 are ignored, so the setting doesn't flicker with each new fit: from
    // 0.100, a fit of 0.103 changes nothing.
    if (measuring && fit.pairs > 1 && std::abs(fit.k - settings.lensCurve) > 0.005)
        settings.lensCurve = fit.k;
}

} // namespace vdt
