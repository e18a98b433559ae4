// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Lowering the calling thread's priority, for the threads of animations,
// videos and scoreboards that must never compete with the engine.
#pragma once

namespace vdt {

// Raises the calling thread's nice value by `steps` (below normal is 5).
// Never fails: where the system refuses, the thread keeps its priority.
void lowerThisThread(int steps = 5);

} // namespace vdt
