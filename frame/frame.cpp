// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "frame/frame.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vdt {

double nowMs() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Wraps the plane without copying. The cast is there only because cv::Mat takes a writable
// pointer; the result must only be read, and only while the frame lives.
cv::Mat plane(const VideoFrame& frame, int index, int rows, int cols, int type) {
    return cv::Mat(rows, cols, type, const_cast<uint8_t*>(frame.planes[index]), size_t(frame.strides[index]));
}

} // namespace

cv::Mat lumaOf(const VideoFrame& frame) {
    if (frame.width <= 0 || frame.height <= 0 || !frame.planes[0])
        return {};
    switch (frame.format) {
    case PixelFormat::NV12:
    case PixelFormat::I420:
        return plane(frame, 0, frame.height, frame.width, CV_8UC1);
    case PixelFormat::YUY2:
    case PixelFormat::UYVY: {
        cv::Mat grey;
        // Seen as two-channel pixels, YUY2 has its luma in the first byte and UYVY in the second;
        // the result is a copy with its own pixels.
        cv::extractChannel(plane(frame, 0, frame.height, frame.width, CV_8UC2), grey,
                           frame.format == PixelFormat::YUY2 ? 0 : 1);
        return grey;
    }
    case PixelFormat::BGRA: {
        cv::Mat grey;
        cv::cvtColor(plane(frame, 0, frame.height, frame.width, CV_8UC4), grey, cv::COLOR_BGRA2GRAY);
        return grey;
    }
    default:
        return {};
    }
}

FramePtr frameOfPicture(std::shared_ptr<const cv::Mat> picture, double timeMs, uint64_t number) {
    auto frame = std::make_shared<VideoFrame>();
    frame->width = picture->cols;
    frame->height = picture->rows;
    frame->format = PixelFormat::BGRA;
    frame->planes[0] = picture->data;
    frame->strides[0] = int32_t(picture->step[0]);
    frame->bt709 = true;
    frame->fullRange = false;
    frame->time = timeMs;
    frame->number = number;
    // Moved last, because the lines above still read through `picture`.
    frame->owner = std::move(picture);
    return frame;
}

std::shared_ptr<VideoFrame> makeOutputFrame(int pictureWidth, int pictureHeight, uint8_t** pixels) {
    auto frame = std::make_shared<VideoFrame>();
    frame->width = pictureWidth & ~1;
    frame->height = pictureHeight & ~1;
    frame->format = PixelFormat::NV12;
    frame->bt709 = pictureHeight >= 720;
    frame->fullRange = false;
    size_t lumaBytes = size_t(frame->width) * size_t(frame->height);
    // Both sides are even, so the half-size chroma comes out exact: 1921x1081 becomes 1920x1080,
    // with 2073600 luma and 1036800 chroma bytes. The pixels start uninitialised.
    auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[lumaBytes * 3 / 2 + 1]);
    frame->planes[0] = buffer.get();
    frame->planes[1] = buffer.get() + lumaBytes;
    frame->strides[0] = frame->strides[1] = frame->width;
    frame->owner = buffer;
    if (pixels)
        *pixels = buffer.get();
    return frame;
}

void FrameSlot::put(FramePtr newFrame) {
    {
        std::unique_lock lock(mutex);
        if (FrameSlot* target = next) {
            // Unlocked first, so that this slot's mutex is not held while the target takes its
            // own; replacements are then counted in the target.
            lock.unlock();
            target->put(std::move(newFrame));
            return;
        }
        if (frame)
            ++replaced;
        frame = std::move(newFrame);
    }
    wake.notify_one();
}

FramePtr FrameSlot::take(double deadlineMs) {
    std::unique_lock lock(mutex);
    // Checked again after every wake, since a wait can end without a frame. A frame already here
    // is returned even past the deadline.
    while (!frame) {
        double remaining = deadlineMs - nowMs();
        if (remaining <= 0)
            break;
        // Rounded up, because 0.4 ms cut to 0 would make the loop spin until the deadline.
        wake.wait_for(lock, std::chrono::milliseconds(int64_t(std::ceil(remaining))));
    }
    // The move empties the slot; after a timeout it returns null.
    return std::move(frame);
}

void FrameSlot::clear() {
    // Declared before the lock, so it is destroyed after the unlock and freeing a picture does not
    // hold up the other thread.
    FramePtr dropped;
    std::lock_guard lock(mutex);
    dropped = std::move(frame);
    replaced = 0;
}

void FrameSlot::forwardTo(FrameSlot* target) {
    std::lock_guard lock(mutex);
    // A frame already waiting stays in this slot; null ends the forwarding.
    next = target;
}

uint64_t FrameSlot::replacedCount() {
    std::lock_guard lock(mutex);
    return replaced;
}

void AgeMeter::add(double ageMs) {
    std::lock_guard lock(mutex);
    count++;
    sum += ageMs;
    oldest = std::max(oldest, ageMs);
}

AgeMeter::Period AgeMeter::take() {
    std::lock_guard lock(mutex);
    // Reading and resetting under one lock puts each age in exactly one period. Ages 10, 20 and 60
    // give 3, 30 and 60; an empty period gives zeros.
    Period period{count, count ? sum / double(count) : 0, oldest};
    count = 0;
    sum = oldest = 0;
    return period;
}

} // namespace vdt
