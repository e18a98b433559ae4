// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The network outputs' common part: the base class every output derives from,
// the saved output settings and the frame rates the encoders use.
#pragma once

#include <atomic>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/frame.h"

namespace vdt {

// Every output runs its own thread and takes finished NV12 frames from its
// own slot. The engine holds a second share of the slot while it is listed.
class Output {
public:
    Output();
    // An output fed through a slot it shares, such as its encoded stream's.
    explicit Output(std::shared_ptr<FrameSlot> slot);
    virtual ~Output();
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    virtual std::string statusText();
    virtual bool isSending() = 0;

    std::atomic<double> delay{0};  // ms from the frame's arrival to the network, smoothed; output thread writes
    std::atomic<int> sentCount{0}; // output thread writes
    AgeMeter ages;                 // of every new frame as it goes out, unsmoothed; not of repeats
    const std::shared_ptr<FrameSlot> slot;

protected:
    void setStatus(const std::string& text);
    // After every frame handed on: the smoothed delay, then the count.
    void recordSent(const VideoFrame& frame) { recordSent(frame.time); }
    void recordSent(double frameTime);
    // A repeated picture counts as sent but says nothing about the delay.
    void recordRepeated() { sentCount.fetch_add(1); }

private:
    std::mutex statusMutex;
    std::string status = "Starting"; // under statusMutex
};

// Saved in setups, all but `rtspPassword`: the receivers' password is never
// written to a setup file, the way stream passphrases are taken out of saved
// addresses.
enum class SrtMode { Listener, Caller };
enum class RtspMode { Server, Push };

struct OutputSettings {
    SrtMode srtMode = SrtMode::Listener;
    int srtPort = 9000;
    int srtLatency = 120; // ms
    std::string srtAddress;
    RtspMode rtspMode = RtspMode::Server;
    int rtspPort = 8554;
    std::string rtspAddress;
    std::string rtspPassword; // receivers log in with it; not to be saved
    std::string ndiName = "Verdanta";
    int bitrate = 12; // Mbit/s
};

struct Fraction {
    int num = 25;
    int den = 1;
    double value() const { return double(num) / den; }
};

// Of the usual broadcast rates, the one nearest to `rate`; ties go to the lower.
Fraction nearestFrameRate(double rate);

// Frames from one key picture to the next: one second at the rate the frames
// really come, at least 1.
int keyPictureInterval(double rate);

// This computer's IPv4 addresses as text, loopback last; runs in the background.
std::vector<std::string> listHostAddresses();
std::future<std::vector<std::string>> startHostAddressTask();

// FFmpeg's text for an error code.
std::string ffmpegError(int code);

} // namespace vdt
