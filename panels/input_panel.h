// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Input panel: where the video comes from.
#pragma once

#include "session/input_choices.h"

namespace vdt {

struct OperatorView;

void drawInputPanel(OperatorView& ui);

} // namespace vdt
