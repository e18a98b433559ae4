// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/steady_frames.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace vdt {

const char* noInputText(InputState state) {
    switch (state) {
    case InputState::Stalled:
        return "No input: sending the last picture.";
    case InputState::Lost:
        return "No input: sending a black picture.";
    default:
        return "";
    }
}

SteadyFrames::SteadyFrames(double rate)
    : period(1000 / (std::isfinite(rate) && rate >= 1 && rate <= 240 ? rate : 25)) {}

// The output's clock has a slot every period; each slot owes the receivers one
// picture, stamped with the slot's middle. A new frame goes on at once and
// fills the slot still owed; a slot that ends with no new frame gets the last
// picture again. A second new frame in a slot already filled still goes on,
// stamped when it goes: a fast input is not held back. So a slow input is
// filled up to the rate exactly, also when a frame meets a repeat at a slot's
// edge. A late wake-up starts the clock again from now rather than catching
// up with a burst of repeats.
double SteadyFrames::fill(double now) {
    double middle = std::max(due, now - period / 2);
    due = std::max(due + period, now + period / 2);
    return middle;
}

SteadyFrames::Next SteadyFrames::take(FrameSlot& slot, double deadline) {
    // A slot's picture is owed once the slot has ended: half a period of grace
    // after its middle, so that a frame a little late is not preceded by a repeat.
    double repeatAt = last ? due + period / 2 : deadline;
    FramePtr frame = slot.take(std::min(deadline, repeatAt));
    double now = nowMs();
    if (frame) {
        if (!last)
            due = now; // this frame fills the first slot
        bool slotFilled = last && now < due - period / 2;
        lastAt = slotFilled ? std::max(now, lastAt + 1) : std::max(fill(now), lastAt);
        // The engine's pictures of an outage carry the last input frame's number.
        if (!last || frame->number == 0 || frame->number != last->number)
            lastNewAt = now;
        last = frame;
        lastTakenAt = now;
        return {frame, false, lastAt};
    }
    if (!last || now < repeatAt)
        return {};
    const VideoFrame& source = now - lastTakenAt >= blackAfterMs ? *blackLike(*last) : *last;
    auto again = std::make_shared<VideoFrame>(source);
    again->time = now;
    lastAt = std::max(fill(now), lastAt);
    return {again, true, lastAt};
}

InputState SteadyFrames::input(double now) const {
    if (!last || now - lastNewAt < stalledAfterMs)
        return InputState::Live;
    return now - lastNewAt < blackAfterMs ? InputState::Stalled : InputState::Lost;
}

// Black in limited range: luma 16, both chroma 128.
FramePtr SteadyFrames::blackLike(const VideoFrame& frame) {
    if (black && black->width == frame.width && black->height == frame.height && black->bt709 == frame.bt709 &&
        black->fields == frame.fields)
        return black;
    uint8_t* pixels = nullptr;
    auto made = makeOutputFrame(frame.width, frame.height, &pixels);
    size_t luma = size_t(made->width) * size_t(made->height);
    std::memset(pixels, 16, luma);
    std::memset(pixels + luma, 128, luma / 2);
    made->bt709 = frame.bt709;
    made->fields = frame.fields; // the encoder stays in its mode while the input is lost
    made->number = frame.number;
    black = made;
    return black;
}

} // namespace vdt
