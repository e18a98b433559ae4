// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Video files and network streams (rtsp://, srt://) through FFmpeg. Files play
// in real time and start again at their end; streams play as fast as they
// arrive and are opened again whenever they stop.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "inputs/media_convert.h"
#include "inputs/source.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct AVRational;

namespace vdt {

// At least 3 bytes, "://" anywhere, and not beginning with "file://".
bool isNetworkAddress(const std::string& address);

// The options `avformat_open_input` gets for an address: none for a file; low
// delay and a small probe for a stream, and TCP transport for RTSP.
std::vector<std::pair<std::string, std::string>> openOptions(const std::string& address);

// Where a decoded frame lies on the media clock (ms). A frame without a
// timestamp comes one frame duration after `previousMs`, at the average frame
// rate `rate`, or 40 ms after it when the rate is missing.
double mediaClockMs(int64_t timestamp, AVRational timeBase, AVRational rate, double previousMs);

class MediaSource final : public Source {
public:
    MediaSource(std::string address, FrameSlot* sink);
    ~MediaSource() override;
    std::string statusText() override { return status.get(); }
    bool gaveUp() override { return ended.load(); }

private:
    static int interrupted(void* opaque);
    void run();
    bool playOnce();
    bool readAndDecode(AVFormatContext* format, AVCodecContext* decoder, AVPacket* packet, int streamIndex);
    // Shows the operator's sentence and keeps it as the reason this pass ended.
    void refuse(const std::string& cause, std::string message);
    void waitUntil(double dueMs);
    FramePtr wrap(AVFrame* decoded, int streamFieldOrder);

    FrameSlot* sink;
    std::atomic<bool> stop{false};
    std::atomic<bool> ended{false}; // the thread's loop has stopped by itself
    SourceStatus status{"Opening the video"};
    std::string address;
    bool isNetwork;
    std::atomic<double> deadline{0};
    // The source's thread's own, from here on.
    uint64_t frameCount = 0;
    std::string failure; // why the last pass ended, as shown; empty when it just stopped
    PictureConverter converter;
    std::thread thread;
};

} // namespace vdt
