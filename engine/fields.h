// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Interlaced pictures field by field: which order is in force, a woven frame
// split into its two fields (each brought back to the frame's height and
// stamped with its own time) and two finished pictures woven back into one.
// The engine runs every field through tracking and drawing as a frame of its
// own; verdanta-tool's track splits the demo's woven frames the same way.
#pragma once

#include <array>

#include "frame/frame.h"
#include "records/scene.h"

namespace vdt {

// The order the engine works in: the source's own unless the operator forced one.
FieldOrder fieldOrderInForce(FieldOrder fromSource, FieldSetting setting);

// The two fields of a woven frame, earlier first, each a progressive frame of
// the woven frame's size and format: its own lines kept, the other field's
// lines made from the lines above and below. The first field keeps the
// frame's time, the second comes `secondFieldDelayMs` later; both keep its
// number. Chroma lines of 4:2:0 formats alternate between the fields as luma
// lines do. A frame of fewer than two lines comes back twice as it is.
std::array<FramePtr, 2> splitFields(const FramePtr& woven, FieldOrder order, double secondFieldDelayMs);

// One NV12 picture from two finished NV12 fields of the same size: even lines
// (and even chroma lines) from the top field's picture, odd ones from the
// bottom's, with the first field's time and number and `order` in `fields`.
// Null when the two do not match.
FramePtr weaveFields(const VideoFrame& top, const VideoFrame& bottom, FieldOrder order);

// Half the spacing of the woven frames' arrival, smoothed: when the second
// field of a frame is due. Starts at 20 ms (25 frames a second).
class FieldClock {
public:
    double secondFieldDelay(double frameTimeMs);

private:
    double previousMs = -1;
    double periodMs = 40;
};

} // namespace vdt
