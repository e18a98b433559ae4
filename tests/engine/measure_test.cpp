// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <memory>

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include "engine/measure.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

// A frame over planes kept alive by the frame itself.
VideoFrame frameOver(PixelFormat format, std::vector<cv::Mat> planes, int width, int height, bool bt709 = true,
                     bool fullRange = false) {
    VideoFrame frame;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    frame.bt709 = bt709;
    frame.fullRange = fullRange;
    // The pointers are taken before the vector is moved into the owner below. The move hands over
    // the Mat headers without copying pixels, so these addresses stay valid; after it, planes
    // would be empty and the loop would set nothing.
    for (size_t i = 0; i < planes.size(); i++) {
        frame.planes[i] = planes[i].data;
        frame.strides[i] = int32_t(planes[i].step[0]);
    }
    // Holding the Mats by shared pointer keeps their pixel buffers referenced, so copies of the
    // frame stay readable after the caller's own Mats are gone.
    frame.owner = std::make_shared<std::vector<cv::Mat>>(std::move(planes));
    return frame;
}

// The conversion allocates a new picture, so the frame shares no pixels with the caller's Mat.
VideoFrame bgraFrame(const cv::Mat& bgr) {
    cv::Mat bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    return frameOver(PixelFormat::BGRA, {bgra}, bgra.cols, bgra.rows);
}

VideoFrame plainFrame(int width, int height, cv::Scalar bgr) {
    return bgraFrame(cv::Mat(height, width, CV_8UC3, bgr));
}

// A 6 x 4 picture of mid grey luma and neutral chroma, except pixel (3, 1),
// which gets luma y and the chroma u, v its 4:2:2 pair or 4:2:0 block shares.
// Its left neighbour gets a bright luma, so that taking the wrong byte shows.
VideoFrame yuvFrame(PixelFormat format, uint8_t y, uint8_t u, uint8_t v, bool bt709, bool fullRange) {
    const int w = 6, h = 4;
    switch (format) {
    case PixelFormat::YUY2:
    case PixelFormat::UYVY: {
        // Both packed formats take two bytes a pixel, and 128 in all of them gives mid grey luma
        // as well as neutral chroma, so one fill does for either byte order.
        cv::Mat packed(h, 2 * w, CV_8UC1, cv::Scalar(128));
        // YUY2 has its luma in the even bytes and UYVY in the odd ones. For pixel 3 that puts y, u
        // and v at bytes 6, 5 and 7 in YUY2, and at 7, 4 and 6 in UYVY.
        int luma = format == PixelFormat::YUY2 ? 0 : 1, chroma = 1 - luma;
        uint8_t* row = packed.ptr(1);
        row[2 * 2 + luma] = 230; // pixel 2, the pair's first
        row[2 * 3 + luma] = y;
        row[4 * 1 + chroma] = u;
        row[4 * 1 + chroma + 2] = v;
        return frameOver(format, {packed}, w, h, bt709, fullRange);
    }
    case PixelFormat::NV12: {
        // The chroma plane has half the rows but the full width in bytes, since u and v alternate.
        // Pixel (3, 1) falls into block column 1 of block row 0, which is bytes 2 and 3.
        cv::Mat luma(h, w, CV_8UC1, cv::Scalar(128)), uv(h / 2, w, CV_8UC1, cv::Scalar(128));
        luma.at<uint8_t>(1, 2) = 230;
        luma.at<uint8_t>(1, 3) = y;
        uv.at<uint8_t>(0, 2) = u;
        uv.at<uint8_t>(0, 3) = v;
        return frameOver(format, {luma, uv}, w, h, bt709, fullRange);
    }
    // Formats without a case of their own also end up here and get an I420 frame, so a new format
    // in a test needs its own case first.
    default: {
        cv::Mat luma(h, w, CV_8UC1, cv::Scalar(128)), us(h / 2, w / 2, CV_8UC1, cv::Scalar(128)),
            vs(h / 2, w / 2, CV_8UC1, cv::Scalar(128));
        luma.at<uint8_t>(1, 2) = 230;
        luma.at<uint8_t>(1, 3) = y;
        us.at<uint8_t>(0, 1) = u;
        vs.at<uint8_t>(0, 1) = v;
        return frameOver(PixelFormat::I420, {luma, us, vs}, w, h, bt709, fullRange);
    }
    }
}

void expectColour(std::array<float, 3> colour, std::array<float, 3> expected, float tolerance, const char* what) {
    for (size_t c = 0; c < 3; c++)
        EXPECT_NEAR(colour[c], expected[c], tolerance) << what << ", channel " << c;
}

} // namespace

