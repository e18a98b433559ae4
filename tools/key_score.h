// How well a composited demo frame kept its players in front of a flat
// graphic: the picture with and without the players says where they are, and
// a pixel was kept when the output there still equals the picture.
#pragma once

#include <algorithm>
#include <cstdlib>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace vdt::tool {

// Two 8-bit BGRA pixels look the same when no colour channel differs by more
// than this many codes.
constexpr int keyCodes = 6;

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

// Why the key was wrong where it was: grass kept in front of the graphic far
// from any player or beside one, and player pixels the graphic was laid over
// on a player's outline (which the players cover only in part) or inside.
struct KeyMisses {
    double onGrass = 0, besidePlayers = 0, onOutlines = 0, inside = 0;
};

struct KeyScore {
    double truePositive = 0, falsePositive = 0, falseNegative = 0;
    KeyMisses misses;

    // A pixel is a player's when the players changed it by more than the
    // codes that "kept" allows: one they changed less cannot be told from
    // the grass by that test, and the key rightly lays the graphic over a
    // pixel that is nearly all grass. `coverage` is how much of each pixel
    // the players cover (255 all), only to say why a pixel was wrong.
    void add(const cv::Mat& picture, const cv::Mat& ground, const cv::Mat& output, const cv::Mat& footprint,
             const cv::Mat& coverage) {
        cv::Mat nearPlayers;
        cv::dilate(coverage > 0, nearPlayers, cv::getStructuringElement(cv::MORPH_RECT, {7, 7}));
        for (int y = 0; y < picture.rows; ++y)
            for (int x = 0; x < picture.cols; ++x) {
                if (!footprint.at<uint8_t>(y, x))
                    continue;
                const auto& in = picture.at<cv::Vec4b>(y, x);
                bool player = !sameWithinCodes(in, ground.at<cv::Vec4b>(y, x));
                bool kept = sameWithinCodes(in, output.at<cv::Vec4b>(y, x));
                truePositive += kept && player;
                if (kept && !player) {
                    falsePositive++;
                    (nearPlayers.at<uint8_t>(y, x) ? misses.besidePlayers : misses.onGrass)++;
                }
                if (!kept && player) {
                    falseNegative++;
                    (coverage.at<uint8_t>(y, x) < 255 ? misses.onOutlines : misses.inside)++;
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
};

} // namespace vdt::tool
