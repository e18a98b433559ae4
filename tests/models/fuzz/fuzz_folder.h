// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The folder a fuzzed model lives in, with a few files it may name.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "tests/test_files.h"

namespace vdt::fuzz {

// Made at the first call and removed, with all in it, when the program ends.
inline const std::filesystem::path& folder() {
    static const test::TempFolder made("fuzz");
    static const bool filled = [] {
        made.write("mesh.bin", std::string(96, '\0'));
        std::vector<uint8_t> png;
        cv::imencode(".png", cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3)), png);
        made.write("tex.png", std::string(png.begin(), png.end()));
        return true;
    }();
    (void)filled;
    return made.path;
}

} // namespace vdt::fuzz
