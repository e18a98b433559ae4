// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// H.264 in MPEG-TS over SRT (listener or caller), or pushed to an RTSP server.
// The pictures come from an `EncodedStream`, shared with the other outputs of
// the same encoder settings.
#pragma once

#include <atomic>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>

#include "outputs/encoded_stream.h"
#include "outputs/output.h"

namespace vdt {

class StreamOutput final : public Output {
public:
    // With an encoded stream of its own.
    StreamOutput(const std::string& url, int bitrate, double rate);
    // Subscribed to `stream`, whose settings it takes.
    StreamOutput(const std::string& url, std::shared_ptr<EncodedStream> stream);
    ~StreamOutput() override;

    bool isSending() override { return sending.load(); }

    const std::string url;
    const int bitrate;
    const double rate;
    const bool isSrt;
    const bool isListener;

private:
    struct Connection;
    void run(std::stop_token stop);
    std::string connect();
    std::string open(Connection& connection);
    std::string send(Connection& connection);
    void close(Connection& connection, std::string& text);
    static int interrupted(void* self);
    bool stopping() const { return stopToken.stop_requested(); }

    const std::shared_ptr<EncodedStream> stream;
    bool hadVideo = false;     // output thread only
    std::stop_token stopToken; // output thread only (FFmpeg calls back on it)
    std::atomic<bool> sending{false};
    std::atomic<double> deadline{0}; // ms of nowMs, for FFmpeg's interrupt callback
    std::jthread thread;             // last: started when everything above exists
};

// An SRT address with its passphrase taken out of the query, as FFmpeg reads it. FFmpeg
// writes failed addresses into its log, so the passphrase goes to it as an
// option instead.
struct SrtAddress {
    std::string url;
    std::string passphrase;
};
SrtAddress splitPassphrase(const std::string& url);

// The addresses the Output panel hands to StreamOutput.
std::string srtListenerUrl(int port, int latencyMs);
std::string srtCallerUrl(const std::string& address, int latencyMs);

} // namespace vdt
