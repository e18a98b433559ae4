// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cmath>

#include <gtest/gtest.h>

#include "tracking/field.h"
#include "tracking/lens.h"
#include "tracking/tracker.h"

using namespace vdt;

namespace {

// Compares each coordinate by itself, not the distance. A tolerance of 0 demands equal values,
// which the lens test uses.
void expectNear(cv::Point2d a, cv::Point2d b, double tolerance, const char* what) {
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
}

} // namespace

TEST(Homographies, NormaliseOnlyWhenTheCornerEntryIsNotZero) {
    // Every entry is divided by the last one, 2: the shifts 4 and 6 become 2 and 3, and the map
    // itself stays the same.
    cv::Matx33d h(2, 0, 4, 0, 2, 6, 0, 0, 2);
    EXPECT_EQ(normalised(h), cv::Matx33d(1, 0, 2, 0, 1, 3, 0, 0, 1));
    // 1e-13 already counts as zero. The matrix comes back untouched, where a division would blow
    // its entries up to 1e13.
    cv::Matx33d nearInfinity(1, 0, 0, 0, 1, 0, 1, 0, 1e-13);
    EXPECT_EQ(normalised(nearInfinity), nearInfinity);
}

TEST(Homographies, CornerErrorIsTheMeanDistanceOfThePicturesCorners) {
    cv::Size picture(1280, 720);
    // A shift by (3, 4) moves every corner by 5 pixels, so the mean is 5 as well.
    cv::Matx33d shifted(1, 0, 3, 0, 1, 4, 0, 0, 1);
    EXPECT_EQ(cornerError(shifted, shifted, picture), 0);
    EXPECT_DOUBLE_EQ(cornerError(shifted, cv::Matx33d::eye(), picture), 5);
    // Grown by 2 about the origin: the corners move 0, 1280, 1468.6 and 720 pixels.
    cv::Matx33d grown(2, 0, 0, 0, 2, 0, 0, 0, 1);
    // The sum of about 3468.6 over four corners gives 867.2. The corners lie at 0 and 1280, not at
    // the last pixel's centre, 1279.
    EXPECT_NEAR(cornerError(cv::Matx33d::eye(), grown, picture), (1280 + std::hypot(1280, 720) + 720) / 4, 1e-9);
}

TEST(ProcessingPixels, ScaleAndHalfPixelTerms) {
    // Pictures wider than 960 are brought down to that width, 960 / 1920 = 0.5. Narrower ones keep
    // their size and are not enlarged.
    EXPECT_DOUBLE_EQ(processingScale(1920), 0.5);
    EXPECT_DOUBLE_EQ(processingScale(960), 1.0);
    EXPECT_DOUBLE_EQ(processingScale(640), 1.0);
    // 960 / 1280 = 0.75, and 720 x 0.75 = 540.
    EXPECT_EQ(processingSize({1280, 720}), cv::Size(960, 540));
    EXPECT_EQ(processingSize({1920, 1080}), cv::Size(960, 540));

    // At half size, processing pixel 0 covers full-resolution pixels 0 and 1,
    // so its centre lies at full-resolution 0.5.
    cv::Matx33d S = processingMatrix(0.5);
    // At this scale a coordinate x becomes 0.5 x - 0.25: 0.5 gives 0 and 1919 gives 959.25. The
    // last one is a quarter past the centre of processing pixel 959, which covers pixels 1918 and
    // 1919.
    expectNear(mapPoint(S, {0.5, 0.5}), {0, 0}, 1e-12, "first processing pixel");
    expectNear(mapPoint(S, {1919, 1079}), {959.25, 539.25}, 1e-12, "last full-resolution pixel");

    // A processing-pixel shift of one pixel is two full-resolution pixels;
    // a zoom about the processing origin is a zoom about full-resolution 0.5.
    cv::Matx33d shift = toFullResolution(cv::Matx33d(1, 0, 1, 0, 1, 0, 0, 0, 1), 0.5);
    // The shift must not depend on the half-pixel term, which cancels when going to processing
    // pixels and back.
    expectNear(mapPoint(shift, {100, 100}), {102, 100}, 1e-9, "shift");
    cv::Matx33d zoom = toFullResolution(cv::Matx33d(2, 0, 0, 0, 2, 0, 0, 0, 1), 0.5);
    // The point that stays put is 0.5, not 0; a conversion by the scale alone would leave 0 in
    // place instead.
    expectNear(mapPoint(zoom, {0.5, 0.5}), {0.5, 0.5}, 1e-9, "zoom centre");
    // At scale 1 the half-pixel term vanishes, so the result must be the identity exactly.
    EXPECT_EQ(toFullResolution(cv::Matx33d::eye(), 1.0), cv::Matx33d::eye());
}

