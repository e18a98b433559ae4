// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The pictures built into the program: the emblem, the name and the window icon.
#pragma once

#include <span>

#include <opencv2/core.hpp>

namespace vdt {

enum EmbeddedPicture { WindowIcon = 1, Emblem = 101, NamePicture = 102 };

// The PNG bytes of a built-in picture; empty for an unknown number.
std::span<const unsigned char> embeddedPicture(int id);

// Makes a built-in picture ready to show `width` pixels wide: 8-bit BGRA,
// resized by area averaging with the colour weighted by alpha so that
// transparent edges do not darken. Empty when the picture is missing or not
// four-channel 8-bit.
cv::Mat interfacePicture(int id, int width);

} // namespace vdt
