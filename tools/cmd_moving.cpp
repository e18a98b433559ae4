// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool moving: plays an animation or video through the program's
// player at 30 frames a second of engine time and reports how it kept up.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>

#include "frame/frame.h"
#include "graphics/moving.h"
#include "tools/figures.h"
#include "tools/options.h"

namespace vdt::tool {

namespace {

// Finds the lowest alpha value in the picture, so a single pixel below 255 is enough to count as
// see-through. A picture without four channels has no alpha to look at and counts as opaque.
bool seeThrough(const cv::Mat& picture) {
    if (picture.channels() != 4)
        return false;
    cv::Mat alpha;
    cv::extractChannel(picture, alpha, 3);
    double lowest = 255;
    cv::minMaxLoc(alpha, &lowest);
    return lowest < 255;
}

} // namespace

// Plays against the clock: each turn of the loop waits for its tick, asks the player for the
// picture due then and notes its size and alpha. The decoding figures come from the player's own
// statistics, read after the last tick.
int runMoving(const Options& options) {
    std::string path = options.text("path", "");
    if (path.empty())
        throw std::runtime_error("The subcommand moving needs the path of an animation or video.");
    double seconds = options.seconds(30);
    MovingSource source;
    cv::Mat first;
    // A file that cannot be read still gives one JSON line on standard output, so a caller can
    // parse the result either way.
    if (!readMoving(path, source, first)) {
        std::printf("%s\n", JsonLine()
                                .add("frames", 0)
                                .add("problem", "This file is not an animation or video "
                                                "that can be played.")
                                .str()
                                .c_str());
        return 1;
    }
    auto player = makePlayer(source);
    constexpr double frameMs = 1000.0 / 30;
    double start = nowMs();
    // The size starts as that of the first picture, so the report has one even if the player never
    // hands out a frame.
    int frames = 0, width = first.cols, height = first.rows;
    bool alpha = false;
    // The ticks cover the requested time whatever the player delivers: with 2 seconds, k * 33.3 ms
    // stays below 2000 for about 60 ticks.
    for (int k = 0; k * frameMs < seconds * 1000; k++) {
        // Each due time is counted from the start and not from the last wake-up, so oversleeping
        // does not add up: tick 3 is due 100 ms after the start however late tick 2 ran. When the
        // loop is behind, the wait is cut to zero and it catches up.
        double due = start + k * frameMs;
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::max(0.0, due - nowMs())));
        // The player is asked for the due time, not the time now, so a late wake-up does not
        // change which moment is requested.
        cv::Mat picture = player->frameAt(due);
        // A tick without a picture is not counted, so the reported frames can be fewer than the
        // ticks.
        if (picture.empty())
            continue;
        frames++;
        width = picture.cols;
        height = picture.rows;
        // Once one picture was see-through, the later ones are no longer scanned.
        alpha = alpha || seeThrough(picture);
    }
    PlayerStatistics statistics = playerStatistics(*player);
    std::string problem = player->problem();
    std::printf("%s\n", JsonLine()
                            .add("frames", frames)
                            .add("width", width)
                            .add("height", height)
                            .add("hasAlpha", alpha ? 1 : 0)
                            .add("inMemory", source.movingData ? 1 : 0)
                            .add("loops", double(statistics.passes))
                            .add("decodedPictures", double(statistics.pictures))
                            .add("medianDecodeMs", percentile(statistics.decodeMs, 0.5))
                            .add("p95DecodeMs", percentile(statistics.decodeMs, 0.95))
                            .add("lateFrames", double(statistics.lateFrames))
                            .add("problem", problem)
                            .str()
                            .c_str());
    return problem.empty() ? 0 : 1;
}

// The options moving takes: "name=" with a value, "name?" with or without one.
const char* const movingOptions[] = {
    // clang-format off
    "path=",
    "seconds=",
    // clang-format on
};

extern const Subcommand movingCommand = {
    "moving", runMoving, movingOptions,
    "moving PATH [--seconds S]\n"
    "    plays an animation or video through the player at 30 frames a second and reports decoding times and "
    "late frames"};

} // namespace vdt::tool