TEST(Calibration, MapsTheRectangleOntoTheCornersInOrder) {
    // The second row is an irregular quadrilateral, which needs a true perspective map; the
    // default corners alone are symmetric.
    struct Case {
        Corners corners;
        float width, length;
    } cases[] = {
        {defaultCorners(1280, 720), 20, 12},
        {{cv::Point2f(100, 50), cv::Point2f(900, 80), cv::Point2f(1000, 600), cv::Point2f(40, 500)}, 16.5f, 40.32f},
    };
    for (auto& c : cases) {
        cv::Matx33d C = calibrationHomography(c.corners, c.width, c.length);
        EXPECT_DOUBLE_EQ(C(2, 2), 1.0);
        // The ground points run from the origin along the width, then along the length, and back.
        // Their order must match the corners', as each index is compared with its own. The
        // tolerance allows for corners stored as floats.
        cv::Point2d ground[4] = {{0, 0}, {c.width, 0}, {c.width, c.length}, {0, c.length}};
        for (int i = 0; i < 4; i++)
            expectNear(mapPoint(C, ground[i]), c.corners[size_t(i)], 1e-3, "corner");
    }
}

TEST(Calibration, DefaultCornersAndCollapsedFields) {
    // On 1000 x 500 the upper corners lie at 30 % and 70 % of the width and 48 % of the height,
    // the lower ones at 20 % and 80 % of the width and 80 % of the height. The order is upper
    // left, upper right, lower right, lower left.
    Corners corners = defaultCorners(1000, 500);
    EXPECT_EQ(corners[0], cv::Point2f(300, 240));
    EXPECT_EQ(corners[1], cv::Point2f(700, 240));
    EXPECT_EQ(corners[2], cv::Point2f(800, 400));
    EXPECT_EQ(corners[3], cv::Point2f(200, 400));

    // A field is usable when both generations agree and it covers enough area. 4 x 4 = 16 square
    // pixels are too few while 4 x 5 = 20 suffice, even turned the other way, so the sign of the
    // area does not count.
    struct Case {
        Corners corners;
        uint64_t generation, seen;
        bool usable;
    } cases[] = {
        {corners, 3, 3, true},
        {corners, 4, 3, false}, // a new scan the operator side has not taken over yet
        {Corners{}, 0, 0, false},
        {{cv::Point2f(0, 0), cv::Point2f(4, 0), cv::Point2f(4, 4), cv::Point2f(0, 4)}, 1, 1, false}, // 16 px^2
        {{cv::Point2f(0, 0), cv::Point2f(0, 5), cv::Point2f(4, 5), cv::Point2f(4, 0)},
         1,
         1,
         true}, // turned the other way
    };
    for (auto& c : cases)
        EXPECT_EQ(fieldUsable(c.corners, c.generation, c.seen), c.usable);
}

TEST(Lens, StraighteningAndItsInverse) {
    cv::Size picture(1280, 720); // centre (639.5, 359.5), unit 640
    // The points at -0.5 and 1280 lie just beyond the outermost pixel centres, where the curve's
    // effect is large. The last one is the centre itself.
    struct Case {
        double k;
        cv::Point2d point;
    } cases[] = {{0, {12, 700}}, {0.3, {-0.5, 359.5}}, {0.3, {1280, 100}}, {-0.1, {900, 20}}, {0.05, {639.5, 359.5}}};
    for (auto& c : cases) {
        cv::Point2d straight = straighten(c.point, c.k, picture);
        expectNear(unstraighten(straight, c.k, picture), c.point, 1e-6, "round trip");
        // The tolerance is 0: without a curve, straightening may not add even a rounding error.
        if (c.k == 0)
            expectNear(straight, c.point, 0, "k = 0 changes nothing");
    }
    // The left edge, |v| = 1, moves out by 30 % of half the width.
    expectNear(straighten({-0.5, 359.5}, 0.3, picture), {-0.5 - 0.3 * 640, 359.5}, 1e-9, "edge");
    // The centre has no direction to move in and must come back exactly.
    expectNear(unstraighten({639.5, 359.5}, 0.3, picture), {639.5, 359.5}, 0, "centre");
    // A strongly negative curve folds the picture; the inverse still stays on
    // the same side of the centre.
    cv::Point2d folded = unstraighten({1279.5, 359.5}, -2, picture);
    // Only the side is checked, not a position, because a folded picture need not have one exact
    // source for this point.
    EXPECT_GE(folded.x, 639.5);
}

