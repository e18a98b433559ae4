// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Output panel's "Remote control" section.
#pragma once

namespace vdt {

struct OperatorView;

void drawRemoteSection(OperatorView& ui);

} // namespace vdt
