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

// A picture is due one period after the last one. Ahead of that by at most one
// period, behind by none: a fast input is not held back, and a late one does
// not make a burst of repeats.
void SteadyFrames::handedOn(double now) {
    due = std::clamp(due + period, now, now + period);
}

SteadyFrames::Next SteadyFrames::take(FrameSlot& slot, double deadline) {
    // Half a period of grace, so that a frame a little late is not preceded by a repeat.
    double repeatAt = last ? due + period / 2 : deadline;
    FramePtr frame = slot.take(std::min(deadline, repeatAt));
    double now = nowMs();
    if (frame) {
        if (!last)
            due = now;
        last = frame;
        lastNewAt = now;
        handedOn(now);
        return {frame, false, now};
    }
    if (!last || now < repeatAt)
        return {};
    const VideoFrame& source = now - lastNewAt >= blackAfterMs ? *blackLike(*last) : *last;
    auto again = std::make_shared<VideoFrame>(source);
    again->time = now;
    handedOn(now);
    return {again, true, now};
}

InputState SteadyFrames::input(double now) const {
    if (!last || now - lastNewAt < stalledAfterMs)
        return InputState::Live;
    return now - lastNewAt < blackAfterMs ? InputState::Stalled : InputState::Lost;
}

// Black in limited range: luma 16, both chroma 128.
FramePtr SteadyFrames::blackLike(const VideoFrame& frame) {
    if (black && black->width == frame.width && black->height == frame.height && black->bt709 == frame.bt709)
        return black;
    uint8_t* pixels = nullptr;
    auto made = makeOutputFrame(frame.width, frame.height, &pixels);
    size_t luma = size_t(made->width) * size_t(made->height);
    std::memset(pixels, 16, luma);
    std::memset(pixels + luma, 128, luma / 2);
    made->bt709 = frame.bt709;
    made->number = frame.number;
    black = made;
    return black;
}

} // namespace vdt
