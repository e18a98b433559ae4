// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/output.h"

#include <cmath>
#include <cstring>

extern "C" {
#include <libavutil/error.h>
}

namespace vdt {

// Keeps the state that outputs have in common and the small helpers around it. Status text is
// written and copied out under one mutex, while the delay and the sent count are atomics that can
// be read without it.
Output::Output() : slot(std::make_shared<FrameSlot>()) {}

Output::Output(std::shared_ptr<FrameSlot> slot) : slot(std::move(slot)) {}

Output::~Output() = default;

std::string Output::statusText() {
    std::lock_guard lock(statusMutex);
    return status;
}

void Output::setStatus(const std::string& text) {
    std::lock_guard lock(statusMutex);
    status = text;
}

void Output::recordSent(double frameTime) {
    double d = nowMs() - frameTime;
    ages.add(d);
    // With nothing counted yet the age is stored as it is, not averaged with the initial 0. Later,
    // 40 ms followed by 60 gives 42.
    if (sentCount.load() > 0)
        d = 0.9 * delay.load() + 0.1 * d;
    delay.store(d);
    sentCount.fetch_add(1);
}

Fraction nearestFrameRate(double rate) {
    static const Fraction rates[] = {{24000, 1001}, {24, 1}, {25, 1},       {30000, 1001},
                                     {30, 1},       {50, 1}, {60000, 1001}, {60, 1}};
    // Stays the answer when no distance compares smaller, as with NaN.
    Fraction best{25, 1};
    double bestDistance = 1e9;
    for (const Fraction& candidate : rates) {
        double distance = std::fabs(candidate.value() - rate);
        if (distance < bestDistance) {
            best = candidate;
            bestDistance = distance;
        }
    }
    return best;
}

int keyPictureInterval(double rate) {
    // 29.97 gives 30; 0 goes through the nearest broadcast rate and gives 24.
    double keyRate = std::isfinite(rate) && rate > 0 && rate < 1000 ? rate : nearestFrameRate(rate).value();
    return std::max(1, int(std::lround(keyRate)));
}

std::string ffmpegError(int code) {
    char text[128] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

} // namespace vdt
