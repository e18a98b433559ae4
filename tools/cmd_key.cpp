// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool key: how well the player key keeps the demo's players in
// front of a flat graphic. The demo is drawn twice per frame, with and
// without its players and with the same grain, and the players once more
// alone to know how much of each pixel they cover. The default flat graphic
// lies under a player each frame; it is laid over the frame without players
// too, with the key off, for what a player's outline should be mixed with.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "compositor/compositor.h"
#include "compositor/gpu_context.h"
#include "engine/arrange.h"
#include "engine/measure.h"
#include "graphics/load.h"
#include "inputs/demo.h"
#include "tools/figures.h"
#include "tools/key_score.h"
#include "tools/options.h"

namespace vdt::tool {

namespace {

// The finished picture as 8-bit BGRA.
cv::Mat readOutput(const Compositor& compositor) {
    return readPicture(compositor.outputTexture());
}

// How much of each pixel the demo's players cover (255 all): drawn over
// black and over white, a pixel changes by what they leave uncovered.
cv::Mat playerCoverage(const DemoScene& scene, double t) {
    cv::Mat overBlack(scene.pictureHeight, scene.pictureWidth, CV_8UC3, cv::Scalar::all(0));
    cv::Mat overWhite(overBlack.size(), CV_8UC3, cv::Scalar::all(255));
    cv::Matx34d camera = demoProjection(scene, t);
    for (int i = 0; i < 9; ++i) {
        drawDemoPlayer(overBlack, camera, demoPlayerPosition(i, t), i, t);
        drawDemoPlayer(overWhite, camera, demoPlayerPosition(i, t), i, t);
    }
    cv::Mat uncovered, coverage;
    cv::cvtColor(overWhite - overBlack, uncovered, cv::COLOR_BGR2GRAY);
    cv::subtract(cv::Scalar::all(255), uncovered, coverage);
    return coverage;
}

GrassTexture grassOption(const Options& options) {
    std::string grass = options.text("grass", "brightness");
    if (grass == "brightness")
        return GrassTexture::Brightness;
    if (grass == "additive")
        return GrassTexture::Additive;
    throw std::runtime_error("The option --grass needs \"brightness\" or \"additive\", not \"" + grass + "\".");
}

double finishedAfter(double start) {
    finishGpu();
    return nowMs() - start;
}

} // namespace

int runKey(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    if (choice.kind != InputKind::Demo)
        throw std::runtime_error("The key command needs the demo pitch, whose players are known.");
    double frames = options.number("frames", 30);
    if (frames < 1 || frames > 100000)
        throw std::runtime_error("The option --frames needs a number from 1 to 100000.");
    int width = 1280, height = 720;
    if (options.has("size"))
        parseSize(options.text("size", ""), &width, &height);

    GpuContext context;
    context.makeCurrent();
    struct Release {
        ~Release() { GpuContext::releaseCurrent(); }
    } release;
    GrassTexture grass = grassOption(options);
    Compositor compositor; // goes before the context stops being current
    DemoScene withPlayers = buildDemoScene(width, height, true, 2.5, grass);
    DemoScene withoutPlayers = buildDemoScene(width, height, false, 2.5, grass);

    GraphicContent logo = samplePicture();
    const uint64_t id = 0, coverageId = 1;
    compositor.uploadGraphic(id, logo.picture);
    cv::Mat coverageLogo(logo.picture.size(), CV_8UC4, cv::Scalar::all(255));
    cv::mixChannels(logo.picture, coverageLogo, {3, 3});
    compositor.uploadGraphic(coverageId, coverageLogo);
    cv::Mat black(height, width, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    std::vector<GraphicSettings> graphics(1);
    graphics[0].id = id;
    graphics[0].turn = 180; // reads the right way up from the demo camera
    std::vector<GraphicFrame> graphicFrames(1);
    graphicFrames[0].fade = 1;
    graphicFrames[0].aspect = double(logo.picture.cols) / logo.picture.rows;

    KeyScore score;
    int counted = 0;
    std::vector<double> compositeTimes, copyTimes;
    cv::Mat saved;
    const std::vector<cv::Point2f> wholePicture{
        {0, 0}, {float(width - 1), 0}, {float(width - 1), float(height - 1)}, {0, float(height - 1)}};
    for (int i = 0; i < int(frames); ++i) {
        double t = i / 30.0;
        cv::Mat picture = renderDemo(withPlayers, t);
        cv::Mat ground = renderDemo(withoutPlayers, t);
        VideoFrame frame = frameOfPicture(picture);
        // Measured as the operator would: the engine's own measurement of the
        // picture as it comes, players and all.
        SceneSettings measured;
        measureFieldColour(frame, wholePicture, measured);
        LayerColours colours{true, measured.fieldColour, measured.lineColour};

        FrameGeometry geometry;
        geometry.fieldUsable = true;
        // The demo's ground axes seen from its camera are mirrored; the field
        // rectangle's y runs the other way so that the logo reads.
        geometry.toFrame = demoGroundToPicture(withPlayers, t) * cv::Matx33d(1, 0, 0, 0, -1, 0, 0, 0, 1);
        geometry.width = width;
        geometry.height = height;
        geometry.trackingFade = geometry.onAirFade = 1;

        // The graphic lies under a player, on grass: painted lines stay in
        // front of it as well, and the truth here is the players alone.
        cv::Mat nearPaint = nearPaintOf(ground), footprint;
        std::vector<DrawItem> items;
        for (int k = 0; k < 9; ++k) {
            cv::Point2d under = demoPlayerPosition((i + k) % 9, t);
            graphics[0].x = float(under.x);
            graphics[0].y = float(-under.y);
            items = arrangeGraphics(graphics, graphicFrames, geometry);
            if (items.empty())
                continue;
            // The graphic's own alpha as the GPU samples it: its alpha in
            // white, with a neutral look and no key, over black.
            DrawItem coverage = items[0];
            coverage.id = coverageId;
            coverage.look = {1, 0, 0, 1, 1, 0, 0, 0, coverage.look[8], 0, 0, 0};
            coverage.playersInFront = false;
            compositor.upload(frameOfPicture(black), colours.field, true);
            compositor.drawItems(frameOfPicture(black), {coverage}, colours, 0, 0);
            footprint = footprintOf(readOutput(compositor));
            if (!overlaps(footprint, nearPaint))
                break;
            items.clear();
        }
        if (items.empty())
            continue;
        ++counted;

        compositor.upload(frame, colours.field, true);
        finishGpu();
        double start = nowMs();
        compositor.drawEmptyLayer();
        copyTimes.push_back(finishedAfter(start));
        start = nowMs();
        compositor.drawItems(frame, items, colours, uint32_t(i), 0);
        compositeTimes.push_back(finishedAfter(start));
        cv::Mat output = readOutput(compositor);
        if (options.has("save") && (saved.empty() || i == int(frames) / 2))
            saved = output;

        std::vector<DrawItem> unkeyed = items;
        unkeyed[0].playersInFront = false;
        VideoFrame groundFrame = frameOfPicture(ground);
        compositor.upload(groundFrame, colours.field, true);
        compositor.drawItems(groundFrame, unkeyed, colours, uint32_t(i), 0);
        cv::Mat laidOut = readOutput(compositor);
        score.add(picture, output, laidOut, footprint, playerCoverage(withPlayers, t));
    }
    if (!saved.empty() && !cv::imwrite(options.text("save", ""), saved))
        throw std::runtime_error("The picture could not be saved to \"" + options.text("save", "") + "\".");

    std::fprintf(stderr,
                 "%d of %d frames of %d x %d had a player on grass; over the graphic %.0f player pixels, %.0f on "
                 "their outlines, %.0f where the graphic looks like the picture\n",
                 counted, int(frames), width, height, score.playerPixels(), score.edgePixels, score.unchanged);
    const KeyMisses& m = score.misses;
    std::fprintf(stderr,
                 "grass kept in front: %.0f on plain grass, %.0f beside players; player pixels covered: %.0f on their "
                 "outlines, %.0f inside\n",
                 m.onGrass, m.besidePlayers, m.onOutlines, m.inside);
    std::printf("%s\n", JsonLine()
                            .add("frames", frames)
                            .add("framesCounted", counted)
                            .add("playerPixels", score.playerPixels())
                            .add("precision", score.precision())
                            .add("recall", score.recall())
                            .add("f1", score.f1())
                            .add("edgePixels", score.edgePixels)
                            .add("edgeErrorCodes", score.edgeErrorCodes())
                            .add("grassOnPlainGrass", m.onGrass)
                            .add("grassBesidePlayers", m.besidePlayers)
                            .add("coveredOnOutlines", m.onOutlines)
                            .add("coveredInside", m.inside)
                            .add("compositeMs", percentile(compositeTimes, 0.5))
                            .add("copyMs", percentile(copyTimes, 0.5))
                            .str()
                            .c_str());
    return 0;
}

// The options key takes: "name=" with a value, "name?" with or without one.
const char* const keyOptions[] = {
    // clang-format off
    "input=",
    "frames=",
    "size=",
    "grass=",
    "save=",
    // clang-format on
};

extern const Subcommand keyCommand = {
    "key", runKey, keyOptions,
    "key --input demo [--frames N] [--size WxH] [--grass brightness|additive] [--save PATH]\n"
    "    composites the default flat graphic under the demo's players and reports the player key's\n"
    "    precision, recall and F1 where the players cover a pixel from 0.9 or up to 0.1, the mean error\n"
    "    in codes of the mixture on their outlines between, the misses by kind, and the times of the\n"
    "    layer and of a plain copy; --grass additive draws the demo's grass texture added as grey;\n"
    "    --save keeps the middle frame as a picture"};

} // namespace vdt::tool
