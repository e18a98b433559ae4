// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Keeps an output at its own frame rate whatever its input does: a new frame
// goes on at once; while none comes, the last one goes again each time a
// picture is due; after 2 s without any frame a black picture of the same
// size takes its place, until frames come again. The engine goes on sending
// pictures while its input is lost (with the last input frame's number, so
// that they count as no new input here). The encoded stream paces itself
// with it, and so can any output that sends raw frames.
#pragma once

#include <memory>

#include "frame/frame.h"

namespace vdt {

enum class InputState {
    Live,    // frames are coming
    Stalled, // none for a while: the last picture is repeated
    Lost,    // none for 2 s: a black picture is sent
};

// The status an output shows for the input's state; empty while it is live.
const char* noInputText(InputState state);

// Used by one thread, the one that takes from the slot.
class SteadyFrames {
public:
    static constexpr double stalledAfterMs = 500;
    static constexpr double blackAfterMs = 2000;

    explicit SteadyFrames(double rate);

    struct Next {
        FramePtr frame;        // null when nothing was due by the deadline
        bool repeated = false; // the last picture again, or black: not a new frame
        double at = 0;         // its place on the output's own clock (nowMs): the middle of its slot
    };
    // Waits on `slot` until a new frame comes or a picture is due, at most
    // until `deadline` (nowMs). Before the first frame nothing is ever due.
    Next take(FrameSlot& slot, double deadline);

    InputState input(double now) const;
    double periodMs() const { return period; }

private:
    double fill(double now);
    FramePtr blackLike(const VideoFrame& frame);

    const double period;    // ms
    double due = 0;         // the middle of the next slot still owed a picture
    double lastAt = 0;      // the stamp of the last picture handed on
    double lastNewAt = 0;   // when the last frame of new input came
    double lastTakenAt = 0; // when the last frame of any kind came
    FramePtr last;          // the newest frame from the input
    FramePtr black;         // of the size of `last`, made when first needed
};

} // namespace vdt
