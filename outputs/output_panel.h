// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the Output panel's network sections show and allow, as plain functions
// that the panel calls once per operator frame; the drawing is the panel's.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "outputs/encoded_stream.h"
#include "outputs/output.h"

namespace vdt {

struct Rgb {
    int r, g, b;
};
inline constexpr Rgb helpGrey{150, 158, 170};
inline constexpr Rgb sendingGreen{46, 196, 142};
inline constexpr Rgb waitingOrange{240, 176, 64};

namespace panel {
// The choices in the order of `SrtMode` and `RtspMode`.
inline constexpr const char* srtModes[] = {"Wait for a receiver to connect", "Send to an address"};
inline constexpr const char* rtspModes[] = {"Let receivers connect here", "Send to a server"};
inline constexpr const char* portFormat = "Port: %d";
inline constexpr const char* repairTimeFormat = "Repair time: %d ms";
inline constexpr const char* repairTimeTooltip =
    "Adds this much delay. Use about 4 times the round trip of the network.";
inline constexpr const char* qualityFormat = "SRT and RTSP quality: %d Mbit/s";
inline constexpr const char* srtAddressHint = "srt://address:port";
inline constexpr const char* rtspAddressHint = "rtsp://address:port/name";
inline constexpr const char* ndiNameHint = "Name on the network";
inline constexpr const char* passwordLabel = "Password for receivers";
inline constexpr const char* passwordHint = "Receivers log in as verdanta with this password.";
inline constexpr const char* displayHint =
    "Show the finished picture full screen on a display, or on a video card that the system sees as a display.";
// The panel edits the addresses, the NDI name and the receivers' password in
// text buffers of these sizes.
inline constexpr size_t addressBufferSize = 512, ndiNameBufferSize = 128, passwordBufferSize = 128;
inline constexpr int minPort = 1024, maxPort = 65535;
inline constexpr int minLatency = 20, maxLatency = 1000;
inline constexpr int minBitrate = 2, maxBitrate = 50;
} // namespace panel

// The grey lines under the port fields.
std::string srtListenerHint(const std::string& hostAddress, int port);
std::string rtspServerHint(const std::string& hostAddress, int port);

// Puts ports, repair time and bitrate back into the panel's ranges.
void clampOutputSettings(OutputSettings& settings);

// Each section's own condition for its Start button.
bool srtStartAllowed(const OutputSettings& settings);
bool rtspStartAllowed(const OutputSettings& settings);
bool ndiStartAllowed(const OutputSettings& settings);

// The address a new SRT output is made with: listener or caller, with the
// repair time in microseconds unless the operator typed one.
std::string srtUrl(const OutputSettings& settings);

// The frame rate handed to an output at its start.
double outputFrameRate(double framesPerSecond);

// The outputs as the Start buttons make them. With `streams`, outputs of the
// same encoder settings share one encoded stream; without, each has its own.
std::unique_ptr<Output> startSrtOutput(const OutputSettings& settings, double framesPerSecond,
                                       EncodedStreams* streams = nullptr);
std::unique_ptr<Output> startRtspOutput(const OutputSettings& settings, double framesPerSecond,
                                        EncodedStreams* streams = nullptr);

// One output's control block: its status line while it runs, then the button.
struct ControlBlock {
    bool running = false;
    std::string statusLine; // empty when not running
    Rgb statusColour{waitingOrange};
    std::string button;       // "Start N" or "Stop N"
    bool highlighted = false; // the Start button is
    bool enabled = true;
};
ControlBlock controlBlock(const std::string& name, Output* output, bool startCondition, bool engineHasVideo);

// The engine's slots of the running outputs, in the order SRT, RTSP, NDI,
// each slot once.
std::vector<std::shared_ptr<FrameSlot>> outputSlots(const std::vector<Output*>& outputs);

// "this-computer" until the background list of addresses is in, then the first.
class HostAddress {
public:
    HostAddress() : task(startHostAddressTask()) {}
    const std::string& text();

private:
    std::future<std::vector<std::string>> task;
    std::string current = "this-computer";
};

} // namespace vdt
