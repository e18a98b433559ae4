// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A small program for the NDI tests that need a process of their own: a
// runtime found (or not) from a fresh start, or a sender in another process.
//   ndi_probe load                  prints "loaded PATH" or "missing"
//   ndi_probe source NAME           prints an NDI input's first status after "Connecting"
//   ndi_probe output NAME           prints an NDI output's first status after "Starting"
//   ndi_probe send NAME COUNT       sends COUNT 64 x 36 BGRA frames at 30 a second,
//                                   each filled with its number modulo 256
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "inputs/ndi_source.h"
#include "ndi/ndi.h"
#include "outputs/ndi_output.h"

using namespace vdt;

namespace {

template <typename Status> std::string firstStatusAfter(const std::string& initial, Status status) {
    for (int i = 0; i < 300; i++) {
        std::string now = status();
        if (now != initial)
            return now;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return initial;
}

int send(const std::string& name, int count) {
    NdiLibrary& runtime = loadNdi();
    if (!runtime.loaded)
        return 1;
    ndi::SenderSettings settings;
    settings.name = name.c_str();
    void* sender = runtime.calls.sendCreate(&settings);
    if (!sender)
        return 1;
    std::printf("sending\n");
    std::fflush(stdout);
    std::vector<uint8_t> pixels(64 * 36 * 4);
    for (int i = 0; i < count; i++) {
        std::fill(pixels.begin(), pixels.end(), uint8_t(i));
        ndi::VideoFrameV2 video;
        video.width = 64;
        video.height = 36;
        video.fourcc = ndi::fourccBgra;
        video.frameRateNumerator = 30;
        video.frameRateDenominator = 1;
        video.data = pixels.data();
        video.lineStride = 64 * 4;
        runtime.calls.sendVideo(sender, &video);
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
    }
    runtime.calls.sendDestroy(sender);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    std::string name = argc > 2 ? argv[2] : "";
    if (mode == "load") {
        NdiLibrary& runtime = loadNdi();
        std::printf("%s\n", runtime.loaded ? ("loaded " + runtime.path).c_str() : "missing");
        return 0;
    }
    if (mode == "source") {
        FrameSlot slot;
        NdiSource source(name, &slot);
        std::printf("%s\n", firstStatusAfter("Connecting", [&] { return source.statusText(); }).c_str());
        return 0;
    }
    if (mode == "output") {
        NdiOutput output(name, 25);
        std::printf("%s\n", firstStatusAfter("Starting", [&] { return output.statusText(); }).c_str());
        return 0;
    }
    if (mode == "send" && argc > 3)
        return send(name, std::atoi(argv[3]));
    std::fprintf(stderr, "usage: ndi_probe load | source NAME | output NAME | send NAME COUNT\n");
    return 2;
}
