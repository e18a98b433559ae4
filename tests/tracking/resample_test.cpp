// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The tracker's resamplings against the OpenCV calls they stand for, pixel
// for pixel, on random pictures of many sizes.
#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "tracking/resample.h"

namespace {

// Uniform noise, or values from a few levels, which makes many sums fall
// exactly halfway between two results.
cv::Mat randomPicture(cv::RNG& rng, cv::Size size, bool fewLevels) {
    cv::Mat picture(size, CV_8UC1);
    if (fewLevels) {
        // The upper bound is exclusive, so the levels 0 to 3 become 0, 85, 170 and 255. In a 4:3
        // shrink the middle pixel of each 3 x 3 block averages four source pixels equally: two at
        // 0 and two at 85 give 42.5, where the rounding rule decides.
        rng.fill(picture, cv::RNG::UNIFORM, 0, 4);
        picture *= 85;
    } else {
        rng.fill(picture, cv::RNG::UNIFORM, 0, 256);
    }
    return picture;
}

// Counts pixels that differ at all, with no tolerance. Another size or type gives -1, which fails
// the check against 0 too, and keeps such a pair from a comparison on which OpenCV would throw.
int differingPixels(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.type() != b.type())
        return -1;
    return cv::countNonZero(a != b);
}

TEST(ShrinkByArea, GivesOpenCvsPixels) {
    struct Case {
        cv::Size from, to;
    };
    const Case cases[] = {
        {{1280, 720}, {960, 540}}, // the 4:3 path
        {{4, 4}, {3, 3}},
        {{12, 8}, {9, 6}},
        {{20, 28}, {15, 21}},
        {{1284, 724}, {963, 543}},
        {{1280, 1024}, {960, 768}},
        // OpenCV's own paths: other ratios, and 4:3 in one direction only
        {{1920, 1080}, {960, 540}},
        {{1281, 721}, {960, 540}},
        {{1280, 720}, {960, 360}},
        {{101, 37}, {23, 11}},
    };
    cv::RNG rng(25);
    for (const Case& c : cases) {
        for (bool fewLevels : {false, true}) {
            cv::Mat picture = randomPicture(rng, c.from, fewLevels);
            cv::Mat expected, reduced;
            // One expected picture serves both values of wide: the flag must not change a single
            // pixel.
            cv::resize(picture, expected, c.to, 0, 0, cv::INTER_AREA);
            for (bool wide : {true, false}) {
                vdt::shrinkByArea(picture, reduced, c.to, wide);
                EXPECT_EQ(differingPixels(expected, reduced), 0)
                    << c.from << " -> " << c.to << " few levels " << fewLevels << " wide " << wide;
            }
        }
    }
    // Random 4:3 sizes, odd ones included, and a picture that is a view into a larger one.
    for (int i = 0; i < 40; i++) {
        // Multiples of 3 make the 4/3 source size whole: a target 15 wide takes a source 20 wide,
        // and the integer division loses nothing.
        cv::Size to(3 * rng.uniform(1, 80), 3 * rng.uniform(1, 40));
        cv::Mat larger = randomPicture(rng, {to.width * 4 / 3 + 5, to.height * 4 / 3 + 3}, i % 2 == 0);
        // The margin left around the cut puts rows further apart in memory than the picture is
        // wide, so stepping by the width would read wrong pixels.
        cv::Mat picture = larger(cv::Rect(2, 1, to.width * 4 / 3, to.height * 4 / 3));
        cv::Mat expected, reduced;
        cv::resize(picture, expected, to, 0, 0, cv::INTER_AREA);
        vdt::shrinkByArea(picture, reduced, to, i % 2 == 0);
        EXPECT_EQ(differingPixels(expected, reduced), 0) << picture.size() << " -> " << to;
    }
}

