// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/output_settings.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "session/session_state.h"

namespace vdt {

// Carries output settings between the panel's text buffers and `OutputSettings`, and makes or
// destroys the SRT, RTSP and NDI outputs. A start takes the buffers into the settings before it
// makes the output, so the typed text is what counts. Starts and stops both end by giving the
// engine the list of slots; an output that is not running goes into that list as a null pointer.
void handOutputsToEngine(SessionState& app) {
    app.pipeline.setOutputs(
        outputSlots({app.streamOutputs[srtOutput].get(), app.streamOutputs[rtspOutput].get(), app.ndiOutput.get()}));
}

namespace {

// Zeroing first and copying at most N - 1 bytes leaves a closing zero in the buffer: of 10 bytes
// for a buffer of 8, the first 7 are kept.
template <size_t N> void copyInto(std::array<char, N>& buffer, const std::string& text) {
    buffer.fill(0);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), N - 1));
}

} // namespace

// Each buffer is read up to its first zero byte. Settings without a buffer, such as the ports,
// come from `state.settings` unchanged.
OutputSettings typedOutputSettings(const OutputPanelState& state) {
    OutputSettings settings = state.settings;
    settings.srtAddress = state.srtAddress.data();
    settings.rtspAddress = state.rtspAddress.data();
    settings.rtspPassword = state.rtspPassword.data();
    settings.ndiName = state.ndiName.data();
    return settings;
}

void takeBuffers(OutputPanelState& state) {
    state.settings = typedOutputSettings(state);
}

void setOutputSettings(OutputPanelState& state, const OutputSettings& settings) {
    state.settings = settings;
    copyInto(state.srtAddress, settings.srtAddress);
    copyInto(state.rtspAddress, settings.rtspAddress);
    copyInto(state.rtspPassword, settings.rtspPassword);
    copyInto(state.ndiName, settings.ndiName);
}

void startStreamOutput(SessionState& app, StreamOutputIndex which) {
    OutputPanelState& state = app.outputPanel;
    takeBuffers(state);
    clampOutputSettings(state.settings);
    double rate = app.statusCopy.framesPerSecond;
    app.streamOutputs[which] = which == srtOutput ? startSrtOutput(state.settings, rate, &app.encodedStreams)
                                                  : startRtspOutput(state.settings, rate, &app.encodedStreams);
    handOutputsToEngine(app);
}

void stopStreamOutput(SessionState& app, StreamOutputIndex which) {
    app.streamOutputs[which].reset();
    handOutputsToEngine(app);
}

void startNdiOutputFromPanel(SessionState& app) {
    takeBuffers(app.outputPanel);
    app.ndiOutput = startNdiOutput(app.outputPanel.settings, app.statusCopy.framesPerSecond);
    handOutputsToEngine(app);
}

void stopNdiOutput(SessionState& app) {
    app.ndiOutput.reset();
    handOutputsToEngine(app);
}

} // namespace vdt
