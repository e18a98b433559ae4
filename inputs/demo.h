// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The demo pitch: half a football pitch drawn once, filmed by a virtual
// camera that pans, tilts and zooms over it while nine players run about.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <thread>

#include <opencv2/core.hpp>

#include "inputs/source.h"

namespace vdt {

// How the grass texture is laid on the stripes: as a brightness factor that
// keeps the grass colour, as real grass does, or added as grey to every
// channel, which shifts the colour of the darker blades towards grey (kept
// to compare with).
enum class GrassTexture { Brightness, Additive };

struct DemoScene {
    int pictureWidth = 1280;
    int pictureHeight = 720;
    bool drawPlayers = true;
    double grainDeviation = 2.5;
    GrassTexture grass = GrassTexture::Brightness;
    cv::Mat pitch; // 2740 x 3360 BGR, 40 pixels a metre, 8 m border
    cv::Mat grain; // (height + 64) x (width + 64), signed 8-bit, 4 channels
    // The grain split into its positive and negative parts, so that adding it
    // is two saturating 8-bit operations instead of a mixed-type one.
    cv::Mat grainUp, grainDown;
    cv::RNG random{1234};
};

DemoScene buildDemoScene(int pictureWidth, int pictureHeight, bool drawPlayers, double grainDeviation,
                         GrassTexture grass = GrassTexture::Brightness);

// The camera's picture at time t: BGRA, the scene's size. Uses the scene's
// random generator for the grain, so frames depend on the order they are drawn.
cv::Mat renderDemo(DemoScene& scene, double seconds);

// Ground metres of the demo pitch (X from the goal line, Y across, Z = 0) to
// output picture pixels, exactly as the camera sees them at time t.
cv::Matx33d demoGroundToPicture(const DemoScene& scene, double seconds);

// The camera's 3 x 4 projection of ground metres (X, Y, Z) at time t.
cv::Matx34d demoProjection(const DemoScene& scene, double seconds);

// The penalty area the pitch draws, in ground metres: 16.5 m out from the goal
// line, from 13.825 m to 54.15 m along it.
inline constexpr double demoPenaltyAreaDepth = 16.5, demoPenaltyAreaFrom = 13.825, demoPenaltyAreaTo = 54.15;

// That penalty area in picture pixels at time t, as an operator would drag the
// field's corners onto it; corner 0 is the far left one as the camera sees it.
std::array<cv::Point2f, 4> demoPenaltyArea(const DemoScene& scene, double seconds);

// Where player i stands at time t, in ground metres.
cv::Point2d demoPlayerPosition(int i, double t);

// Draws player i standing at `ground`; a player whose feet are behind the
// camera is left out.
void drawDemoPlayer(cv::Mat& picture, const cv::Matx34d& camera, cv::Point2d ground, int i, double t);

// The camera's picture as an interlaced camera takes it: the top field's lines
// at time t, the bottom field's `fieldSeconds` later, woven into one frame.
// Each field's lines are averaged with the picture's lines above and below
// (1/4, 1/2, 1/4), as such cameras filter their fields so that fine detail
// does not flicker between them; without it every field would be sampled
// from the pitch's finest texture.
cv::Mat renderDemoWoven(DemoScene& scene, double seconds, double fieldSeconds);

// The demo's picture size and pace: progressive by default, or interlaced
// (two fields half a frame apart in each frame, top field first).
struct DemoMode {
    int width = 1280, height = 720;
    double rate = 30; // frames a second
    bool interlaced = false;

    // When frame n (0, 1, 2 ...) is taken, and its second field; seconds.
    double frameTime(uint64_t n) const { return double(n) / rate; }
    double fieldSeconds() const { return 0.5 / rate; }
};

// The modes an input choice names in its value: "" the progressive default,
// "1080i25" and "1080i29.97" the interlaced ones; nothing for any other word.
std::optional<DemoMode> demoModeNamed(const std::string& word);

class DemoSource final : public Source {
public:
    explicit DemoSource(FrameSlot* sink, int pictureWidth = 1280, int pictureHeight = 720);
    DemoSource(FrameSlot* sink, DemoMode mode);
    ~DemoSource() override;
    std::string statusText() override { return status.get(); }

private:
    void run();

    FrameSlot* sink;
    std::atomic<bool> stop{false};
    SourceStatus status{"Preparing the demo pitch"};
    DemoMode mode;
    std::thread thread;
};

} // namespace vdt
