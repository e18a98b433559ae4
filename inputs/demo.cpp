// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/demo.h"

#include <chrono>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace vdt {

namespace {

// Synthesises a video input: a textured pitch is painted once as one large picture, and each frame
// warps it through a moving virtual camera, draws players over it and adds grain. buildDemoScene
// must fill the scene before any rendering. The camera and the players are plain functions of
// time, so a ground point can be mapped to the picture without rendering. The scene's random
// generator is the shared state: the grass, the grain and then each grainy frame draw from it in
// turn. DemoSource runs this on its own thread at the mode's pace.
constexpr int pitchColumns = 2740;
// At 0.025 m a pixel and an 8 m offset, the columns cover X from -8 to 60.5 m and the rows Y from
// -8 to 76 m.
constexpr int pitchRows = 3360;

// Pitch-picture pixel (u, v) to ground metres.
const cv::Matx33d pixelToGround(0.025, 0, -8, 0, 0.025, -8, 0, 0, 1);

// Bands are 210 pixels (5.25 m) wide. Thirteen of them reach column 2730, so the last is cut to 10
// pixels; an uncut rectangle would leave the matrix and OpenCV would throw.
void drawStripes(cv::Mat& pitch) {
    for (int band = 0, left = 0; left < pitchColumns; band++, left += 210) {
        cv::Rect area(left, 0, std::min(210, pitchColumns - left), pitchRows);
        pitch(area).setTo(band % 2 == 0 ? cv::Scalar(46, 108, 64) : cv::Scalar(52, 122, 74));
    }
}

// The brightness factor of a texture layer is (layer / 128) raised to this
// strength: it gives the pitch the same spread of brightness as adding
// 0.8 × (layer − 128) to every channel (a standard deviation of the luma of
// 14.7 codes over the whole pitch), with the colour kept.
constexpr double grassStrength = 1.1;

// The four noise layers, enlarged to the pitch; drawn from the scene's
// generator in the same order whichever way they are laid on.
std::vector<cv::Mat> grassLayers(cv::RNG& random) {
    const int scales[] = {1, 3, 12, 60};
    const double strengths[] = {14, 18, 9, 6};
    std::vector<cv::Mat> layers;
    for (int i = 0; i < 4; i++) {
        // The extra row and column keep the small picture from being empty or short after the
        // integer division: scale 60 gives 57 x 46 noise pixels, enlarged to blotches of about 1.5
        // m.
        cv::Mat noise(pitchRows / scales[i] + 1, pitchColumns / scales[i] + 1, CV_8UC1), layer;
        random.fill(noise, cv::RNG::NORMAL, 128, strengths[i]);
        cv::resize(noise, layer, {pitchColumns, pitchRows}, 0, 0, cv::INTER_LINEAR);
        layers.push_back(layer);
    }
    return layers;
}

void addGrassTexture(cv::Mat& pitch, const std::vector<cv::Mat>& layers) {
    for (const cv::Mat& layer : layers) {
        cv::Mat layer3;
        cv::cvtColor(layer, layer3, cv::COLOR_GRAY2BGR);
        // The offset is 0.8 x 128, so a layer value of 128 changes nothing and 138 adds 8 to every
        // channel.
        cv::addWeighted(pitch, 1.0, layer3, 0.8, -102.4, pitch);
    }
}

void multiplyGrassTexture(cv::Mat& pitch, const std::vector<cv::Mat>& layers) {
    cv::Mat factorOf(1, 256, CV_32F);
    // A layer has only 256 possible values, so the power is tabulated: 128 gives exactly 1, 64
    // about 0.47 and 255 about 2.13.
    for (int i = 0; i < 256; i++)
        factorOf.at<float>(i) = float(std::pow(i / 128.0, grassStrength));
    // The factors are multiplied together in float and applied once, so the pitch is rounded a
    // single time instead of after every layer.
    cv::Mat bright(pitch.size(), CV_32F, cv::Scalar(1)), factor;
    for (const cv::Mat& layer : layers) {
        cv::LUT(layer, factorOf, factor);
        bright = bright.mul(factor);
    }
    cv::Mat bright3, lit;
    cv::cvtColor(bright, bright3, cv::COLOR_GRAY2BGR);
    pitch.convertTo(lit, CV_32FC3);
    lit = lit.mul(bright3);
    lit.convertTo(pitch, CV_8UC3); // rounded and saturated
}

// Coordinates are (metres + 8) x 40: the goal line X = 0 is column 320, the halfway line at 52.5 m
// is column 2420, and the penalty area's 16.5 m is column 980.
void drawMarkings(cv::Mat& pitch) {
    const cv::Scalar white(225, 232, 228);
    cv::rectangle(pitch, {320, 320}, {2420, 3040}, white, 4, cv::LINE_AA);
    cv::rectangle(pitch, {320, 873}, {980, 2486}, white, 4, cv::LINE_AA);
    cv::rectangle(pitch, {320, 1313}, {540, 2046}, white, 4, cv::LINE_AA);
    cv::circle(pitch, {760, 1680}, 6, white, cv::FILLED, cv::LINE_AA);
    // 53 degrees ends the arc on the penalty area's edge: 760 + 366 x cos 53° is about 980.
    cv::ellipse(pitch, {760, 1680}, {366, 366}, 0, -53, 53, white, 4, cv::LINE_AA);
    cv::ellipse(pitch, {2420, 1680}, {366, 366}, 0, 90, 270, white, 4, cv::LINE_AA);
}

// Callers must look at the depth before using the point: a point behind the camera still divides
// to a finite, mirrored position.
cv::Point2d project(const cv::Matx34d& camera, double x, double y, double* depth) {
    cv::Vec3d p = camera * cv::Vec4d(x, y, 0, 1);
    *depth = p[2];
    return {p[0] / p[2], p[1] / p[2]};
}

} // namespace

