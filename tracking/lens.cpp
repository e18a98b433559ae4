// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/lens.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace vdt {

namespace {

// The picture's centre c and unit r0 = half its width, for v = (p - c) / r0.
struct LensUnit {
    cv::Point2d centre;
    double r0;
    explicit LensUnit(cv::Size picture)
        : centre((picture.width - 1) / 2.0, (picture.height - 1) / 2.0), r0(picture.width / 2.0) {}
};

} // namespace

cv::Point2d straighten(cv::Point2d p, double k, cv::Size picture) {
    LensUnit unit(picture);
    if (unit.r0 <= 0)
        return p;
    cv::Point2d v = (p - unit.centre) / unit.r0;
    return unit.centre + unit.r0 * v * (1 + k * v.dot(v));
}

cv::Point2d unstraighten(cv::Point2d s, double k, cv::Size picture) {
    LensUnit unit(picture);
    if (unit.r0 <= 0)
        return s;
    cv::Point2d v = (s - unit.centre) / unit.r0;
    double r = std::sqrt(v.dot(v));
    // The centre maps to itself, and the division by r below needs a radius above zero.
    if (r < 1e-12)
        return s;
    // Solves k m^3 + m = r for the radius m before straightening: with k = 0.1 and r = 1.1, m is
    // 1. The start is capped at 1.2 to keep far-off points from starting far out.
    double m = std::min(1.2, r);
    for (int step = 0; step < 12; step++)
        m -= (m * (k * m * m + 1) - r) / std::max(3 * k * m * m + 1, 0.1);
    m = std::max(m, 0.0);
    return unit.centre + unit.r0 * v * (m / r);
}

LensMaps buildLensMaps(double k, cv::Size picture) {
    LensMaps maps;
    // Empty maps tell the caller that there is nothing to remap.
    if (k == 0 || picture.empty())
        return maps;
    cv::Mat mapX(picture, CV_32FC1), mapY(picture, CV_32FC1);
    for (int y = 0; y < picture.height; y++) {
        auto* xs = mapX.ptr<float>(y);
        auto* ys = mapY.ptr<float>(y);
        for (int x = 0; x < picture.width; x++) {
            cv::Point2d p = unstraighten({double(x), double(y)}, k, picture);
            xs[x] = float(p.x);
            ys[x] = float(p.y);
        }
    }
    cv::convertMaps(mapX, mapY, maps.positions, maps.interpolation, CV_16SC2);
    return maps;
}

} // namespace vdt
