// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The V4L2 steps that listing and capturing share.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/capture_devices.h"

namespace vdt::v4l2 {

// ioctl, repeated when a signal interrupts it.
int control(int fd, unsigned long request, void* argument);

// Opens a path for capture: a V4L2 device that captures single-plane video by
// streaming. -1 (with errno set) otherwise.
int openCapture(const std::string& path);

// The path a device is best known by: the first link under the folder's
// v4l/by-id, then v4l/by-path, that leads to it; else its own path.
std::string stableLink(const std::string& deviceFolder, const std::string& devicePath);

struct DeviceMode {
    CaptureMode mode;
    uint32_t pixelFormat = 0;
    uint32_t intervalNumerator = 0; // seconds per frame; 0 / 0 when the driver gives none
    uint32_t intervalDenominator = 0;
};

// Every (pixel format, frame size, frame interval) in the driver's order.
// Stepwise and continuous ranges give their largest and smallest sizes at
// their shortest interval.
std::vector<DeviceMode> readModes(int fd);

} // namespace vdt::v4l2
