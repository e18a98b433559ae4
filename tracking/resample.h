// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The tracker's two per-frame resamplings of a grey picture, each giving
// exactly the pixels of the OpenCV call it stands for, only faster on the
// sizes and settings the tracker uses. Used by tracking/tracker.cpp.
#pragma once

#include <opencv2/core.hpp>

namespace vdt {

// cv::resize with INTER_AREA. An 8-bit picture reduced by exactly 4:3 in both
// directions (1280 x 720 to 960 x 540) takes a fixed-weight path; every other
// case goes to OpenCV. `wideAllowed` as for warpReplicated.
void shrinkByArea(const cv::Mat& picture, cv::Mat& reduced, cv::Size size, bool wideAllowed = true);

// cv::warpPerspective of an 8-bit one-channel picture by h, with INTER_LINEAR
// and BORDER_REPLICATE, into a picture of `size`.
void warpReplicated(const cv::Mat& picture, cv::Mat& warped, const cv::Matx33d& h, cv::Size size,
                    bool wideAllowed = true);

} // namespace vdt