TEST(ColourAt, EveryFormatGivesBackPureRed) {
    struct Case {
        const char* what;
        PixelFormat format;
        bool bt709, fullRange;
        uint8_t y, u, v; // red in that matrix and range
    } cases[] = {
        {"YUY2 709 limited", PixelFormat::YUY2, true, false, 63, 102, 240},
        {"UYVY 709 limited", PixelFormat::UYVY, true, false, 63, 102, 240},
        {"NV12 709 limited", PixelFormat::NV12, true, false, 63, 102, 240},
        {"I420 709 limited", PixelFormat::I420, true, false, 63, 102, 240},
        {"NV12 601 full", PixelFormat::NV12, false, true, 76, 85, 255},
        {"YUY2 601 full", PixelFormat::YUY2, false, true, 76, 85, 255},
    };
    for (auto& c : cases) {
        VideoFrame frame = yuvFrame(c.format, c.y, c.u, c.v, c.bt709, c.fullRange);
        // The tolerance covers the rounding of y, u and v to whole bytes.
        expectColour(colourAt(frame, 3, 1), {1, 0, 0}, 0.01f, c.what);
        // Pixel (0, 3) shares no chroma with the red one and keeps the fill of 128. That is 112 /
        // 219 = 0.511 in limited range and 128 / 255 = 0.502 in full range, hence the wider
        // tolerance.
        expectColour(colourAt(frame, 0, 3), {0.5f, 0.5f, 0.5f}, 0.03f, c.what);
    }

    cv::Mat bgr(4, 6, CV_8UC3, cv::Scalar(10, 20, 30));
    // Mats hold blue first while colourAt answers red first, so this pixel is expected back as (0,
    // 128, 255) over 255.
    bgr.at<cv::Vec3b>(0, 5) = {255, 128, 0};
    VideoFrame frame = bgraFrame(bgr);
    expectColour(colourAt(frame, 5, 0), {0, 128 / 255.0f, 1}, 1e-6f, "BGRA");
    // Column 100 is clamped to 5 and row -7 to 0, which leads back to the pixel set above.
    expectColour(colourAt(frame, 100, -7), {0, 128 / 255.0f, 1}, 1e-6f, "clamped into the picture");
}

// The mask is 320 wide whatever the picture's width, and its height keeps the proportions: 640 x
// 100 gives 320 x 50, and a tiny 4 x 3 picture is scaled up to 320 x 240.
TEST(GrassMask, SizesFollowThePicture) {
    struct Case {
        int width, height;
        cv::Size mask;
    } cases[] = {{1920, 1080, {320, 180}}, {4, 3, {320, 240}}, {1280, 720, {320, 180}}, {640, 100, {320, 50}}};
    for (auto& c : cases) {
        cv::Mat mask = grassMask(plainFrame(c.width, c.height, {60, 130, 70}));
        EXPECT_EQ(mask.size(), c.mask) << c.width << " x " << c.height;
        EXPECT_EQ(mask.type(), CV_8UC1);
        EXPECT_EQ(cv::countNonZero(mask), c.mask.area()) << "one lawn is grass everywhere";
    }
    // An empty mask is the answer both for a picture without a grass colour and for a frame
    // without a picture, so callers have to check for it before using the mask's size.
    EXPECT_TRUE(grassMask(plainFrame(640, 360, {128, 128, 128})).empty()) << "grey has no grass colour";
    EXPECT_TRUE(grassMask(VideoFrame{}).empty());
}

TEST(GrassMask, LeavesOutTheStandsAbove) {
    cv::Mat picture(360, 640, CV_8UC3);
    // The fixed seed gives the same crowd and the same noise on each run.
    cv::RNG random(5);
    random.fill(picture, cv::RNG::UNIFORM, 0, 256); // a crowd of every colour
    // This is a view onto the lower half of the picture, not a copy, so setTo and the addition of
    // the noise below change the picture itself.
    cv::Mat lawn = picture.rowRange(180, 360);
    lawn.setTo(cv::Scalar(50, 120, 60));
    cv::Mat noise(lawn.size(), CV_8UC3);
    random.fill(noise, cv::RNG::NORMAL, 0, 6);
    lawn += noise;

    cv::Mat mask = grassMask(bgraFrame(picture));
    ASSERT_EQ(mask.size(), cv::Size(320, 180));
    // The lawn's edge at picture row 180 is row 90 of the half-size mask. Five mask rows on either
    // side of it are left unchecked, as the edge may shift a little.
    EXPECT_EQ(cv::countNonZero(mask.rowRange(0, 85)), 0);
    EXPECT_EQ(cv::countNonZero(mask.rowRange(95, 180)), 85 * 320);
}