TEST(Calibration, CornersFollowARescanAndALensChange) {
    cv::Size picture(1280, 720);
    // With both curves 0 the homography alone acts, so each corner moves by (30, -10).
    Corners corners = defaultCorners(1280, 720);
    Homography shift = {1, 0, 30, 0, 1, -10, 0, 0, 1};
    Corners moved = carryCorners(corners, shift, 0, 0, picture);
    for (size_t i = 0; i < 4; i++)
        expectNear(moved[i], corners[i] + cv::Point2f(30, -10), 1e-3, "carried by T");

    // With T = I and a new lens curve the corners stay on the same spot of the
    // real picture: taken back out with the new curve they are where they were.
    Corners straightened = carryCorners(corners, identityHomography(), 0, 0.1, picture);
    auto seen = cornersInPicture(straightened, identityHomography(), 0.1, picture);
    for (size_t i = 0; i < 4; i++) {
        expectNear(seen[i], corners[i], 1e-3, "same spot");
        // Without this the round trip would also pass if both functions ignored the curve.
        EXPECT_GT(cv::norm(straightened[i] - corners[i]), 1) << "the straight position moved";
    }
}

TEST(TrackingGrade, GradesByQuality) {
    // The order of the decisions shows in the last rows: no video gives a dash even when tracked
    // at full quality, and a lost track is Lost even at 0.9. A quality of exactly 0.35 is still
    // Fair.
    struct Case {
        bool video, tracked;
        float quality;
        const char* text;
        uint32_t colour;
    } cases[] = {
        {true, true, 0.5f, "Good", 0x2EC48E},  {true, true, 0.3f, "Fair", 0xF0B040},
        {true, true, 0.35f, "Fair", 0xF0B040}, {true, false, 0.9f, "Lost", 0xE84848},
        {false, true, 1.0f, "-", 0xEBEEF2},
    };
    for (auto& c : cases) {
        Grade grade = trackingGrade(c.video, c.tracked, c.quality);
        // Compares the words, not the addresses of the two strings.
        EXPECT_STREQ(grade.text, c.text);
        EXPECT_EQ(grade.colour, c.colour) << c.text;
    }
    EXPECT_EQ(viewsStoredText(7),
              "Then move the camera slowly over the area you will show. New views are stored as you go: 7 so far.");
}

TEST(Plausibility, FoldedFarAndTinyPicturesAreRefused) {
    cv::Size picture(960, 540);
    // The mirror lands on the same rectangle, but its corners run the other way round. In the next
    // row the divisor at x = 960 is 1 - 0.0015 x 960 = -0.44, so the right corners lie behind the
    // camera. A quarter of the size is accepted and a fifth is not.
    struct Case {
        const char* what;
        cv::Matx33d h;
        bool plausible;
    } cases[] = {
        {"identity", cv::Matx33d::eye(), true},
        {"a pan", cv::Matx33d(1, 0, 120, 0, 1, -30, 0, 0, 1), true},
        {"a mirror twists the quadrilateral", cv::Matx33d(-1, 0, 960, 0, 1, 0, 0, 0, 1), false},
        {"a corner behind the camera", cv::Matx33d(1, 0, 0, 0, 1, 0, -0.0015, 0, 1), false},
        {"a fifth of the size", cv::Matx33d(0.2, 0, 0, 0, 0.2, 0, 0, 0, 1), false},
        {"a quarter of the size", cv::Matx33d(0.25, 0, 0, 0, 0.25, 0, 0, 0, 1), true},
        {"five times the size", cv::Matx33d(5, 0, 0, 0, 5, 0, 0, 0, 1), false},
    };
    for (auto& c : cases)
        EXPECT_EQ(isPlausible(c.h, picture), c.plausible) << c.what;

    EXPECT_DOUBLE_EQ(cornerShift(cv::Matx33d(1, 0, 3, 0, 1, 4, 0, 0, 1), picture), 5);
    // A corner behind the camera has no meaningful distance. The answer is then a huge number, so
    // that a caller comparing shifts sees it as far away.
    EXPECT_EQ(cornerShift(cv::Matx33d(1, 0, 0, 0, 1, 0, -0.0015, 0, 1), picture), 1e9);
}

