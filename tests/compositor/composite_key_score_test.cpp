#include <gtest/gtest.h>

#include "tools/key_score.h"

namespace vdt::tool {
namespace {

const cv::Vec4b grass(50, 115, 70, 255);

cv::Vec4b brighter(cv::Vec4b c, int codes) {
    for (int i = 0; i < 3; ++i)
        c[i] = cv::saturate_cast<uint8_t>(c[i] + codes);
    return c;
}

struct ScoreCase {
    const char* what;
    cv::Vec4b picture, ground, output;
    uint8_t coverage, besideCoverage;
    bool inFootprint;
    double truePositive, falsePositive, falseNegative;
    KeyMisses misses;
};

// One scored pixel in the middle of a small grass picture; its right-hand
// neighbour may be covered by a player.
TEST(KeyScore, CountsEachPixelByWhatThePlayersChangedAndWhatTheOutputKept) {
    const cv::Vec4b shirt(200, 90, 30, 255), graphic(40, 120, 230, 255);
    const ScoreCase cases[] = {
        {"a player's faint rim, changed by one code, under the graphic",
         brighter(grass, 1),
         grass,
         graphic,
         20,
         0,
         true,
         0,
         0,
         0,
         {}},
        {"a player's faint rim, changed by one code, kept",
         brighter(grass, 1),
         grass,
         brighter(grass, 1),
         20,
         0,
         true,
         0,
         1,
         0,
         {0, 1, 0, 0}},
        {"a player changed by seven codes, kept within six",
         brighter(grass, 7),
         grass,
         brighter(grass, 13),
         255,
         0,
         true,
         1,
         0,
         0,
         {}},
        {"a shirt kept exactly", shirt, grass, shirt, 255, 0, true, 1, 0, 0, {}},
        {"a shirt the graphic was laid over", shirt, grass, graphic, 255, 0, true, 0, 0, 1, {0, 0, 0, 1}},
        {"a shirt's outline the graphic was laid over",
         shirt,
         grass,
         brighter(shirt, 7),
         128,
         0,
         true,
         0,
         0,
         1,
         {0, 0, 1, 0}},
        {"grass kept in front far from players", grass, grass, grass, 0, 0, true, 0, 1, 0, {1, 0, 0, 0}},
        {"grass kept in front beside a player", grass, grass, grass, 0, 255, true, 0, 1, 0, {0, 1, 0, 0}},
        {"grass under the graphic", grass, grass, graphic, 0, 0, true, 0, 0, 0, {}},
        {"a shirt outside the footprint", shirt, grass, graphic, 255, 0, false, 0, 0, 0, {}},
    };
    for (const ScoreCase& c : cases) {
        cv::Mat picture(9, 9, CV_8UC4, grass), ground = picture.clone(), output = picture.clone();
        cv::Mat footprint = cv::Mat::zeros(9, 9, CV_8U), coverage = footprint.clone();
        picture.at<cv::Vec4b>(4, 4) = c.picture;
        ground.at<cv::Vec4b>(4, 4) = c.ground;
        output.at<cv::Vec4b>(4, 4) = c.output;
        coverage.at<uint8_t>(4, 4) = c.coverage;
        coverage.at<uint8_t>(4, 5) = c.besideCoverage;
        footprint.at<uint8_t>(4, 4) = c.inFootprint ? 255 : 0;
        KeyScore score;
        score.add(picture, ground, output, footprint, coverage);
        EXPECT_EQ(score.truePositive, c.truePositive) << c.what;
        EXPECT_EQ(score.falsePositive, c.falsePositive) << c.what;
        EXPECT_EQ(score.falseNegative, c.falseNegative) << c.what;
        EXPECT_EQ(score.misses.onGrass, c.misses.onGrass) << c.what;
        EXPECT_EQ(score.misses.besidePlayers, c.misses.besidePlayers) << c.what;
        EXPECT_EQ(score.misses.onOutlines, c.misses.onOutlines) << c.what;
        EXPECT_EQ(score.misses.inside, c.misses.inside) << c.what;
    }
}

TEST(KeyScore, FootprintIsWhereTheGraphicsAlphaIsAboveOneHalf) {
    cv::Mat alpha(1, 3, CV_8UC4, cv::Scalar(0, 186, 0, 255));
    alpha.at<cv::Vec4b>(0, 1) = {0, 187, 0, 255};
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
    for (int distance : {0, 1, 4, 5, 8}) {
        cv::Mat footprint = cv::Mat::zeros(41, 41, CV_8U);
        footprint.at<uint8_t>(20, 20 + distance) = 255;
        EXPECT_EQ(overlaps(footprint, near), distance <= 4) << distance << " pixels from the line";
    }

    cv::Mat speckled(41, 41, CV_8UC4, brighter(grass, 60));
    EXPECT_EQ(cv::countNonZero(nearPaintOf(speckled)), 0) << "bright grass is no paint";
}

} // namespace
} // namespace vdt::tool
