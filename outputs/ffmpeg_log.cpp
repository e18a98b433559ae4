// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/ffmpeg_log.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

#include "frame/log.h"

namespace vdt {

namespace {

constexpr size_t longestLine = 4096;

// FFmpeg may write one line in several calls; each thread gathers its own.
thread_local std::string pending;
thread_local int printPrefix = 1;

void logPending(size_t end) {
    std::string line = pending.substr(0, end);
    pending.erase(0, std::min(end + 1, pending.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    // Text from a stream (titles, metadata) must not reach a terminal as control codes.
    for (char& c : line)
        if ((uint8_t(c) < 0x20 && c != '\t') || c == 0x7f)
            c = '?';
    if (!line.empty())
        logLine("ffmpeg", withoutSecrets(line));
}

void ffmpegLine(void* context, int level, const char* format, va_list arguments) {
    if (level > std::min(av_log_get_level(), int(AV_LOG_WARNING)))
        return;
    char text[1024];
    va_list copy;
    va_copy(copy, arguments);
    av_log_format_line2(context, level, format, copy, text, sizeof text, &printPrefix);
    va_end(copy);
    pending += text;
    for (size_t end; (end = pending.find('\n')) != std::string::npos;)
        logPending(end);
    if (pending.size() > longestLine)
        logPending(pending.size());
}

} // namespace

void routeFfmpegLog() {
    av_log_set_callback(ffmpegLine);
}

} // namespace vdt