TEST(Refinement, RecoversTheHomographyThroughOutliers) {
    cv::Matx33d truth(1.02, 0.03, 14, -0.01, 0.98, -6, 2e-5, -1e-5, 1);
    std::vector<cv::Point2f> from, to;
    // The fixed seed gives the same points in every run.
    cv::RNG random(7);
    for (int i = 0; i < 200; i++) {
        cv::Point2f p(random.uniform(20.f, 940.f), random.uniform(20.f, 520.f));
        cv::Point2f q(mapPoint(truth, p));
        // These 40 of the 200 pairs are all pushed right and up. Such errors do not cancel out, so
        // a plain least-squares fit would be dragged along with them.
        if (i % 5 == 0)
            q += cv::Point2f(random.uniform(5.f, 40.f), random.uniform(-40.f, -5.f)); // a fifth disagree
        from.push_back(p);
        to.push_back(q);
    }
    // Start a pixel off, as a robust fit may.
    cv::Matx33d h = cv::Matx33d(1, 0, 1, 0, 1, 0.5, 0, 0, 1) * truth;
    // The matrix is refined in place: it goes in as the starting guess and comes out as the
    // result.
    ASSERT_TRUE(refineHomography(from, to, h));
    // The picture's corners lie outside the area the points were drawn from, so a small error in
    // the perspective terms shows most there.
    for (auto& p : {cv::Point2d(0, 0), cv::Point2d(960, 0), cv::Point2d(960, 540), cv::Point2d(0, 540)})
        EXPECT_LT(cv::norm(mapPoint(h, p) - mapPoint(truth, p)), 1e-3);

    // Too few pairs within the cut-off: the weights cannot reach 8.
    std::vector<cv::Point2f> few(from.begin() + 1, from.begin() + 7), fewTo(to.begin() + 1, to.begin() + 7);
    // Starts from the true answer, so that the refusal comes from the pairs and not from a poor
    // start. The pairs are numbers 1 to 6, and number 5 is one that disagrees, which leaves five
    // good ones.
    cv::Matx33d start = truth;
    EXPECT_FALSE(refineHomography(few, fewTo, start));
}

TEST(FieldTexts, LensStateAndTheAngleShown) {
    // Without enough pairs the curve is not looked at, although 0.1 would otherwise count as
    // corrected.
    EXPECT_STREQ(lensStateText(0, 0.1), lensNotMeasuredText);
    EXPECT_STREQ(lensStateText(1, 0.1), lensNotMeasuredText) << "one pair is no measurement";
    // Two pairs are enough for a verdict. The size of the curve decides, not its sign: 0.004 still
    // counts as straight, -0.006 as corrected.
    EXPECT_STREQ(lensStateText(2, 0.004), lensStraightText);
    EXPECT_STREQ(lensStateText(2, -0.006), lensCorrectedText);
    // A known angle is shown as it is, whatever the curve.
    EXPECT_DOUBLE_EQ(shownViewAngle(50, 0.3), 50);
    // With -1 for an unknown angle the curve is read as tan² of half the angle: 1/3 gives 30
    // degrees, shown as 60. A negative curve has no such root, and the answer is 0.
    EXPECT_NEAR(shownViewAngle(-1, 1.0 / 3), 60, 1e-9) << "tan²(30°) = 1/3";
    EXPECT_DOUBLE_EQ(shownViewAngle(-1, -0.2), 0);
}
