// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Output panel: the full-screen display section, then the SRT and RTSP
// sections with their control blocks and the quality shared by both, then the
// NDI section.
#pragma once

#include "session/output_settings.h"

namespace vdt {

struct OperatorView;

void drawOutputPanel(OperatorView& ui);

} // namespace vdt
