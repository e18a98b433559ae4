// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Cameras and capture cards through V4L2, with memory-mapped streaming.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "inputs/source.h"

namespace vdt {

class CaptureSource final : public Source {
public:
    // `link` is the device's path; `mode` its mode's index (CaptureMode::index).
    CaptureSource(std::u16string link, int mode, FrameSlot* sink);
    ~CaptureSource() override;
    std::string statusText() override { return status.get(); }

private:
    void run();
    void stream(int fd);

    FrameSlot* sink;
    std::atomic<bool> stop{false};
    SourceStatus status{"Opening the camera"};
    std::u16string link;
    int modeIndex;
    uint64_t frameCount = 0;
    std::thread thread;
};

} // namespace vdt
