// The Output panel: the full-screen display section, then the SRT and RTSP
// sections with their control blocks and the quality shared by both, then the
// NDI section.
#pragma once

#include <array>
#include <cstring>

#include "outputs/ndi_output.h"
#include "outputs/output_panel.h"

namespace vdt {

class App;

// What the panel keeps between operator frames: the settings, the text
// buffers its fields edit, and this computer's address for the hints.
struct OutputPanelState {
    OutputSettings settings;
    std::array<char, panel::addressBufferSize> srtAddress{}, rtspAddress{};
    std::array<char, panel::passwordBufferSize> rtspPassword{};
    std::array<char, panel::ndiNameBufferSize> ndiName = bufferOf(OutputSettings().ndiName);
    HostAddress host; // its background task starts with the panel's state
    NdiAvailability ndi;

    static std::array<char, panel::ndiNameBufferSize> bufferOf(const std::string& text) {
        std::array<char, panel::ndiNameBufferSize> buffer{};
        std::strncpy(buffer.data(), text.c_str(), buffer.size() - 1);
        return buffer;
    }
};

// The network outputs by position in `App::streamOutputs`.
enum StreamOutputIndex { srtOutput = 0, rtspOutput = 1 };

// Makes the output from the panel's settings and buffers, or destroys it;
// either way the engine is handed the new list of slots.
void startStreamOutput(App& app, StreamOutputIndex which);
void stopStreamOutput(App& app, StreamOutputIndex which);

// The same for the NDI output, under the name in the panel's field.
void startNdiOutputFromPanel(App& app);
void stopNdiOutput(App& app);

// Hands the engine the slots of the running outputs, in the order SRT, RTSP, NDI.
void handOutputsToEngine(App& app);

void drawOutputPanel(App& app);

} // namespace vdt
