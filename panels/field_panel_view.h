// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Field tab's panel: scanning, the rectangle's size, the field colour and
// resetting the corners.
#pragma once

namespace vdt {

struct OperatorView;

void drawFieldPanel(OperatorView& ui);

} // namespace vdt
