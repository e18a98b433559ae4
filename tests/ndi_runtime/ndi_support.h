// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the NDI tests share: a meeting folder of their own for the stand-in
// runtime, the runtime chosen through NDI_RUNTIME_DIR_V6, a plain sender and
// receiver through the runtime's entry points, and a way to wait.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ndi/ndi.h"
#include "tests/shared_helpers.h"
#include "tests/test_files.h"

namespace vdt::test {

// VDT_TEST_NDI_ROOT holds the variants: ok, v5, refuses, incomplete, older, bare.
inline std::string ndiRuntimeFolder(const std::string& variant) {
    return std::string(VDT_TEST_NDI_ROOT) + "/" + variant;
}

// Senders and receivers of this test meet in a fresh folder; the good runtime
// is the one found.
class NdiWorld {
public:
    explicit NdiWorld(const std::string& variant = "ok") {
        setenv("VDT_TEST_NDI_DIR", folder.c_str(), 1);
        setenv("NDI_RUNTIME_DIR_V6", ndiRuntimeFolder(variant).c_str(), 1);
    }

    TempFolder meeting{"ndi"};
    const std::string folder = meeting.path.string();
};

// `eventually` with the NDI tests' usual bound.
inline bool waitFor(const std::function<bool()>& done, double seconds = 10) {
    return eventually(done, seconds);
}

// A sender straight on the runtime, as another program on the network would be.
class RawSender {
public:
    explicit RawSender(const std::string& name) : runtime(loadNdi()) {
        ndi::SenderSettings settings;
        settings.name = name.c_str();
        sender = runtime.loaded ? runtime.calls.sendCreate(&settings) : nullptr;
    }
    ~RawSender() {
        if (sender)
            runtime.calls.sendDestroy(sender);
    }
    RawSender(const RawSender&) = delete;
    RawSender& operator=(const RawSender&) = delete;

    bool ok() const { return sender != nullptr; }
    void send(ndi::VideoFrameV2 video) { runtime.calls.sendVideo(sender, &video); }

    NdiLibrary& runtime;
    void* sender = nullptr;
};

// A receiver straight on the runtime.
class RawReceiver {
public:
    explicit RawReceiver(const std::string& fullName) : runtime(loadNdi()) {
        ndi::ReceiverSettings settings;
        settings.source = {fullName.c_str(), nullptr};
        settings.receiverName = "test receiver";
        receiver = runtime.calls.recvCreate(&settings);
    }
    ~RawReceiver() { runtime.calls.recvDestroy(receiver); }
    RawReceiver(const RawReceiver&) = delete;
    RawReceiver& operator=(const RawReceiver&) = delete;

    // The next picture's header and bytes; false when none came in time.
    bool capture(ndi::VideoFrameV2& header, std::vector<uint8_t>& bytes, int tries = 50) {
        for (int i = 0; i < tries; i++) {
            ndi::VideoFrameV2 video;
            if (runtime.calls.recvCapture(receiver, &video, nullptr, nullptr, 100) != ndi::frameTypeVideo)
                continue;
            header = video;
            size_t size = size_t(video.lineStride) * size_t(video.height);
            bytes.assign(video.data, video.data + size);
            header.data = nullptr;
            runtime.calls.recvFreeVideo(receiver, &video);
            return true;
        }
        return false;
    }

    NdiLibrary& runtime;
    void* receiver = nullptr;
};

// The stand-in runtime's own count of its live receivers or frames.
inline int ndiLiveCount(const char* what) {
    auto count = reinterpret_cast<int (*)()>(dlsym(loadNdi().handle, what));
    return count ? count() : -1;
}

// Runs the probe with the NDI variables taken out and `environment` added;
// its standard output.
inline std::string runProbe(const std::string& place, const std::string& arguments,
                            const std::string& environment = "") {
    std::string command = "env -u NDI_RUNTIME_DIR_V6 -u NDI_RUNTIME_DIR_V5 " + environment + " '" +
                          ndiRuntimeFolder(place) + "/ndi_probe' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    if (pipe)
        pclose(pipe);
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    return output;
}

} // namespace vdt::test