// For players 0 to 8, X stays between 8 and 44.8 m and Y between 16 and 52 m, so they never leave
// the marked field.
cv::Point2d demoPlayerPosition(int i, double t) {
    return {12 + 3.6 * i + 4 * std::sin(1.3 * i + 0.6 * t), 34 + 14 * std::sin(2.1 * i) + 4 * std::cos(i + 0.5 * t)};
}

void drawDemoPlayer(cv::Mat& picture, const cv::Matx34d& camera, cv::Point2d ground, int i, double t) {
    double x = ground.x, y = ground.y;
    double footDepth, besideDepth;
    cv::Point2d foot = project(camera, x, y, &footDepth);
    if (footDepth <= 0)
        return;
    cv::Point2d beside = project(camera, x + 1, y, &besideDepth);
    // This is about the length in pixels of one metre at the player's feet, and it scales the
    // whole figure. X grows towards the left of the picture, hence the absolute value.
    double h = std::abs(beside.x - foot.x);
    double swing = 0.18 * h * std::sin(i + 6 * t);

    auto blob = [&](double cx, double cy, double across, double up, cv::Scalar colour) {
        cv::Point centre(cvRound(cx), cvRound(cy));
        // At least one pixel each way, so that a distant player does not shrink to nothing.
        cv::Size axes(std::max(1, int(across)), std::max(1, int(up)));
        cv::ellipse(picture, centre, axes, 0, 0, 360, colour, cv::FILLED, cv::LINE_AA);
    };
    const cv::Scalar shirts[] = {{40, 40, 200}, {235, 235, 235}, {30, 30, 30}, {200, 90, 30}};
    blob(foot.x + swing, foot.y - 0.45 * h, 0.09 * h, 0.45 * h, {110, 140, 190});
    blob(foot.x - swing, foot.y - 0.45 * h, 0.09 * h, 0.45 * h, {110, 140, 190});
    blob(foot.x, foot.y - 1.15 * h, 0.24 * h, 0.38 * h, shirts[i % 4]);
    blob(foot.x, foot.y - 1.68 * h, 0.11 * h, 0.14 * h, {60, 80, 110});
}

