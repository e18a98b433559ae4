// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI output: the finished picture on the network as an NDI source under
// the operator's name. The engine's NV12 frames go to the NDI runtime as they
// are, one call a frame; the runtime compresses and delivers them.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "ndi/ndi_runtime.h"
#include "outputs/output.h"

namespace vdt {

inline constexpr const char* ndiNameInUseMessage = "NDI could not start. Another program may already use this name.";
inline constexpr const char* ndiWaitingForVideo = "Waiting for video";
inline constexpr const char* ndiSendingUnknown = "Sending";
inline constexpr const char* ndiSendingConnected = "Sending, a receiver is connected";
inline constexpr const char* ndiNoReceivers = "Visible on the network, no receivers yet";

// The runtime's video frame for one of the engine's NV12 frames: the luma
// plane's address and stride describe the whole picture, because the chroma
// rows follow the luma rows at the same stride. Woven frames go as the
// runtime's interleaved type, which has no way to say that the bottom field
// came first.
ndi::VideoFrameV2 ndiVideoOf(const VideoFrame& frame, Fraction rate);

// The status for a number of connections; -1 when the runtime cannot tell.
const char* ndiSendingStatus(int connections);

class NdiOutput final : public Output {
public:
    NdiOutput(std::string name, double rate);
    ~NdiOutput() override;

    bool isSending() override { return connected.load(); }

    const std::string name; // on the network, after the computer's name
    const Fraction frameRate;

private:
    void run(std::stop_token stop);

    std::atomic<bool> connected{false}; // written by the thread
    std::jthread thread;                // last: started when everything above exists
};

std::unique_ptr<NdiOutput> startNdiOutput(const OutputSettings& settings, double framesPerSecond);

// Whether the Output panel offers the NDI output: the runtime is asked again
// at most every 5 s while it is missing, so that one installed meanwhile is
// found without a restart. Lives on the operator's thread.
class NdiAvailability {
public:
    static constexpr double retryMs = 5000;
    bool available(double nowMs);

private:
    bool known = false, loaded = false;
    double askedAt = 0;
};

inline constexpr const char* ndiMissingHelp =
    "The NDI library is missing from the application's folder. Installing the free NDI Tools also works.";
inline constexpr const char* ndiWebsiteButton = "Open the NDI website";

} // namespace vdt
