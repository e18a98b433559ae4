// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Why an SRT listener turned a connection down. FFmpeg reports every failed
// SRT connection as an input/output error; the listener's reason (a wrong or
// missing passphrase, mostly) is known only to the socket that was refused.
#pragma once

#include <string>

namespace vdt {

// An SRT listener answers within this many ms; one that takes longer did not answer.
inline constexpr double srtAnswerMs = 2000;

struct SrtRefusal {
    std::string message; // the operator's sentence; empty when the listener did not refuse
    std::string reason;  // SRT's own words, for the log
};

// Connects to a caller-mode srt:// address once with the same passphrase,
// key length and stream id, and closes at once. Blocks for at most about a
// second.
SrtRefusal srtRefusal(const std::string& address);

} // namespace vdt
