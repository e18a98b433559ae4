// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The status bar's values, which the operator window and the remote control
// both show.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "records/scene.h"

namespace vdt {

struct StatusValue {
    std::string text;
    uint32_t colour = 0; // 0xRRGGBB
};
// "Delay", "Speed", "Tracking" and "Output", in that order.
// `registered`: the tracker has registered a picture since the corners last
// moved; until then a tracked field reads "Fair".
std::array<StatusValue, 4> statusBarValues(bool hasSource, const EngineStatus& status, bool outputOn,
                                           bool registered = true);

} // namespace vdt
