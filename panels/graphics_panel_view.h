// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Graphic tab's panel: the list of graphics, their buttons and every
// setting of the selected graphic.
#pragma once

#include "session/graphic_operations.h"

namespace vdt {

struct OperatorView;

void drawGraphicsPanel(OperatorView& ui);

} // namespace vdt