DemoScene buildDemoScene(int pictureWidth, int pictureHeight, bool drawPlayers, double grainDeviation,
                         GrassTexture grass) {
    DemoScene scene;
    scene.pictureWidth = pictureWidth;
    scene.pictureHeight = pictureHeight;
    scene.drawPlayers = drawPlayers;
    scene.grainDeviation = grainDeviation;
    scene.grass = grass;
    scene.pitch.create(pitchRows, pitchColumns, CV_8UC3);
    drawStripes(scene.pitch);
    std::vector<cv::Mat> layers = grassLayers(scene.random);
    if (grass == GrassTexture::Additive)
        addGrassTexture(scene.pitch, layers);
    else
        multiplyGrassTexture(scene.pitch, layers);
    // The lines go on after the texture, which would otherwise mottle them.
    drawMarkings(scene.pitch);
    // The 64 spare rows and columns let renderDemo shift its grain window by 0 to 63 pixels each
    // way.
    scene.grain.create(pictureHeight + 64, pictureWidth + 64, CV_8SC4);
    scene.random.fill(scene.grain, cv::RNG::NORMAL, 0, std::max(grainDeviation, 0.01));
    // The conversion saturates at zero: a grain of -3 becomes 0 here and 3 in grainDown.
    scene.grain.convertTo(scene.grainUp, CV_8U);
    scene.grain.convertTo(scene.grainDown, CV_8U, -1); // -(-128) is 128, which fits
    return scene;
}

cv::Matx34d demoProjection(const DemoScene& scene, double t) {
    double a = 0.16 * std::sin(0.55 * t) + 0.05 * std::sin(1.7 * t);
    double b = 0.4 + 0.025 * std::sin(0.8 * t);
    double f = (1.55 + 0.35 * std::sin(0.37 * t)) * scene.pictureWidth;
    double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
    cv::Matx33d K(f, 0, scene.pictureWidth / 2.0, 0, f, scene.pictureHeight / 2.0, 0, 0, 1);
    // The rows are the camera's right, down and forward axes in ground coordinates; with a = 0 it
    // looks along -Y, tilted down by b.
    cv::Matx33d R(-ca, -sa, 0, -sa * sb, ca * sb, -cb, sa * cb, -ca * cb, -sb);
    cv::Vec3d centre(22, 96, 19);
    cv::Vec3d shift = -(R * centre);
    cv::Matx34d Rt(R(0, 0), R(0, 1), R(0, 2), shift[0], R(1, 0), R(1, 1), R(1, 2), shift[1], R(2, 0), R(2, 1), R(2, 2),
                   shift[2]);
    return K * Rt;
}

cv::Matx33d demoGroundToPicture(const DemoScene& scene, double t) {
    cv::Matx34d P = demoProjection(scene, t);
    cv::Matx33d H(P(0, 0), P(0, 1), P(0, 3), P(1, 0), P(1, 1), P(1, 3), P(2, 0), P(2, 1), P(2, 3));
    // Z = 0 makes the projection's third column irrelevant. The divisor is the depth of the ground
    // origin, about 96 m at mid-swing, so it is positive and the scaling moves no picture point.
    return H * (1.0 / H(2, 2));
}

std::array<cv::Point2f, 4> demoPenaltyArea(const DemoScene& scene, double t) {
    // The order is far left, far right, near right, near left, because the camera stands beyond Y
    // = 68 and sees larger X to the left.
    const cv::Point2d ground[4] = {{demoPenaltyAreaDepth, demoPenaltyAreaFrom},
                                   {0, demoPenaltyAreaFrom},
                                   {0, demoPenaltyAreaTo},
                                   {demoPenaltyAreaDepth, demoPenaltyAreaTo}};
    cv::Matx33d toPicture = demoGroundToPicture(scene, t);
    std::array<cv::Point2f, 4> corners;
    for (int i = 0; i < 4; i++) {
        cv::Vec3d p = toPicture * cv::Vec3d(ground[i].x, ground[i].y, 1);
        corners[i] = cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2]));
    }
    return corners;
}

