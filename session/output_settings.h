// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The outputs' settings as the Output panel edits them, and starting and
// stopping the SRT, RTSP and NDI outputs from them.
#pragma once

#include <array>
#include <cstring>

#include "outputs/ndi_output.h"
#include "outputs/output_panel.h"

namespace vdt {

struct SessionState;

// What the panel keeps between operator frames: the settings, the text
// buffers its fields edit, and this computer's address for the hints.
struct OutputPanelState {
    OutputSettings settings;
    std::array<char, panel::addressBufferSize> srtAddress{}, rtspAddress{};
    std::array<char, panel::passwordBufferSize> rtspPassword{};
    std::array<char, panel::ndiNameBufferSize> ndiName = bufferOf(OutputSettings().ndiName);
    HostAddress host; // its background task starts with the panel's state
    NdiAvailability ndi;
    bool showPassword = false; // the eye beside the password field

    static std::array<char, panel::ndiNameBufferSize> bufferOf(const std::string& text) {
        std::array<char, panel::ndiNameBufferSize> buffer{};
        std::strncpy(buffer.data(), text.c_str(), buffer.size() - 1);
        return buffer;
    }
};

// The network outputs by position in `SessionState::streamOutputs`.
enum StreamOutputIndex { srtOutput = 0, rtspOutput = 1 };

// The buffers' contents are what an output starts with and what the Start
// buttons' conditions look at.
void takeBuffers(OutputPanelState& state);
// The settings with the buffers' contents in them.
OutputSettings typedOutputSettings(const OutputPanelState& state);
// The settings, and their text in the buffers (cut off where it does not fit).
void setOutputSettings(OutputPanelState& state, const OutputSettings& settings);

// Makes the output from the panel's settings and buffers, or destroys it;
// either way the engine is handed the new list of slots.
void startStreamOutput(SessionState& app, StreamOutputIndex which);
void stopStreamOutput(SessionState& app, StreamOutputIndex which);

// The same for the NDI output, under the name in the panel's field.
void startNdiOutputFromPanel(SessionState& app);
void stopNdiOutput(SessionState& app);

// Hands the engine the slots of the running outputs, in the order SRT, RTSP, NDI.
void handOutputsToEngine(SessionState& app);

} // namespace vdt