TEST(FieldColour, StripedLawnGivesTheMedianNotTheMean) {
    // Stripes of two shades, three parts of the first to two of the second.
    cv::Mat picture(360, 640, CV_8UC3, cv::Scalar(60, 140, 80));
    // 30 of each 50 columns get the second shade. Inside the polygon the mean green would lie near
    // 122, while the median is exactly 110, so the tight tolerance below tells the two apart.
    for (int left = 0; left < 640; left += 50)
        picture.colRange(left, std::min(left + 30, 640)).setTo(cv::Scalar(40, 110, 60));
    SceneSettings settings;
    // A value other than white shows that the measurement writes white when it finds no lines,
    // rather than leaving the setting alone.
    settings.lineColour = {0.2f, 0.2f, 0.2f};
    std::vector<cv::Point2f> polygon = {{10, 10}, {630, 10}, {630, 350}, {10, 350}};
    ASSERT_TRUE(measureFieldColour(bgraFrame(picture), polygon, settings));
    expectColour(settings.fieldColour, {60 / 255.0f, 110 / 255.0f, 40 / 255.0f}, 1e-6f, "the more common stripe");
    EXPECT_EQ(settings.colourMeasured, 1);
    expectColour(settings.lineColour, {1, 1, 1}, 0, "no painted lines: white");
}

// The two lines cover about 2 of 100 pixels, too few to move the median, so the field colour must
// come out exact. The line colour gets a tolerance of about 5 levels out of 255.
TEST(FieldColour, FindsThePaintedLines) {
    cv::Mat picture(360, 640, CV_8UC3, cv::Scalar(50, 120, 60));
    cv::line(picture, {0, 200}, {639, 200}, cv::Scalar(225, 230, 228), 4);
    cv::line(picture, {300, 0}, {300, 359}, cv::Scalar(225, 230, 228), 4);
    SceneSettings settings;
    ASSERT_TRUE(measureFieldColour(bgraFrame(picture), {{0, 0}, {639, 0}, {639, 359}, {0, 359}}, settings));
    expectColour(settings.fieldColour, {60 / 255.0f, 120 / 255.0f, 50 / 255.0f}, 1e-6f, "field");
    expectColour(settings.lineColour, {228 / 255.0f, 230 / 255.0f, 225 / 255.0f}, 0.02f, "lines");
}

// A failed measurement must leave both colours and the colourMeasured flag as they were, so that a
// bad polygon cannot spoil settings already in use.
TEST(FieldColour, NothingToMeasureChangesNothing) {
    VideoFrame frame = plainFrame(640, 360, {50, 120, 60});
    struct Case {
        const char* what;
        std::vector<cv::Point2f> polygon;
    } cases[] = {
        {"off the picture", {{700, 10}, {900, 10}, {900, 200}, {700, 200}}},
        {"two points", {{10, 10}, {300, 300}}},
        {"above the picture", {{10, -300}, {600, -300}, {600, -10}}},
    };
    for (auto& c : cases) {
        SceneSettings settings;
        // Half grey differs from the white that a successful measurement without lines writes, so
        // an overwritten value would show.
        settings.lineColour = {0.5f, 0.5f, 0.5f};
        EXPECT_FALSE(measureFieldColour(frame, c.polygon, settings)) << c.what;
        EXPECT_EQ(settings.colourMeasured, 0) << c.what;
        EXPECT_EQ(settings.lineColour[0], 0.5f) << c.what;
        EXPECT_EQ(settings.fieldColour, SceneSettings{}.fieldColour) << c.what;
    }
}

TEST(FieldColour, MeasuresWhereTheRectangleIsNow) {
    // The left half is another colour; the rectangle lies on the right half of
    // the reference and the camera has since turned by half a picture.
    cv::Mat picture(360, 640, CV_8UC3, cv::Scalar(60, 140, 80));
    picture.colRange(0, 320).setTo(cv::Scalar(40, 100, 50));
    SceneSettings settings;
    settings.corners = {cv::Point2f(400, 100), cv::Point2f(600, 100), cv::Point2f(600, 300), cv::Point2f(400, 300)};
    EngineStatus status;
    // The matrix is row by row and maps reference points to the present picture: x = 400 to 600
    // becomes 80 to 280, wholly inside the left half. Without it the right half's colour would be
    // measured.
    status.tracking.homography = {1, 0, -320, 0, 1, 0, 0, 0, 1};
    ASSERT_TRUE(measureInsideRectangle(bgraFrame(picture), status, settings));
    expectColour(settings.fieldColour, {50 / 255.0f, 100 / 255.0f, 40 / 255.0f}, 1e-6f, "left half");
}

