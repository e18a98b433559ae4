// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/view_angle.h"

#include <cmath>

namespace vdt {

namespace {

// One point on the line b = a · value that the fit runs through the origin; value is the tan²
// sought.
struct Sample {
    double a, b;
};

// Pixels to coordinates centred on the picture and divided by half its width.
cv::Matx33d normalising(cv::Size picture) {
    // Both axes share the half width, so pixels stay square: at 640 wide, x = 0 becomes -319.5 /
    // 320 ≈ -0.998.
    double half = picture.width / 2.0;
    return cv::Matx33d(1 / half, 0, -(picture.width - 1) / 2.0 / half, 0, 1 / half, -(picture.height - 1) / 2.0 / half,
                       0, 0, 1);
}

// For a camera that only turns about its centre, b = a · tan²(half the angle of view).
void addSamples(const cv::Matx33d& h, const cv::Matx33d& N, std::vector<Sample>& samples) {
    cv::Matx33d Hn = N * h * N.inv();
    if (std::abs(Hn(2, 2)) < 1e-9 || std::abs(cv::determinant(Hn)) < 1e-12)
        return;
    Hn *= 1.0 / Hn(2, 2);
    cv::Matx33d Q = Hn.inv();
    if (std::abs(Q(2, 2)) < 1e-9)
        return;
    // D is the least-squares factor that brings the transposed upper-left block of Q to the scale
    // of Hn's, since a homography's own scale is arbitrary.
    double D = (Q(0, 0) * Hn(0, 0) + Q(1, 0) * Hn(0, 1) + Q(0, 1) * Hn(1, 0) + Q(1, 1) * Hn(1, 1)) /
               (Q(0, 0) * Q(0, 0) + Q(1, 0) * Q(1, 0) + Q(0, 1) * Q(0, 1) + Q(1, 1) * Q(1, 1));
    samples.push_back({Q(0, 2) / Q(2, 2), Hn(2, 0)});
    samples.push_back({Q(1, 2) / Q(2, 2), Hn(2, 1)});
    samples.push_back({Hn(0, 2), D * Q(2, 0)});
    samples.push_back({Hn(1, 2), D * Q(2, 1)});
}

} // namespace

std::array<double, 2> angleOfViewFit(const std::vector<cv::Matx33d>& views, cv::Size picture) {
    const std::array<double, 2> none = {0, 1000000};
    if (views.size() < 2 || picture.width <= 0)
        return none;
    cv::Matx33d N = normalising(picture);
    cv::Matx33d firstInverse = views.front().inv();
    std::vector<Sample> samples;
    // Going through the first view's inverse cancels the reference, leaving the motion from the
    // first view to view i.
    for (size_t i = 1; i < views.size(); i++)
        addSamples(views[i] * firstInverse, N, samples);
    double aa = 0, ab = 0;
    for (auto& s : samples) {
        aa += s.a * s.a;
        ab += s.a * s.b;
    }
    // Rejected pairs add no samples, and views that barely turned leave aa too small to divide by.
    if (samples.size() < 4 || aa < 1e-4)
        return none;
    double value = ab / aa;
    double residual = 0;
    for (auto& s : samples)
        residual += (s.b - value * s.a) * (s.b - value * s.a);
    double sigma = std::sqrt(residual / double(samples.size() - 1));
    // Twice the slope's standard error; the floor stops a few agreeing samples from giving a
    // near-zero spread. With aa = 0.09 it is at least 0.003 / 0.3 = 0.01.
    return {value, std::max(sigma, 0.0015) * 2 / std::sqrt(aa)};
}

} // namespace vdt
