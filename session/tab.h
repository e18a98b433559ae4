// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator window's four tabs, in the side bar's order.
#pragma once

#include <cstdint>

namespace vdt {

enum class Tab : int32_t { Input, Field, Graphic, Output };

inline constexpr int tabCount = 4;

} // namespace vdt
