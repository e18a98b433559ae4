// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// How well a composited demo frame kept its players in front of a flat
// graphic, judged by how much of each pixel the players cover. A pixel the
// players wholly cover is right when the output there still equals the
// picture; a pixel of bare ground is right when the graphic was laid over it;
// a pixel on a player's outline is a mixture, and is right when the output is
// the same mixture of the player and the graphic laid without players.
#pragma once

#include <algorithm>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vdt::tool {

// Two 8-bit BGRA pixels look the same when no colour channel differs by more
// than this many codes.
constexpr int keyCodes = 6;

// Coverage (255 all) from which a pixel counts as the players', and up to
// which it counts as bare ground: 0.9 and 0.1 of the pixel.
constexpr int playerFrom = 230, groundUpTo = 25;

inline bool sameWithinCodes(const cv::Vec4b& a, const cv::Vec4b& b) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(int(a[c]) - int(b[c])) > keyCodes)
            return false;
    return true;
}

// Where the graphic's own alpha, drawn in white over black and so
// gamma-encoded, is above one half (0.5 encodes to 186.1).
inline cv::Mat footprintOf(const cv::Mat& alphaPicture) {
    cv::Mat green;
    cv::extractChannel(alphaPicture, green, 1);
    return green > 186;
}

// The demo's painted lines, from the picture without players: the only
// pixels brighter than 120 in every channel (its grass stays far below that
// in red and blue). Widened by the reach of the key's reads around a pixel,
// which go three pixels out.
inline cv::Mat nearPaintOf(const cv::Mat& ground) {
    cv::Mat channels[4];
    cv::split(ground, channels);
    cv::Mat darkest = cv::min(cv::min(channels[0], channels[1]), channels[2]);
    cv::Mat paint = darkest > 120, near;
    cv::dilate(paint, near, cv::getStructuringElement(cv::MORPH_RECT, {9, 9}));
    return near;
}

inline bool overlaps(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat both = a & b;
    return cv::countNonZero(both) > 0;
}

// Why the key was wrong where it was: ground kept in front of the graphic far
// from any player or beside one, and player pixels the graphic was laid over
// on a player's outline (covered from 0.9 up) or wholly inside.
struct KeyMisses {
    double onGrass = 0, besidePlayers = 0, onOutlines = 0, inside = 0;
};

struct KeyScore {
    double truePositive = 0, falsePositive = 0, falseNegative = 0;
    double edgePixels = 0, edgeCodes = 0; // the outline band: pixels, and the sum of their mean differences
    double unchanged = 0;                 // pixels where the graphic looks like the picture: not counted
    KeyMisses misses;

    // `picture` the frame with its players; `output` composited with the
    // key; `withoutPlayers` the same graphic composited over the frame drawn
    // without players (and without the key): what the players should be laid
    // into. `coverage` is how much of each pixel the players cover (255 all).
    void add(const cv::Mat& picture, const cv::Mat& output, const cv::Mat& withoutPlayers, const cv::Mat& footprint,
             const cv::Mat& coverage) {
        cv::Mat nearPlayers;
        cv::dilate(coverage > 0, nearPlayers, cv::getStructuringElement(cv::MORPH_RECT, {7, 7}));
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x) {
                if (!footprint.at<uint8_t>(y, x))
                    continue;
                const auto& in = picture.at<cv::Vec4b>(y, x);
                const auto& out = output.at<cv::Vec4b>(y, x);
                const auto& laid = withoutPlayers.at<cv::Vec4b>(y, x);
                int covered = coverage.at<uint8_t>(y, x);
                if (covered > groundUpTo && covered < playerFrom) {
                    edgePixels++;
                    edgeCodes += mixtureError(in, out, laid, covered / 255.0);
                    continue;
                }
                if (sameWithinCodes(in, laid)) {
                    unchanged++; // kept or covered, the output would look the same
                    continue;
                }
                bool kept = sameWithinCodes(in, out);
                if (covered >= playerFrom) {
                    if (kept) {
                        truePositive++;
                    } else {
                        falseNegative++;
                        (covered < 255 ? misses.onOutlines : misses.inside)++;
                    }
                } else if (kept) {
                    falsePositive++;
                    (nearPlayers.at<uint8_t>(y, x) ? misses.besidePlayers : misses.onGrass)++;
                }
            }
    }
    double playerPixels() const { return truePositive + falseNegative; }
    double precision() const { return truePositive / std::max(truePositive + falsePositive, 1.0); }
    double recall() const { return truePositive / std::max(playerPixels(), 1.0); }
    double f1() const {
        double p = precision(), r = recall();
        return p + r > 0 ? 2 * p * r / (p + r) : 0;
    }
    // The mean absolute difference, in codes, between the output on the
    // outline band and the ideal mixture there.
    double edgeErrorCodes() const { return edgeCodes / std::max(edgePixels, 1.0); }

    // |output − (c × picture + (1 − c) × laid)|, the mean over the three channels.
    static double mixtureError(const cv::Vec4b& picture, const cv::Vec4b& output, const cv::Vec4b& laid, double c) {
        double sum = 0;
        for (int k = 0; k < 3; ++k)
            sum += std::abs(output[k] - (c * picture[k] + (1 - c) * laid[k]));
        return sum / 3;
    }
};

} // namespace vdt::tool
