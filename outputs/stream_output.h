// H.264 in MPEG-TS over SRT (listener or caller), or pushed to an RTSP server.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "outputs/output.h"

namespace vdt {

class StreamOutput final : public Output {
public:
    StreamOutput(const std::string& url, int bitrate, double rate);
    ~StreamOutput() override;

    bool isSending() override { return sending.load(); }

    const std::string url;
    const int bitrate;
    const double rate;
    const bool isSrt;
    const bool isListener;

private:
    struct Connection;
    void run();
    std::string connect();
    std::string send(Connection& connection);
    void close(Connection& connection, std::string& text);
    static int interrupted(void* self);

    bool hadVideo = false;
    std::atomic<bool> stop{false};
    std::atomic<bool> sending{false};
    std::atomic<double> deadline{0};
    std::thread thread;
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
