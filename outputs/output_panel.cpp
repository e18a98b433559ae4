// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/output_panel.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "outputs/rtsp_server.h"
#include "outputs/stream_output.h"

namespace vdt {

// Turns the saved settings into panel text, Start conditions and new outputs, and running outputs
// into control blocks and a list of slots. A start settles the frame rate first, then gets an
// encoded stream, then builds the output around it. Apart from the host address, which is
// remembered once it arrives, these functions keep no state between calls.
std::string srtListenerHint(const std::string& hostAddress, int port) {
    return "The receiver opens srt://" + hostAddress + ":" + std::to_string(port);
}

std::string rtspServerHint(const std::string& hostAddress, int port) {
    return "Receivers open rtsp://" + hostAddress + ":" + std::to_string(port) +
           "/live and log in as verdanta with the password below.";
}

void clampOutputSettings(OutputSettings& settings) {
    settings.srtPort = std::clamp(settings.srtPort, panel::minPort, panel::maxPort);
    settings.rtspPort = std::clamp(settings.rtspPort, panel::minPort, panel::maxPort);
    settings.srtLatency = std::clamp(settings.srtLatency, panel::minLatency, panel::maxLatency);
    settings.bitrate = std::clamp(settings.bitrate, panel::minBitrate, panel::maxBitrate);
}

bool srtStartAllowed(const OutputSettings& settings) {
    // Searching backwards from position 0 can match only there, so this is a prefix test. An empty
    // address fails it, but a listener needs none.
    return settings.srtMode == SrtMode::Listener || settings.srtAddress.rfind("srt://", 0) == 0;
}

bool rtspStartAllowed(const OutputSettings& settings) {
    if (settings.rtspMode == RtspMode::Server)
        return !settings.rtspPassword.empty();
    return settings.rtspAddress.rfind("rtsp://", 0) == 0;
}

bool ndiStartAllowed(const OutputSettings& settings) {
    return !settings.ndiName.empty();
}

std::string srtUrl(const OutputSettings& settings) {
    if (settings.srtMode == SrtMode::Listener)
        return srtListenerUrl(settings.srtPort, settings.srtLatency);
    return srtCallerUrl(settings.srtAddress, settings.srtLatency);
}

double outputFrameRate(double framesPerSecond) {
    // A rate of 5 or less, or NaN, becomes 25; 29.97 passes unchanged.
    return framesPerSecond > 5 ? framesPerSecond : 25;
}

namespace {

std::shared_ptr<EncodedStream> streamOf(const OutputSettings& settings, double framesPerSecond,
                                        EncodedStreams* streams) {
    // The rate is settled before the stream is looked up, so outputs started at 0 and at 3 frames
    // a second ask for the same settings.
    EncoderSettings encoding{settings.bitrate, outputFrameRate(framesPerSecond)};
    return streams ? streams->streamFor(encoding) : std::make_shared<EncodedStream>(encoding);
}

} // namespace

std::unique_ptr<Output> startSrtOutput(const OutputSettings& settings, double framesPerSecond,
                                       EncodedStreams* streams) {
    return std::make_unique<StreamOutput>(srtUrl(settings), streamOf(settings, framesPerSecond, streams));
}

std::unique_ptr<Output> startRtspOutput(const OutputSettings& settings, double framesPerSecond,
                                        EncodedStreams* streams) {
    auto stream = streamOf(settings, framesPerSecond, streams);
    if (settings.rtspMode == RtspMode::Server)
        return std::make_unique<RtspServer>(settings.rtspPort, stream, settings.rtspPassword);
    return std::make_unique<StreamOutput>(settings.rtspAddress, stream);
}

ControlBlock controlBlock(const std::string& name, Output* output, bool startCondition, bool engineHasVideo) {
    ControlBlock block;
    if (!output) {
        block.button = "Start " + name;
        block.highlighted = true;
        block.enabled = startCondition && engineHasVideo;
        return block;
    }
    // `enabled` keeps its default of true, so a running output can be stopped even when the engine
    // has no video or the settings no longer allow a start.
    block.running = true;
    block.button = "Stop " + name;
    // One copy serves both the test and the text, since the output's thread may change the status
    // in between.
    std::string status = output->statusText();
    // A status that is a sentence tells of a problem; the delay then means nothing.
    if (output->isSending() && !status.ends_with('.')) {
        char line[64];
        // The fixed text takes 37 characters, which leaves 26 for the number; snprintf would cut a
        // longer one.
        std::snprintf(line, sizeof line, ". Leaves %.0f ms after the frame came in.", output->delay.load());
        block.statusLine = status + line;
        block.statusColour = sendingGreen;
    } else {
        block.statusLine = status;
        block.statusColour = waitingOrange;
    }
    return block;
}

std::vector<std::shared_ptr<FrameSlot>> outputSlots(const std::vector<Output*>& outputs) {
    std::vector<std::shared_ptr<FrameSlot>> slots;
    // Outputs that share an encoded stream share its slot: it is listed once.
    for (Output* output : outputs)
        if (output && std::find(slots.begin(), slots.end(), output->slot) == slots.end())
            slots.push_back(output->slot);
    return slots;
}

const std::string& HostAddress::text() {
    // The zero wait only polls, so the caller is not held up. get() leaves the future invalid, so
    // the list is taken once; an empty list keeps the placeholder.
    if (task.valid() && task.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        std::vector<std::string> addresses = task.get();
        if (!addresses.empty())
            current = addresses.front();
    }
    return current;
}

} // namespace vdt
