// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Frames and their hand-over between threads: the vocabulary every stage
// shares. The log (frame/log.h) sits beside it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

namespace vdt {

enum class PixelFormat : int32_t {
    NV12 = 0, // luma plane, then interleaved U,V rows at half height
    I420 = 1, // luma, U and V planes, chroma at half width and height
    YUY2 = 2, // packed 4:2:2, Y0 U Y1 V
    BGRA = 3, // 4 bytes a pixel; the fourth byte is ignored
    UYVY = 4, // packed 4:2:2, U Y0 V Y1
};

// How a picture's lines were taken: all at once, or as two fields woven
// together, the even lines (top field) and the odd lines (bottom field) half a
// frame apart, in the order named.
enum class FieldOrder : int32_t {
    Progressive = 0,
    TopFirst = 1,
    BottomFirst = 2,
};

// One decoded picture. A frame never changes once it has been handed over:
// every holder shares it read-only, and `owner` keeps its pixels alive.
struct VideoFrame {
    int32_t width = 0;
    int32_t height = 0;
    PixelFormat format = PixelFormat::BGRA;
    const uint8_t* planes[3] = {nullptr, nullptr, nullptr};
    int32_t strides[3] = {0, 0, 0};
    bool bt709 = true;
    bool fullRange = false;
    FieldOrder fields = FieldOrder::Progressive; // as the source says; the input may force it
    double time = 0;     // arrival on the steady clock, ms
    uint64_t number = 0; // 1, 2, 3 ... within its input; 0 when not counted
    std::shared_ptr<const void> owner;
};

using FramePtr = std::shared_ptr<const VideoFrame>;

// Milliseconds on the steady clock; only differences mean anything.
double nowMs();

// The 8-bit grey picture that tracking works on. For NV12 and I420 this is
// plane 0 itself, shared without copying; an unknown format gives an empty Mat.
cv::Mat lumaOf(const VideoFrame& frame);

// A BGRA picture as a frame over its own pixels, which `picture` keeps alive.
FramePtr frameOfPicture(std::shared_ptr<const cv::Mat> picture, double timeMs = 0, uint64_t number = 0);

// An NV12 frame as the engine hands it to the outputs: one buffer with the
// chroma rows right after the luma rows, the size rounded down to even numbers,
// BT.709 from 720 rows up. Returns the writable buffer through `pixels`.
std::shared_ptr<VideoFrame> makeOutputFrame(int pictureWidth, int pictureHeight, uint8_t** pixels);

// A single place between two threads that holds only the newest frame.
// A frame that was never taken is replaced and counted, so nobody waits for
// a slower stage.
class FrameSlot {
public:
    void put(FramePtr frame);
    // Waits until a frame is there or the steady-clock deadline (ms) passes.
    FramePtr take(double deadlineMs);
    void clear();
    uint64_t replacedCount();
    // From now on every frame put here goes on to `target` at once, which
    // must outlive this slot: a new input tried into a slot of its own
    // takes over the engine's without being made again.
    void forwardTo(FrameSlot* target);

private:
    std::mutex mutex;
    std::condition_variable wake;
    FramePtr frame;            // guarded by `mutex`
    uint64_t replaced = 0;     // guarded by `mutex`
    FrameSlot* next = nullptr; // guarded by `mutex`
};

// The ages of the frames a stage hands on (ms from their arrival), gathered
// on the handing thread and read in periods by another: how many, their mean
// and the oldest since the last `take`.
class AgeMeter {
public:
    struct Period {
        uint64_t count = 0;
        double meanMs = 0, oldestMs = 0;
    };
    void add(double ageMs);
    Period take();

private:
    std::mutex mutex;
    uint64_t count = 0; // guarded by `mutex`, and so are the two below
    double sum = 0;
    double oldest = 0;
};

} // namespace vdt