TEST(WarpReplicated, GivesOpenCvsPixels) {
    struct Case {
        const char* name;
        cv::Matx33d h;
    };
    const double a = 0.02;
    // Each matrix maps source to destination, since warpPerspective inverts it unless told
    // otherwise: the whole-pixel shift moves the picture 7 right and 3 up. Under the shift by 400
    // and 300, a 41 x 11 target reads x from -400 to -360 and y from -300 to -290, so all of it
    // repeats the top-left pixel.
    const Case cases[] = {
        {"identity", cv::Matx33d::eye()},
        {"whole-pixel shift", {1, 0, 7, 0, 1, -3, 0, 0, 1}},
        {"sub-pixel shift", {1, 0, 0.37, 0, 1, -0.81, 0, 0, 1}},
        {"half-pixel shift", {1, 0, 0.5, 0, 1, 0.5, 0, 0, 1}},
        {"turn and zoom",
         {1.1 * std::cos(a), -1.1 * std::sin(a), 12, 1.1 * std::sin(a), 1.1 * std::cos(a), -9, 0, 0, 1}},
        {"a camera pan", {0.98, 0.01, -40, -0.02, 1.01, 6, 2e-5, -1e-5, 1}},
        {"mostly outside", {1, 0, 400, 0, 1, 300, 0, 0, 1}},
        {"strong perspective", {0.8, 0.2, 30, -0.05, 0.9, 10, 4e-4, 8e-4, 1}},
        {"shrinking", {0.5, 0, 3, 0, 0.5, 2, 0, 0, 1}},
    };
    cv::RNG rng(25);
    const cv::Size sizes[][2] = {
        {{960, 540}, {960, 540}}, {{961, 541}, {959, 543}}, {{37, 23}, {41, 11}},
        {{200, 9}, {150, 7}},     {{2, 2}, {5, 3}},
    };
    for (const Case& c : cases) {
        for (auto& size : sizes) {
            cv::Mat picture = randomPicture(rng, size[0], false);
            cv::Mat expected, warped;
            cv::warpPerspective(picture, expected, c.h, size[1], cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            for (bool wide : {true, false}) {
                vdt::warpReplicated(picture, warped, c.h, size[1], wide);
                EXPECT_EQ(differingPixels(expected, warped), 0)
                    << c.name << " " << size[0] << " -> " << size[1] << " wide " << wide;
            }
        }
    }
    for (int i = 0; i < 60; i++) {
        cv::Size from(rng.uniform(2, 300), rng.uniform(2, 200)), to(rng.uniform(1, 320), rng.uniform(1, 220));
        double turn = rng.uniform(-0.3, 0.3), zoom = rng.uniform(0.7, 1.4);
        // Over a source of at most 299 x 199 the two perspective terms add up to less than 0.5 in
        // size, so the divisor there stays positive, between about 0.5 and 1.5.
        cv::Matx33d h(zoom * std::cos(turn), -zoom * std::sin(turn), rng.uniform(-0.3, 0.3) * from.width,
                      zoom * std::sin(turn), zoom * std::cos(turn), rng.uniform(-0.3, 0.3) * from.height,
                      rng.uniform(-1e-3, 1e-3), rng.uniform(-1e-3, 1e-3), 1);
        cv::Mat picture = randomPicture(rng, from, i % 3 == 0);
        cv::Mat expected, warped;
        cv::warpPerspective(picture, expected, h, to, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
        // Few levels come every third round and wide every second, so six rounds in a row cover
        // all four combinations.
        vdt::warpReplicated(picture, warped, h, to, i % 2 == 0);
        EXPECT_EQ(differingPixels(expected, warped), 0) << "random " << i << " " << from << " -> " << to;
    }
}

// Every one of the 32 x 32 sub-pixel positions, at every place a position
// can fall: inside, on the last row or column, and beyond each edge.
TEST(WarpReplicated, EverySubPixelPositionMatches) {
    cv::RNG rng(7);
    cv::Mat picture = randomPicture(rng, {16, 12}, false);
    for (int fy = 0; fy < 32; fy++) {
        for (int fx = 0; fx < 32; fx++) {
            // The shift comes to 2 - fx/32 across and 2 - fy/32 down, so column x reads the source
            // at x - 2 + fx/32. With fx = 8, column 0 reads -1.75, column 2 reads 0.25, column 17
            // reads 15.25, just past the last column, and column 23 reads 21.25.
            cv::Matx33d shift(1, 0, -(3 * 32 + fx) / 32.0 + 5, 0, 1, -(2 * 32 + fy) / 32.0 + 4, 0, 0, 1);
            cv::Mat expected, warped;
            cv::warpPerspective(picture, expected, shift, {24, 20}, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
            for (bool wide : {true, false}) {
                vdt::warpReplicated(picture, warped, shift, {24, 20}, wide);
                // Stops at the first mismatch, so one error is not reported for up to 2048
                // combinations.
                ASSERT_EQ(differingPixels(expected, warped), 0) << fx << "/32, " << fy << "/32, wide " << wide;
            }
        }
    }
}

} // namespace
