// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <algorithm>
#include <array>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "inputs/demo.h"

using namespace vdt;

namespace {

// Multiplies by the homography and divides by the third coordinate, which must not be zero, as it
// is for points on the horizon. Given the inverse matrix, it goes from picture pixels back to
// ground metres.
cv::Point2d toPicture(const cv::Matx33d& h, double x, double y) {
    cv::Vec3d p = h * cv::Vec3d(x, y, 1);
    return {p[0] / p[2], p[1] / p[2]};
}

} // namespace

TEST(DemoScene, SameSeedGivesTheSamePitchAndFrames) {
    DemoScene first = buildDemoScene(320, 180, true, 2.5);
    DemoScene second = buildDemoScene(320, 180, true, 2.5);
    ASSERT_EQ(first.pitch.size(), cv::Size(2740, 3360));
    EXPECT_EQ(cv::norm(first.pitch, second.pitch, cv::NORM_INF), 0);
    EXPECT_EQ(cv::norm(renderDemo(first, 1.0), renderDemo(second, 1.0), cv::NORM_INF), 0);
    cv::Scalar mean = cv::mean(first.pitch);
    EXPECT_NEAR(mean[1], 117, 6) << "the texture leaves the grass colour where it was";
}

// The grass beyond the goal line, where nothing is painted.
struct GrassSpread {
    double lumaDeviation; // codes
    double redToGreen;    // the standard deviation of red / green
};

// Measures one strip of plain grass: rows 0 to 299 are y from -8 m to about -0.5 m. The strip
// becomes floats first, so that neither the greys nor the ratios are rounded to whole codes before
// their deviation is taken.
GrassSpread spreadOf(const cv::Mat& pitch) {
    cv::Mat grass, luma, channels[3];
    pitch(cv::Rect(0, 0, 2740, 300)).convertTo(grass, CV_32FC3);
    cv::cvtColor(grass, luma, cv::COLOR_BGR2GRAY);
    cv::split(grass, channels);
    cv::Scalar mean, lumaDeviation, ratioDeviation;
    cv::meanStdDev(luma, mean, lumaDeviation);
    cv::meanStdDev(channels[2] / cv::max(channels[1], 1.0), mean, ratioDeviation);
    return {lumaDeviation[0], ratioDeviation[0]};
}

TEST(DemoScene, GrassTextureVariesTheBrightnessAndKeepsTheColour) {
    // Without grain, the texture mode is all that differs between the two scenes. Scaling red 60
    // and green 120 by 1.1 gives 66 / 132, still 0.5; adding 12 to both gives 72 / 132, about
    // 0.545, and that shift is what redToGreen picks up.
    GrassSpread bright = spreadOf(buildDemoScene(320, 180, false, 0, GrassTexture::Brightness).pitch);
    GrassSpread added = spreadOf(buildDemoScene(320, 180, false, 0, GrassTexture::Additive).pitch);
    // The same spread of brightness either way...
    EXPECT_GT(added.lumaDeviation, 10);
    EXPECT_NEAR(bright.lumaDeviation, added.lumaDeviation, 0.05 * added.lumaDeviation);
    // ...but only grey added moves the colour: red stays in proportion to
    // green, apart from rounding to whole codes.
    EXPECT_LT(bright.redToGreen, 0.012);
    EXPECT_GT(added.redToGreen, 3 * bright.redToGreen);
}

TEST(DemoScene, CameraAtTimeZeroLooksStraightAcross) {
    DemoScene scene = buildDemoScene(1280, 720, false, 0);
    cv::Matx33d h = demoGroundToPicture(scene, 0);
    // Pan 0 and tilt 0.4 rad from (22, 96, 19): the optical axis meets the
    // ground 19 / tan 0.4 metres in front of the camera.
    double reach = 19 / std::tan(0.4);
    cv::Point2d centre = toPicture(h, 22, 96 - reach);
    EXPECT_NEAR(centre.x, 640, 1e-6);
    EXPECT_NEAR(centre.y, 360, 1e-6);
    // The slant distance is about 48.79 m and the focal length 1.55 picture widths, 1984 pixels,
    // so one metre sideways moves a point by about 40.7 pixels. The step is parallel to the
    // picture plane, so the depth stays the same.
    double distance = std::hypot(19.0, reach);
    // Facing the goal line from behind the far touch line, X grows to the left.
    EXPECT_NEAR(toPicture(h, 23, 96 - reach).x - 640, -1.55 * 1280 / distance, 1e-6);
}

