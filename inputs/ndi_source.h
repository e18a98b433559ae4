// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI input: receives one NDI source by its full name, waits for it while
// it is not on the network, and makes its receiver anew when the picture has
// stopped. Frames are the runtime's own buffers, given back when the last
// holder lets go; each frame also keeps its receiver alive.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "inputs/source.h"
#include "ndi/ndi.h"

namespace vdt {

inline constexpr const char* ndiReceiverName = "Verdanta input";
inline constexpr const char* ndiCannotReceiveMessage = "NDI could not start receiving.";
inline constexpr const char* ndiUnsupportedMessage = "This NDI source uses a picture format that is not supported.";
std::string ndiWaitingMessage(const std::string& sourceName);
std::string ndiStoppedMessage(const std::string& sourceName);

// The frame as the engine sees it: the runtime's picture, no copy. Empty for
// a FourCC other than BGRA, BGRX and UYVY, and for a single field.
FramePtr ndiFrameOf(const ndi::VideoFrameV2& video, double timeMs, uint64_t number, std::shared_ptr<const void> owner);

class NdiSource final : public Source {
public:
    NdiSource(std::string sourceName, FrameSlot* sink);
    ~NdiSource() override;
    std::string statusText() override { return status.get(); }

    // The smoothed time from the sender's timestamp (as the runtime carries
    // it) to the frame's arrival here, in ms; -1 until a frame with a
    // timestamp came. Read from any thread.
    double transitMs() const { return transit.load(); }

private:
    using Receiver = std::shared_ptr<void>;
    void run(std::stop_token stop);
    void lookUpAndCapture(NdiLibrary& runtime);
    void capture(NdiLibrary& runtime);
    bool stale() const;
    void noteTransit(int64_t timestamp, double arrivalMs);

    FrameSlot* sink;
    SourceStatus status{"Connecting"};
    const std::string sourceName;
    std::atomic<double> transit{-1};
    // The thread's own, from here on.
    uint64_t frameCount = 0;
    Receiver receiver; // the holder whose release destroys the receiver
    std::string receiverAddress;
    double receiverMadeMs = 0;
    double lastPictureMs = -1;
    bool receiveFailed = false;
    std::jthread thread; // last: started when everything above exists
};

} // namespace vdt
