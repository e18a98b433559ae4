// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <cmath>

#include "tracking/field.h"
#include "tracking/lens.h"
#include "tracking/lens_fit.h"
#include "tracking/view_angle.h"

using namespace vdt;

namespace {

const cv::Size picture(960, 540);

// Pairs of one view pair seen through a lens of curve k: straight points
// related by `h`, both bent back into the camera's picture.
LensPairSet pairsThrough(const cv::Matx33d& h, double k, int seed) {
    cv::RNG random{uint64(seed)};
    LensPairSet set;
    while (set.from.size() < 120) {
        cv::Point2d s(random.uniform(20.0, 940.0), random.uniform(20.0, 520.0));
        cv::Point2d t = mapPoint(h, s);
        if (t.x < 20 || t.x > 940 || t.y < 20 || t.y > 520)
            continue;
        set.from.push_back(cv::Point2f(unstraighten(s, k, picture)));
        set.to.push_back(cv::Point2f(unstraighten(t, k, picture)));
    }
    return set;
}

// A camera of focal length f turning by `pan` and `tilt` radians about its centre.
cv::Matx33d turning(double f, double pan, double tilt) {
    cv::Matx33d K(f, 0, (picture.width - 1) / 2.0, 0, f, (picture.height - 1) / 2.0, 0, 0, 1);
    cv::Matx33d R1(std::cos(pan), 0, std::sin(pan), 0, 1, 0, -std::sin(pan), 0, std::cos(pan));
    cv::Matx33d R2(1, 0, 0, 0, std::cos(tilt), -std::sin(tilt), 0, std::sin(tilt), std::cos(tilt));
    return normalised(K * R2 * R1 * K.inv());
}

} // namespace

TEST(LensFit, RecoversTheCurveThatStraightensThePairs) {
    std::atomic<bool> running{false};
    const cv::Matx33d pans[] = {turning(1400, 0.12, 0.02), turning(1400, -0.15, 0.01)};
    for (double k : {0.05, 0.1, 0.2}) {
        std::vector<LensPairSet> sets = {pairsThrough(pans[0], k, 1), pairsThrough(pans[1], k, 2)};
        LensFit fit = chooseLensCurve(sets, 0, picture, running);
        EXPECT_EQ(fit.pairs, 2);
        EXPECT_NEAR(fit.k, k, 0.01) << k;
        EXPECT_LT(fit.errorAfter, 0.95 * fit.errorBefore) << k;
        EXPECT_NEAR(lensCurveError(sets, k, picture), 0, 1e-3) << "the true curve explains the pairs exactly";
    }
}

TEST(LensFit, KeepsTheCurveInForceUnlessASampleIsClearlyBetter) {
    std::atomic<bool> running{false};
    LensFit none = chooseLensCurve({}, 0.04, picture, running);
    EXPECT_EQ(none.k, 0.04);
    EXPECT_EQ(none.pairs, 0);
    EXPECT_EQ(none.errorBefore, 0);
    EXPECT_EQ(none.errorAfter, 0);

    // Already straight with the curve in force: nothing is 5 % better.
    std::vector<LensPairSet> sets = {pairsThrough(turning(1400, 0.12, 0), 0.06, 3),
                                     pairsThrough(turning(1400, -0.1, 0.02), 0.06, 4)};
    LensFit kept = chooseLensCurve(sets, 0.06, picture, running);
    EXPECT_EQ(kept.k, 0.06);
    EXPECT_EQ(kept.errorAfter, kept.errorBefore);
}

TEST(LensFit, ACameraThatHardlyPansGivesNoPairSets) {
    cv::Mat texture(540, 960, CV_8UC1);
    cv::randu(texture, 0, 256);
    std::vector<LensView> views;
    for (int i = 0; i < 4; i++) {
        LensView view{texture, cv::Matx33d(1, 0, 40.0 * i, 0, 1, 0, 0, 0, 1), {}};
        for (int p = 0; p < 200; p++)
            view.trackPoints.emplace_back(float(30 + (p * 37) % 900), float(30 + (p * 53) % 480));
        views.push_back(view);
    }
    // Views 40 pixels apart: even the first and last differ by only 12.5 % of the width.
    EXPECT_TRUE(collectLensPairs(views, 0).empty());
    std::atomic<bool> running{false};
    EXPECT_EQ(measureLensCurve(views, 0, running).pairs, 0);
}

TEST(AngleOfView, FitsTheTurnsOfACameraAboutItsCentre) {
    EXPECT_EQ(angleOfViewFit({}, picture), (std::array<double, 2>{0, 1000000}));
    EXPECT_EQ(angleOfViewFit({cv::Matx33d::eye()}, picture), (std::array<double, 2>{0, 1000000}))
        << "one view says nothing";

    double f = 1300, truth = std::pow(480 / f, 2);
    std::vector<cv::Matx33d> views = {cv::Matx33d::eye(), turning(f, 0.1, 0.02), turning(f, -0.08, 0.05),
                                      turning(f, 0.15, -0.03)};
    auto fit = angleOfViewFit(views, picture);
    EXPECT_NEAR(fit[0], truth, 1e-3 * truth);
    // Samples on one line through the origin: the spread is the floor's.
    double aa = 0;
    cv::Matx33d N(1 / 480.0, 0, -479.5 / 480, 0, 1 / 480.0, -269.5 / 480, 0, 0, 1);
    for (size_t i = 1; i < views.size(); i++) {
        cv::Matx33d Hn = normalised(N * views[i] * N.inv());
        cv::Matx33d Q = Hn.inv();
        for (double a : {Q(0, 2) / Q(2, 2), Q(1, 2) / Q(2, 2), Hn(0, 2), Hn(1, 2)})
            aa += a * a;
    }
    EXPECT_NEAR(fit[1], 0.003 / std::sqrt(aa), 1e-6);

    // A camera that also moves scatters the samples.
    views.push_back(normalised(cv::Matx33d(1, 0.05, 30, 0.02, 1, -20, 1e-5, 2e-5, 1) * views[2]));
    EXPECT_GT(angleOfViewFit(views, picture)[1], 2 * fit[1]);
}