TEST(DemoScene, GroundHomographyMatchesThePicture) {
    DemoScene scene = buildDemoScene(1280, 720, false, 0);
    for (double t : {0.0, 2.5, 7.0, 31.3}) {
        cv::Mat picture = renderDemo(scene, t);
        // Works backwards from a rendered pixel: the inverse homography finds the ground point
        // under it, and the pitch picture tells the colour there. A homography for another time
        // would sample the wrong place.
        cv::Matx33d pictureToGround = demoGroundToPicture(scene, t).inv();
        for (cv::Point pixel : {cv::Point(640, 360), cv::Point(100, 650), cv::Point(1200, 200)}) {
            cv::Point2d ground = toPicture(pictureToGround, pixel.x, pixel.y);
            cv::Point2f inPitch(float((ground.x + 8) / 0.025), float((ground.y + 8) / 0.025));
            cv::Vec3b want(70, 66, 62); // the border beyond the pitch picture
            // Stays at least one pixel away from the picture's edge, so that the interpolation
            // below has its neighbours inside the picture.
            if (cv::Rect2f(1, 1, 2737, 3357).contains(inPitch)) {
                cv::Mat expected;
                cv::getRectSubPix(scene.pitch, {1, 1}, inPitch, expected);
                want = expected.at<cv::Vec3b>(0, 0);
            }
            cv::Vec4b got = picture.at<cv::Vec4b>(pixel);
            for (int c = 0; c < 3; c++)
                EXPECT_NEAR(got[c], want[c], 3) << "t " << t << " at " << pixel;
        }
    }
}

// The camera stands at y = 96 and looks towards smaller y, so (22, 110) is 14 m behind it and (22,
// 49) close to where the axis meets the ground. Dividing by the negative depth of a point behind
// the camera would still give picture coordinates, so projection alone does not keep such a player
// out.
TEST(DemoScene, PlayerBehindTheCameraIsNotDrawn) {
    DemoScene scene = buildDemoScene(320, 180, false, 0);
    cv::Matx34d camera = demoProjection(scene, 0);
    struct Case {
        cv::Point2d ground;
        bool drawn;
    } cases[] = {{{22, 110}, false}, {{22, 49}, true}};
    for (auto& c : cases) {
        cv::Mat picture(180, 320, CV_8UC3, cv::Scalar(0, 0, 0));
        drawDemoPlayer(picture, camera, c.ground, 0, 0);
        EXPECT_EQ(cv::countNonZero(picture.reshape(1)) > 0, c.drawn) << c.ground;
    }
}

TEST(DemoSource, FramesComeNumberedInOrderFromTheFirst) {
    // Declared before the source and so destroyed after it, because the source is given a pointer
    // to the slot.
    FrameSlot slot;
    DemoSource source(&slot, 320, 180);
    EXPECT_EQ(source.statusText(), "Preparing the demo pitch");
    std::vector<FramePtr> frames;
    while (frames.size() < 12) {
        FramePtr frame = slot.take(nowMs() + 30000);
        ASSERT_TRUE(frame) << "no frame from the demo";
        frames.push_back(frame);
    }
    EXPECT_EQ(source.statusText(), "");
    EXPECT_EQ(frames[0]->format, PixelFormat::BGRA);
    EXPECT_EQ(frames[0]->width, 320);
    EXPECT_TRUE(frames[0]->bt709);
    EXPECT_FALSE(frames[0]->fullRange);
    EXPECT_EQ(frames[0]->fields, FieldOrder::Progressive);
    // Numbering starts at 1; any number never taken was replaced in the slot.
    uint64_t skipped = frames[0]->number - 1;
    for (size_t i = 1; i < frames.size(); i++) {
        ASSERT_GT(frames[i]->number, frames[i - 1]->number);
        // Taking numbers 2, 3 and 6 would count 1 before the first and 2 between 3 and 6, so 3 in
        // all.
        skipped += frames[i]->number - frames[i - 1]->number - 1;
        EXPECT_GT(frames[i]->time, frames[i - 1]->time);
    }
    EXPECT_EQ(skipped, slot.replacedCount()) << "every number left out was a frame replaced in the slot";
}

TEST(DemoScene, AWovenFrameHasEachFieldsLinesFromItsOwnTime) {
    DemoScene scene = buildDemoScene(320, 180, true, 0);
    cv::Mat woven = renderDemoWoven(scene, 1.0, 0.02);
    cv::Mat top, bottom;
    // Each field's picture is smoothed down the columns before its rows are picked. The weights
    // add up to 1, so flat areas keep their level; a lone line of 200 on black becomes 50, 100,
    // 50.
    const cv::Mat lineFilter = (cv::Mat_<float>(3, 1) << 0.25, 0.5, 0.25);
    cv::filter2D(renderDemo(scene, 1.0), top, -1, lineFilter);
    cv::filter2D(renderDemo(scene, 1.02), bottom, -1, lineFilter);
    for (int row = 0; row < 180; row++)
        ASSERT_EQ(cv::norm(woven.row(row), (row % 2 == 0 ? top : bottom).row(row), cv::NORM_INF), 0) << row;
    EXPECT_GT(cv::norm(top, bottom, cv::NORM_L1), 0) << "the camera moved between the fields";
}

