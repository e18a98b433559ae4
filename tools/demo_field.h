// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The demo pitch's true penalty area, for subcommands that set the field as
// an operator would have dragged its corners (onto `demoPenaltyArea`).
#pragma once

#include "inputs/demo.h"

namespace vdt::tool {

// "Football penalty area, from the side": 16.5 m out from the goal line and
// 40.32 m along it.
inline constexpr float penaltyAreaWidth = 16.5f, penaltyAreaLength = 40.32f;

// The penalty spot in field metres: 11 m out from the goal line, halfway along.
inline constexpr float penaltySpotX = 16.5f - 11.0f, penaltySpotY = 40.32f / 2;

} // namespace vdt::tool