TEST(Calibration, SizeChangesKeepGraphicsOnTheRectangle) {
    // The tests use this size by its index, so the name check catches a reordered table before the
    // numbers below turn puzzling.
    auto tennis = standardSizes[3];
    EXPECT_STREQ(tennis.name, "Tennis court, from the end");
    std::vector<GraphicSettings> graphics(2);
    graphics[1].x = 4;
    graphics[1].y = -3;
    graphics[1].width = 2;
    // Positions and widths scale with the rectangle's sides, so a graphic keeps its relative
    // place. An x of 4 on a width of 20 becomes 4 × 10.97 / 20 = 2.194, and the negative y keeps
    // its sign.
    keepGraphicsOnRectangle(graphics, 20, 12, tennis.across, tennis.away);
    EXPECT_FLOAT_EQ(graphics[0].x, 10 * 10.97f / 20);
    EXPECT_FLOAT_EQ(graphics[0].width, 10 * 10.97f / 20);
    EXPECT_FLOAT_EQ(graphics[0].y, 6 * 23.77f / 12);
    EXPECT_FLOAT_EQ(graphics[1].x, 4 * 10.97f / 20);
    EXPECT_FLOAT_EQ(graphics[1].y, -3 * 23.77f / 12);

    auto before = graphics;
    // Equal old and new sizes make a factor of 1, which must not move anything.
    keepGraphicsOnRectangle(graphics, 5, 5, 5, 5);
    EXPECT_FLOAT_EQ(graphics[1].x, before[1].x);
}

TEST(FieldRules, ResetTheCornersOnlyOnceThePictureSizeIsKnown) {
    SceneSettings settings;
    // A size other than the default moves the first graphic away from (10, 6), so the reset
    // further down has something to undo.
    setFieldSize(settings, standardSizes[3].across, standardSizes[3].away);
    EXPECT_FLOAT_EQ(settings.graphics[0].y, 6 * 23.77f / 12);
    settings.postLean = 5;
    SceneSettings before = settings;

    // With no picture size there is nothing to place default corners in, so the whole reset is
    // skipped, including the lean and the field size.
    resetCorners(settings, 0, 0);
    EXPECT_EQ(settings.corners, before.corners);
    EXPECT_EQ(settings.fieldWidth, before.fieldWidth);
    EXPECT_EQ(settings.postLean, 5);

    resetCorners(settings, 1280, 720);
    EXPECT_EQ(settings.corners, defaultCorners(1280, 720));
    EXPECT_EQ(settings.fieldWidth, 20);
    EXPECT_EQ(settings.fieldLength, 12);
    EXPECT_EQ(settings.postLean, 0);
    EXPECT_EQ(settings.viewAngle, -1);
    EXPECT_NEAR(settings.graphics[0].x, 10, 1e-5) << "the graphic went back with the rectangle";
    EXPECT_NEAR(settings.graphics[0].y, 6, 1e-5);
}

// The corners belong to the scan they were set on. A tracked rescan carries them over through the
// restart homography, and a rescan while lost puts them back to the defaults, which is the one
// case that returns true.
TEST(FieldRules, ANewScanCarriesOrResetsTheCorners) {
    Corners corners = {cv::Point2f(100, 100), cv::Point2f(500, 100), cv::Point2f(600, 300), cv::Point2f(50, 300)};
    struct Case {
        const char* what;
        uint64_t generation;
        int frameWidth;
        bool tracked;
        bool reset;
        Corners expected;
    } cases[] = {
        {"the same scan", 2, 640, true, false, corners},
        {"no picture yet", 3, 0, true, false, corners},
        {"a tracked rescan",
         3,
         640,
         true,
         false,
         {cv::Point2f(90, 105), cv::Point2f(490, 105), cv::Point2f(590, 305), cv::Point2f(40, 305)}},
        {"a rescan while lost", 3, 640, false, true, defaultCorners(640, 360)},
    };
    for (auto& c : cases) {
        SceneSettings settings;
        settings.corners = corners;
        settings.generationSeen = 2;
        EngineStatus status;
        status.generation = c.generation;
        status.frameWidth = c.frameWidth;
        status.frameHeight = 360;
        status.restartTracked = c.tracked;
        // A shift by (-10, 5), which takes the corner (100, 100) to (90, 105).
        status.restartHomography = {1, 0, -10, 0, 1, 5, 0, 0, 1};
        EXPECT_EQ(followNewScan(settings, status), c.reset) << c.what;
        for (size_t i = 0; i < 4; i++) {
            EXPECT_NEAR(settings.corners[i].x, c.expected[i].x, 1e-3) << c.what;
            EXPECT_NEAR(settings.corners[i].y, c.expected[i].y, 1e-3) << c.what;
        }
        // Without a picture the new scan is not marked as seen, so a later call with a known size
        // still handles it.
        EXPECT_EQ(settings.generationSeen, c.frameWidth > 0 ? c.generation : 2u) << c.what;
    }
}