cv::Mat renderDemo(DemoScene& scene, double t) {
    cv::Matx34d camera = demoProjection(scene, t);
    cv::Matx33d pitchToPicture = demoGroundToPicture(scene, t) * pixelToGround;
    cv::Mat picture;
    cv::warpPerspective(scene.pitch, picture, pitchToPicture, {scene.pictureWidth, scene.pictureHeight},
                        cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(70, 66, 62));
    if (scene.drawPlayers)
        for (int i = 0; i < 9; i++)
            drawDemoPlayer(picture, camera, demoPlayerPosition(i, t), i, t);
    cv::Mat bgra;
    cv::cvtColor(picture, bgra, cv::COLOR_BGR2BGRA);
    if (scene.grainDeviation > 0) {
        // Two separate statements fix which draw moves the window vertically and which
        // horizontally; inside one call the order would be unspecified.
        unsigned r1 = scene.random.next();
        unsigned r2 = scene.random.next();
        cv::Rect window(int(r2 % 64), int(r1 % 64), scene.pictureWidth, scene.pictureHeight);
        cv::add(bgra, scene.grainUp(window), bgra);
        cv::subtract(bgra, scene.grainDown(window), bgra);
    }
    return bgra;
}

cv::Mat renderDemoWoven(DemoScene& scene, double t, double fieldSeconds) {
    const cv::Mat lineFilter = (cv::Mat_<float>(3, 1) << 0.25, 0.5, 0.25);
    cv::Mat woven, second;
    // Each moment is filtered before weaving; filtering the woven frame would blend lines of two
    // different times.
    cv::filter2D(renderDemo(scene, t), woven, -1, lineFilter);
    cv::filter2D(renderDemo(scene, t + fieldSeconds), second, -1, lineFilter);
    for (int row = 1; row < woven.rows; row += 2)
        second.row(row).copyTo(woven.row(row));
    return woven;
}

std::optional<DemoMode> demoModeNamed(const std::string& word) {
    if (word.empty())
        return DemoMode{};
    if (word == "1080i25")
        return DemoMode{1920, 1080, 25, true};
    if (word == "1080i29.97")
        return DemoMode{1920, 1080, 30000.0 / 1001, true};
    return std::nullopt;
}

DemoSource::DemoSource(FrameSlot* sink, int pictureWidth, int pictureHeight)
    : DemoSource(sink, DemoMode{pictureWidth, pictureHeight, 30, false}) {}

DemoSource::DemoSource(FrameSlot* sink, DemoMode mode) : sink(sink), mode(mode) {
    thread = std::thread([this] { run(); });
}

DemoSource::~DemoSource() {
    // The flag must be set before the join, or run would never return. The join keeps the thread
    // from using the object or the sink after destruction.
    stop.exchange(true);
    thread.join();
}

void DemoSource::run() {
    DemoScene scene = buildDemoScene(mode.width, mode.height, true, 2.5);
    status.set("");
    double start = nowMs();
    for (uint64_t n = 0; !stop.load(); n++) {
        // Time comes from the frame count, so pacing errors do not add up. When rendering falls
        // behind, frames go out without waiting and none is skipped.
        double t = mode.frameTime(n);
        auto picture = std::make_shared<cv::Mat>(mode.interlaced ? renderDemoWoven(scene, t, mode.fieldSeconds())
                                                                 : renderDemo(scene, t));
        double due = start + t * 1000.0;
        while (nowMs() < due && !stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (stop.load())
            break;
        auto frame = std::make_shared<VideoFrame>(*frameOfPicture(std::move(picture), nowMs(), n + 1));
        frame->fields = mode.interlaced ? FieldOrder::TopFirst : FieldOrder::Progressive;
        sink->put(std::move(frame));
    }
}

} // namespace vdt
