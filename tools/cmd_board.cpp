// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool board: runs a scoreboard view with a running clock and
// reports its drawing time and whether every shown second was drawn in time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "frame/frame.h"
#include "graphics/scoreboard.h"
#include "tools/figures.h"
#include "tools/options.h"

namespace vdt::tool {

int runBoard(const Options& options) {
    double seconds = options.seconds(10);
    std::string from = options.text("clock-from", "00:00");
    double fromMs = parseClock(from);
    if (fromMs < 0)
        throw std::runtime_error("The option --clock-from needs a clock time such as 45:00, not \"" + from + "\".");
    BoardSettings board;
    board.shape = int32_t(options.number("shape", 0)) == 1 ? 1 : 0;
    board.clock = {true, options.has("count-down"), fromMs, nowMs()};
    auto view = makeBoardView(board);
    double end = nowMs() + seconds * 1000;
    int handedOut = 0;
    cv::Mat last;
    // Asked as often as a fast engine would, so that every picture is seen.
    while (nowMs() < end) {
        cv::Mat picture = view->frameAt(nowMs());
        if (!picture.empty()) {
            handedOut++;
            last = picture;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    BoardStatistics statistics = boardStatistics(*view);
    std::string save = options.text("save", "");
    if (!save.empty() && (last.empty() || !cv::imwrite(save, last)))
        throw std::runtime_error("The board's picture could not be saved to " + save + ".");
    std::printf("%s\n", JsonLine()
                            .add("pictures", double(statistics.pictures))
                            .add("handedOut", handedOut)
                            .add("width", last.cols)
                            .add("height", last.rows)
                            .add("secondChanges", double(statistics.timedPictures))
                            .add("lateSeconds", double(statistics.latePictures))
                            .add("medianDrawMs", percentile(statistics.drawMs, 0.5))
                            .add("p95DrawMs", percentile(statistics.drawMs, 0.95))
                            .add("clock", clockText(board.clock, nowMs()))
                            .str()
                            .c_str());
    return 0;
}

// The options board takes: "name=" with a value, "name?" with or without one.
const char* const boardOptions[] = {
    // clang-format off
    "clock-from=",
    "count-down",
    "seconds=",
    "shape=",
    "save=",
    // clang-format on
};

extern const Subcommand boardCommand = {
    "board", runBoard, boardOptions,
    "board [--clock-from MM:SS] [--count-down] [--seconds S] [--shape 0|1] [--save OUT.png]\n"
    "    runs a scoreboard with a running clock and reports its drawing time and late seconds"};

} // namespace vdt::tool
