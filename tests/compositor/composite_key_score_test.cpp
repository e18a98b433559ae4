// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "tools/key_score.h"

namespace vdt::tool {
namespace {

// Colours here are in OpenCV's order of blue, green, red and alpha, so 115 is the green.
const cv::Vec4b grass(50, 115, 70, 255);

// Works on its own copy and leaves alpha alone; a channel that would pass 255 stays at 255.
cv::Vec4b brighter(cv::Vec4b c, int codes) {
    for (int i = 0; i < 3; ++i)
        c[i] = cv::saturate_cast<uint8_t>(c[i] + codes);
    return c;
}

// One pixel's colours and player coverage, with the counts they must give. The last two fields
// default to zero, so only the cases on a partly covered outline set them.
struct ScoreCase {
    const char* what;
    cv::Vec4b picture, output, laid; // laid: the graphic over the ground without players
    uint8_t coverage, besideCoverage;
    bool inFootprint;
    double truePositive, falsePositive, falseNegative;
    KeyMisses misses;
    double edgePixels = 0, edgeCodes = 0;
};

// One scored pixel in the middle of a small grass picture; its right-hand
// neighbour may be covered by a player.
TEST(KeyScore, CountsEachPixelByHowMuchThePlayersCoverIt) {
    // The two colours are far apart in each channel, so a kept shirt cannot be taken for the
    // graphic.
    const cv::Vec4b shirt(200, 90, 30, 255), graphic(40, 120, 230, 255);
    // A quarter of the shirt (64 / 255) over the rest in the graphic.
    const cv::Vec4b rim(80, 112, 180, 255);
    // Coverage decides what a pixel may count as: 255 and 230 are player, 25 and 0 are ground, and
    // 64 is neither and is only measured as an edge. A pixel counts whole, so 230 still gives a
    // miss of 1 and not 0.9. The exact mixture is off by rounding alone: (0.16 + 0.47 + 0.20) / 3
    // = 0.28, within 0.05 of the 0.25 given.
    const ScoreCase cases[] = {
        {"a shirt kept exactly", shirt, shirt, graphic, 255, 0, true, 1, 0, 0, {}},
        {"a shirt kept within six codes", shirt, brighter(shirt, 6), graphic, 255, 0, true, 1, 0, 0, {}},
        {"a shirt the graphic was laid over", shirt, graphic, graphic, 255, 0, true, 0, 0, 1, {0, 0, 0, 1}},
        {"a shirt nine tenths covering the pixel, laid over",
         shirt,
         graphic,
         graphic,
         230,
         0,
         true,
         0,
         0,
         1,
         {0, 0, 1, 0}},
        {"grass kept in front far from players", grass, grass, graphic, 0, 0, true, 0, 1, 0, {1, 0, 0, 0}},
        {"grass a tenth covered, kept in front beside a player",
         grass,
         grass,
         graphic,
         25,
         255,
         true,
         0,
         1,
         0,
         {0, 1, 0, 0}},
        {"grass under the graphic", grass, graphic, graphic, 0, 0, true, 0, 0, 0, {}},
        {"a graphic that looks like the picture tells nothing",
         shirt,
         graphic,
         brighter(shirt, 3),
         255,
         0,
         true,
         0,
         0,
         0,
         {}},
        {"a shirt outside the footprint", shirt, graphic, graphic, 255, 0, false, 0, 0, 0, {}},
        {"an outline a quarter covered, mixed exactly", shirt, rim, graphic, 64, 0, true, 0, 0, 0, {}, 1, 0.25},
        {"an outline a quarter covered, kept as the picture",
         shirt,
         shirt,
         graphic,
         64,
         0,
         true,
         0,
         0,
         0,
         {},
         1,
         // c = 64 / 255: |200 − 80.16| + |90 − 112.47| + |30 − 179.80|, over three
         (119.84 + 22.47 + 149.80) / 3},
    };
    for (const ScoreCase& c : cases) {
        // Each picture needs its own clone, because a plain copy of a cv::Mat shares its pixels
        // and the writes below would reach all three.
        cv::Mat picture(9, 9, CV_8UC4, grass), output = picture.clone(), laid = picture.clone();
        cv::Mat footprint = cv::Mat::zeros(9, 9, CV_8U), coverage = footprint.clone();
        picture.at<cv::Vec4b>(4, 4) = c.picture;
        output.at<cv::Vec4b>(4, 4) = c.output;
        laid.at<cv::Vec4b>(4, 4) = c.laid;
        coverage.at<uint8_t>(4, 4) = c.coverage;
        // Coverage of the neighbour alone must not add a count of its own: the footprint is empty
        // there.
        coverage.at<uint8_t>(4, 5) = c.besideCoverage;
        footprint.at<uint8_t>(4, 4) = c.inFootprint ? 255 : 0;
        // A new score for each case, since `add` sums over the pictures it is given.
        KeyScore score;
        score.add(picture, output, laid, footprint, coverage);
        EXPECT_EQ(score.truePositive, c.truePositive) << c.what;
        EXPECT_EQ(score.falsePositive, c.falsePositive) << c.what;
        EXPECT_EQ(score.falseNegative, c.falseNegative) << c.what;
        EXPECT_EQ(score.misses.onGrass, c.misses.onGrass) << c.what;
        EXPECT_EQ(score.misses.besidePlayers, c.misses.besidePlayers) << c.what;
        EXPECT_EQ(score.misses.onOutlines, c.misses.onOutlines) << c.what;
        EXPECT_EQ(score.misses.inside, c.misses.inside) << c.what;
        EXPECT_EQ(score.edgePixels, c.edgePixels) << c.what;
        // In most cases there are no edge pixels, and the mean error must then come out as 0 and
        // not as a division by zero.
        EXPECT_NEAR(score.edgeErrorCodes(), c.edgeCodes, 0.05) << c.what;
    }
}

TEST(KeyScore, FootprintIsWhereTheGraphicsAlphaIsAboveOneHalf) {
    // The graphic's alpha is read from green, as a gamma value: (186 / 255) to the power 2.2 is
    // 0.4995 and (187 / 255) is 0.505, so the two lie on either side of one half. The fourth
    // channel is 255 throughout and must not matter.
    cv::Mat alpha(1, 3, CV_8UC4, cv::Scalar(0, 186, 0, 255));
    alpha.at<cv::Vec4b>(0, 1) = {0, 187, 0, 255};
    // High blue and red with no green stay outside, so the other channels are not read as alpha.
    alpha.at<cv::Vec4b>(0, 2) = {187, 0, 187, 255};
    cv::Mat footprint = footprintOf(alpha);
    EXPECT_EQ(footprint.at<uint8_t>(0, 0), 0);
    EXPECT_EQ(footprint.at<uint8_t>(0, 1), 255);
    EXPECT_EQ(footprint.at<uint8_t>(0, 2), 0);
}

// A painted line one pixel wide in column 20, with a footprint of one pixel
// some distance from it.
TEST(KeyScore, PaintedLinesReachAsFarAsTheKeysReads) {
    cv::Mat ground(41, 41, CV_8UC4, grass);
    ground.col(20).setTo(cv::Scalar(225, 232, 228, 255));
    cv::Mat near = nearPaintOf(ground);
    // The limit lies between 4 and 5 pixels, so both are tried, along with the line itself and a
    // place well away.
    for (int distance : {0, 1, 4, 5, 8}) {
        cv::Mat footprint = cv::Mat::zeros(41, 41, CV_8U);
        // The footprint is a single pixel, so the overlap depends on the distance alone.
        footprint.at<uint8_t>(20, 20 + distance) = 255;
        EXPECT_EQ(overlaps(footprint, near), distance <= 4) << distance << " pixels from the line";
    }

    // One even colour, (110, 175, 130): as bright as paint might be in shade, but still clearly
    // green.
    cv::Mat speckled(41, 41, CV_8UC4, brighter(grass, 60));
    EXPECT_EQ(cv::countNonZero(nearPaintOf(speckled)), 0) << "bright grass is no paint";
}

} // namespace
} // namespace vdt::tool
