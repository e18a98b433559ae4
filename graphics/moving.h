// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Animations and videos: the `Animation` interface the program plays them
// through, the player made from a content's moving source, and reading a
// moving file into a content. The scoreboard's views (graphics/scoreboard.h)
// are the other kind of `Moving`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "graphics/graphic.h"

namespace vdt {

// A picture that plays over time and can be started again.
class Animation : public Moving {
public:
    // Plays again from the first frame.
    virtual void restart() = 0;
    // Loop at the end, or stop on the last frame; takes effect at the end of
    // the current pass through the file.
    virtual void setRepeat(bool repeat) = 0;
    // What went wrong, as a sentence for the operator; empty when all is well.
    virtual std::string problem() = 0;
};

// The three fields of a content that describe an animation.
struct MovingSource {
    std::string movingFile;                                 // UTF-8 path
    std::shared_ptr<const std::vector<uint8_t>> movingData; // the whole file, or null
    bool repeat = true;
};

MovingSource movingSourceOf(const GraphicContent& content);

// Files up to this size are played from memory; larger ones from their path.
constexpr uintmax_t movingInMemoryBytes = 32u << 20;

// The player of an animation or video: a decoding thread of its own, below
// normal priority, keeps up to six pictures ready.
std::shared_ptr<Animation> makePlayer(const MovingSource& source);

// How a player has been doing, for measurements.
struct PlayerStatistics {
    std::vector<double> decodeMs; // per picture, the newest at most 10,000
    uint64_t pictures = 0;        // pictures decoded
    uint64_t passes = 0;          // passes through the file that gave pictures
    uint64_t lateFrames = 0;      // calls at which a due picture was not ready yet
};
// Empty statistics for anything not made by makePlayer.
PlayerStatistics playerStatistics(Moving& moving);

// Reads `path` as an animation or video: its moving source (the bytes in
// memory for files up to 32 MiB) and its first picture. Succeeds only when
// two pictures decode; when only one does, `firstPicture` still holds it.
// `problem` gets the operator's sentence for a file refused (a pipe, a file
// too large, a picture too large to use), and stays as it was otherwise.
bool readMoving(const std::string& path, MovingSource& source, cv::Mat& firstPicture, std::string* problem = nullptr);

} // namespace vdt
