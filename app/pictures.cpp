// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "app/pictures.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace vdt {

cv::Mat interfacePicture(int id, int width) {
    std::span<const unsigned char> bytes = embeddedPicture(id);
    if (bytes.empty())
        return {};
    cv::Mat picture;
    try {
        // The Mat header borrows the embedded bytes without copying; its constructor wants a
        // non-const pointer, but decoding only reads them.
        picture = cv::imdecode(cv::Mat(1, int(bytes.size()), CV_8U, const_cast<unsigned char*>(bytes.data())),
                               cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return {};
    }
    if (picture.empty() || picture.type() != CV_8UC4)
        return {};
    cv::Mat floats;
    picture.convertTo(floats, CV_32FC4, 1.0 / 255.0);
    std::vector<cv::Mat> channels;
    cv::split(floats, channels);
    // Colour is multiplied by alpha before averaging: an opaque white pixel beside a clear black
    // one gives colour 0.5 and alpha 0.5, and the division below brings back white.
    for (int c = 0; c < 3; c++)
        channels[c] = channels[c].mul(channels[3]);
    int newWidth = std::max(width, 1);
    // Keeps the proportions, at least one pixel high: 1200 by 240 at width 300 gives 60.
    int newHeight = std::max(1, int(std::lround(double(picture.rows) * newWidth / picture.cols)));
    cv::merge(channels, floats);
    cv::Mat resized;
    cv::resize(floats, resized, cv::Size(newWidth, newHeight), 0, 0, cv::INTER_AREA);
    cv::split(resized, channels);
    // The floor keeps the divisor off zero; fully clear pixels are masked out and keep their zero
    // colour.
    cv::Mat alpha = cv::max(channels[3], 1e-6f);
    cv::Mat opaque = channels[3] > 0;
    for (int c = 0; c < 3; c++) {
        cv::Mat straight = channels[c] / alpha;
        straight.copyTo(channels[c], opaque);
    }
    cv::merge(channels, resized);
    cv::Mat result;
    resized.convertTo(result, CV_8UC4, 255.0);
    return result;
}

} // namespace vdt