TEST(DemoSource, ModesAreNamedByTheirWord) {
    // The rate counts frames, not fields: 1080i25 has 50 fields a second, each 1 / (2 * 25) = 0.02
    // s long, and 1080i50 is not a known mode.
    struct Case {
        const char* word;
        bool known;
        int width, height;
        double rate;
        bool interlaced;
    } cases[] = {
        {"", true, 1280, 720, 30, false},
        {"1080i25", true, 1920, 1080, 25, true},
        {"1080i29.97", true, 1920, 1080, 30000.0 / 1001, true},
        {"1080i50", false, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        std::optional<DemoMode> mode = demoModeNamed(c.word);
        ASSERT_EQ(mode.has_value(), c.known) << c.word;
        if (!mode)
            continue;
        EXPECT_EQ(mode->width, c.width) << c.word;
        EXPECT_EQ(mode->height, c.height) << c.word;
        EXPECT_DOUBLE_EQ(mode->rate, c.rate) << c.word;
        EXPECT_EQ(mode->interlaced, c.interlaced) << c.word;
    }
    EXPECT_DOUBLE_EQ(demoModeNamed("1080i25")->fieldSeconds(), 0.02);
}

TEST(DemoSource, AnInterlacedDemoSaysItsFieldOrder) {
    FrameSlot slot;
    DemoSource source(&slot, DemoMode{320, 180, 25, true});
    FramePtr frame = slot.take(nowMs() + 30000);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->fields, FieldOrder::TopFirst);
}

TEST(DemoScene, GrainIsAddedWithSaturationAtAMovingOffset) {
    DemoScene scene = buildDemoScene(320, 180, true, 40); // strong enough to saturate somewhere
    for (double t : {0.0, 0.5}) {
        // Rendering with grain draws two numbers from scene.random. The generator is copied before
        // that, so the copy can repeat them: the first sets the row offset, the second the column
        // offset, each 0 to 63. A new copy is taken for each t, so whatever the clean render does
        // to scene.random does not matter.
        cv::RNG before = scene.random;
        cv::Mat withGrain = renderDemo(scene, t);
        cv::RNG offsets = before;
        unsigned r1 = offsets.next(), r2 = offsets.next();
        scene.grainDeviation = 0;
        cv::Mat clean = renderDemo(scene, t);
        scene.grainDeviation = 40;
        cv::Mat expected;
        // The sum is clamped to 8 bits: 250 plus 20 becomes 255 instead of wrapping to 14. The
        // grain must be at least 383 by 243 pixels for the largest offsets to fit.
        cv::add(clean, scene.grain(cv::Rect(int(r2 % 64), int(r1 % 64), 320, 180)), expected, cv::noArray(), CV_8U);
        EXPECT_EQ(cv::norm(withGrain, expected, cv::NORM_INF), 0) << t;
        EXPECT_LT(cv::countNonZero(expected.reshape(1) == 255), int(expected.total() * 4)) << "alpha moves too";
    }
}

// Tools and tests drag the field's corners onto these points, so they must be
// the painted penalty area's corners, in the order the operator drags them.
TEST(DemoScene, PenaltyAreaCornersAreThePaintedOnes) {
    DemoScene scene = buildDemoScene(1280, 720, false, 0);
    auto paintedAt = [&](cv::Point2d ground) {
        // 40 pixels a metre, shifted by 8 m, with the row, y, first: ground (0, 0) is pixel (320,
        // 320). A point counts as painted when even its darkest channel is above 150, which grass
        // with its green around 117 does not reach.
        cv::Vec3b pixel = scene.pitch.at<cv::Vec3b>(cvRound((ground.y + 8) * 40), cvRound((ground.x + 8) * 40));
        return std::min({pixel[0], pixel[1], pixel[2]}) > 150;
    };
    for (double t : {0.0, 9.5}) {
        std::array<cv::Point2f, 4> corners = demoPenaltyArea(scene, t);
        EXPECT_LT(corners[0].x, corners[1].x) << "far left, then far right";
        EXPECT_LT(corners[3].x, corners[2].x) << "near right, then near left";
        EXPECT_LT(std::max(corners[0].y, corners[1].y), std::min(corners[2].y, corners[3].y));
        cv::Matx33d toGround = demoGroundToPicture(scene, t).inv();
        for (const cv::Point2f& corner : corners) {
            cv::Point2d ground = toPicture(toGround, corner.x, corner.y);
            // A step along each edge stays on its line; one into the area or out of it is grass.
            cv::Point2d along(ground.x < 8 ? 0.3 : -0.3, ground.y < 34 ? 0.3 : -0.3);
            EXPECT_TRUE(paintedAt(ground)) << ground;
            EXPECT_TRUE(paintedAt(ground + cv::Point2d(along.x, 0))) << ground;
            EXPECT_TRUE(paintedAt(ground + cv::Point2d(0, along.y))) << ground;
            // The signs of the step point from each corner into the area: x below 8 and y above 34
            // give (0.3, -0.3). The step of 0.3 m is 12 pitch pixels, which must clear the width
            // of the painted line.
            EXPECT_FALSE(paintedAt(ground + along)) << ground;
            EXPECT_FALSE(paintedAt(ground - along)) << ground;
        }
    }
}
