// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One pass through an animation or video file: FFmpeg reading from memory
// through its own I/O or from the path, the libvpx decoders for videos with
// an alpha layer, and every picture converted to 8-bit BGRA with straight
// alpha, its longer side at most 1920. Animated WebP, which this FFmpeg
// cannot demux, is read by libwebp's animation decoder behind the same face.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include <opencv2/core.hpp>

#include "graphics/moving.h"

namespace vdt {

struct DecodedPicture {
    cv::Mat picture;       // 8-bit BGRA, straight alpha
    double timeMs = 0;     // on the pass's timeline, from its first picture
    double durationMs = 0; // how long it stays
};

// The timeline of one pass: times from the first frame's, never going back;
// a frame without a time stamp lands one frame after the previous one.
struct PassClock {
    double msPerTick = 1;
    double defaultFrameMs = 40;
    bool started = false;
    double zeroMs = 0;   // the first frame's time
    double latestMs = 0; // the latest frame's time on the timeline

    // `pts` is the frame's time stamp in ticks, or `noTime`.
    double place(int64_t pts);
    static constexpr int64_t noTime = INT64_MIN;
};

// The scale that brings the longer side to at most 1920, and the size.
cv::Size cappedSize(int width, int height);

// Files whose pictures are longer than this on a side would be shrunk below a
// quarter of their pixels: refused before a picture is decoded.
inline constexpr int animationMaxSide = 2 * 1920;

class AnimationDecoder {
public:
    // `stop`, when given, ends blocking reads as soon as it is set.
    explicit AnimationDecoder(const MovingSource& source, const std::atomic<bool>* stop = nullptr);
    ~AnimationDecoder();
    AnimationDecoder(const AnimationDecoder&) = delete;
    AnimationDecoder& operator=(const AnimationDecoder&) = delete;

    bool opened() const;
    // The operator's sentence when the file was refused for its size; empty otherwise.
    const std::string& refusal() const;
    // The next picture; false at the end of the file or on an error.
    bool next(DecodedPicture& out);

private:
    class Ffmpeg;
    class Webp;
    std::unique_ptr<Ffmpeg> ffmpeg;
    std::unique_ptr<Webp> webp;
};

} // namespace vdt
