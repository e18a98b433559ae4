// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/ndi_output.h"

#include "frame/log.h"
#include "ndi/ndi.h"
#include "outputs/output_panel.h"

namespace vdt {

// Feeds the engine's frames to the NDI runtime from a thread that lives as long as its output. The
// thread makes one sender, then loops: it takes a frame from the slot, describes it without
// copying the pixels, sends it, records its delay and turns the connection count into status text.
// Destruction requests a stop and joins the thread. The availability check stands apart and
// remembers whether the runtime could be loaded.
ndi::VideoFrameV2 ndiVideoOf(const VideoFrame& frame, Fraction rate) {
    ndi::VideoFrameV2 video;
    video.width = frame.width;
    video.height = frame.height;
    video.fourcc = ndi::fourccNv12;
    video.frameRateNumerator = rate.num;
    video.frameRateDenominator = rate.den;
    video.pictureAspectRatio = frame.height > 0 ? float(frame.width) / float(frame.height) : 0.0f;
    // The interleaved type names no field order: its first field is the top one.
    video.frameFormat =
        frame.fields == FieldOrder::Progressive ? ndi::frameFormatProgressive : ndi::frameFormatInterleaved;
    video.timecode = ndi::timecodeSynthesize;
    video.data = const_cast<uint8_t*>(frame.planes[0]); // the runtime only reads it
    video.lineStride = frame.strides[0];
    video.metadata = nullptr;
    video.timestamp = 0;
    return video;
}

const char* ndiSendingStatus(int connections) {
    if (connections < 0)
        return ndiSendingUnknown;
    return connections > 0 ? ndiSendingConnected : ndiNoReceivers;
}

NdiOutput::NdiOutput(std::string name, double rate) : name(std::move(name)), frameRate(nearestFrameRate(rate)) {
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

NdiOutput::~NdiOutput() {
    thread.request_stop();
    thread.join();
}

void NdiOutput::run(std::stop_token stop) {
    NdiLibrary& runtime = loadNdi();
    if (!runtime.loaded) {
        setStatus(ndiMissingMessage);
        return;
    }
    ndi::SenderSettings settings;
    // Points into the output's own constant name, which outlives the sender.
    settings.name = name.c_str();
    void* sender = runtime.calls.sendCreate(&settings);
    if (!sender) {
        logLine("ndi", "The runtime made no sender named \"" + name + "\".");
        setStatus(ndiNameInUseMessage);
        return;
    }
    setStatus(ndiWaitingForVideo);
    while (!stop.stop_requested()) {
        // The time passed is 100 ms ahead, and an empty result leads back to the stop check.
        FramePtr frame = slot->take(nowMs() + 100);
        if (!frame)
            continue;
        ndi::VideoFrameV2 video = ndiVideoOf(*frame, frameRate);
        runtime.calls.sendVideo(sender, &video); // consumed before it returns
        recordSent(*frame);
        frame.reset();
        // Without the query function the count is -1, which gives the plain "Sending".
        int connections = runtime.calls.sendConnections ? runtime.calls.sendConnections(sender, 0) : -1;
        connected.store(connections > 0);
        setStatus(ndiSendingStatus(connections));
    }
    runtime.calls.sendDestroy(sender);
}

std::unique_ptr<NdiOutput> startNdiOutput(const OutputSettings& settings, double framesPerSecond) {
    return std::make_unique<NdiOutput>(settings.ndiName, outputFrameRate(framesPerSecond));
}

bool NdiAvailability::available(double nowMs) {
    // `known` lets the first call through whatever the clock says. After a miss at 10000, a call
    // at 14999 answers from memory and one at 15000 asks again.
    if (loaded || (known && nowMs - askedAt < retryMs))
        return loaded;
    loaded = loadNdi().loaded;
    known = true;
    askedAt = nowMs;
    return loaded;
}

} // namespace vdt
