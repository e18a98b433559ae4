// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Drawing the scoreboard in both shapes, and one 1080p picture through the
// animation decoder from an H.264 file and from a VP9 file with alpha.
#include <filesystem>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <unistd.h>

#include "graphics/animation_decoder.h"
#include "graphics/moving.h"
#include "graphics/scoreboard.h"
#include "tests/inputs/peer.h"

using namespace vdt;

namespace {

void drawBoardShape(benchmark::State& state) {
    BoardSettings board;
    board.shape = int32_t(state.range(0));
    board.clock = {true, false, 0, 0};
    double t = 0;
    for (auto _ : state) {
        // The time starts at 1000 and moves on by 1000 per iteration, so no two drawings are asked
        // for at the same moment.
        cv::Mat picture = drawBoard(board, t += 1000);
        benchmark::DoNotOptimize(picture.data);
    }
}
BENCHMARK(drawBoardShape)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A two-second 1080p file made once by the ffmpeg command.
std::string madeFile(const std::string& name, const std::vector<std::string>& encoding) {
    // The process id keeps runs apart, while a second call within one run finds the file and skips
    // the encoding. This matters because the library may call a benchmark function several times
    // while it settles the number of iterations.
    std::string path = (std::filesystem::temp_directory_path() / ("vdt-bench-" + std::to_string(getpid()) + name));
    if (std::filesystem::exists(path))
        return path;
    std::vector<std::string> arguments = {"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30:duration=2"};
    arguments.insert(arguments.end(), encoding.begin(), encoding.end());
    // The path goes last because ffmpeg applies the options before it to that output file.
    arguments.push_back(path);
    // An empty string signals failure, which decodePictures tests before it tries to open
    // anything.
    return vdt::test::ffmpeg(arguments) ? path : "";
}

void decodePictures(benchmark::State& state, const std::string& path) {
    MovingSource source;
    cv::Mat first;
    if (path.empty() || !readMoving(path, source, first)) {
        state.SkipWithError("the file could not be made or read");
        return;
    }
    auto decoder = std::make_unique<AnimationDecoder>(source);
    DecodedPicture picture;
    for (auto _ : state) {
        // False from next is taken as the end of the file. At 30 pictures a second for two seconds
        // that comes after about 60 iterations. The new decoder is then built with the clock
        // paused, but its first picture is decoded on the clock like the others.
        if (!decoder->next(picture)) {
            state.PauseTiming();
            decoder = std::make_unique<AnimationDecoder>(source);
            state.ResumeTiming();
            decoder->next(picture);
        }
        benchmark::DoNotOptimize(picture.picture.data);
    }
    state.counters["width"] = picture.picture.cols;
}

void decodeH264(benchmark::State& state) {
    decodePictures(state, madeFile("h264.mp4", {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p"}));
}
BENCHMARK(decodeH264)->Unit(benchmark::kMillisecond);

void decodeVp9Alpha(benchmark::State& state) {
    // The filter and the encoder are both given yuva420p, so the alpha plane reaches the VP9 file.
    // The H.264 file uses yuv420p, which has none.
    decodePictures(state, madeFile("vp9alpha.webm", {"-vf", "format=yuva420p", "-c:v", "libvpx-vp9", "-deadline",
                                                     "realtime", "-cpu-used", "8", "-pix_fmt", "yuva420p"}));
}
BENCHMARK(decodeVp9Alpha)->Unit(benchmark::kMillisecond);

} // namespace
