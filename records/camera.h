// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The camera as the engine works it out each frame, and as the operator's
// preview takes it from the engine's status.
#pragma once

#include <array>
#include <cstdint>

namespace vdt {

// The camera worked out once a frame from the field homography.
struct Camera {
    bool valid = false;
    std::array<double, 12> projection{}; // 3 x 4 row-major, metres to reference-picture pixels
    std::array<double, 3> eye{};         // x, y and height of the camera, metres
    std::array<int32_t, 2> frameSize{};
    double viewMeasure = 0; // tan² of half the horizontal angle of view
    double uprightConfidence = 0;
    float lean = 0; // degrees
};

} // namespace vdt
