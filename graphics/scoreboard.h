// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The scoreboard: the match clock's arithmetic and texts, the drawing of the
// board in its two shapes, the view that redraws it on a thread of its own
// just in time for every shown second, and the Score panel's edits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "graphics/graphic.h"

namespace vdt {

extern const char* const boardDrawFailure; // "The scoreboard could not be drawn."

// Milliseconds the clock shows at `nowMs` on the steady clock.
double clockValue(const MatchClock& clock, double nowMs);
// "MM:SS" of the shown whole seconds; the minutes may pass 99.
std::string clockText(const MatchClock& clock, double nowMs);
// "45", "45:00" or "7 : 5" into milliseconds; -1 when it is no clock time.
double parseClock(const std::string& text);

// The board's size in pixels for its shape and whether it shows the clock.
cv::Size boardSize(const BoardSettings& board);

// The board drawn at `nowMs`: 8-bit BGRA with straight alpha; empty when the
// drawing failed (the cause goes to the log).
cv::Mat drawBoard(const BoardSettings& board, double nowMs);

// Premultiplied BGRA to straight alpha: for alpha 1 to 254 each colour c
// becomes min(255, (c * 255 + a / 2) / a); alpha 0 and 255 stay.
void unpremultiply(cv::Mat& bgra);

// A `Moving` whose picture the program draws.
class Scoreboard : public Moving {
public:
    // New settings; the board is drawn again when they differ.
    virtual void show(const BoardSettings& board) = 0;
};

// The board's view: draws at once, again on every change of the settings,
// and, while the clock runs, 250 ms before each change of the shown second.
std::shared_ptr<Scoreboard> makeBoardView(const BoardSettings& board);

// How a view has been drawing, for measurements.
struct BoardStatistics {
    std::vector<double> drawMs; // per picture, the newest at most 10,000
    uint64_t pictures = 0;
    uint64_t timedPictures = 0; // drawn ahead for a change of the shown second
    uint64_t latePictures = 0;  // of those, finished after the moment they were for
};
BoardStatistics boardStatistics(Moving& moving);

// The Score panel's edits of a working copy.
void changeScore(int32_t& score, int step); // stays within 0 and 999
void startClock(MatchClock& clock, double nowMs);
void stopClock(MatchClock& clock, double nowMs); // keeps the value it shows
void setClock(MatchClock& clock, double valueMs, double nowMs);
void countDown(MatchClock& clock, bool down, double nowMs); // freezes the value, then turns

} // namespace vdt
