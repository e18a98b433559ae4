// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// FFmpeg's own log lines, sent through the program's log (frame/log.h) instead
// of straight to standard error: its warnings and errors only, with every
// password and passphrase hidden, since FFmpeg names an address it fails on
// in full ("Connection to srt://…?passphrase=… failed").
#pragma once

namespace vdt {

// Routes FFmpeg's log for the whole process. The program and verdanta-tool
// call it once, first thing; FFmpeg's own level (av_log_set_level) still
// holds, below warnings.
void routeFfmpegLog();

} // namespace vdt
