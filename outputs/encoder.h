// The H.264 encoder inside an `EncodedStream`: which encoders are tried, in
// which order and with which options, and how one NV12 frame is fed to it.
// Only the encoded stream (and its tests and benchmarks) use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "outputs/output.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vdt {

// One H.264 encoder, owned by the thread that encodes (see encoded_stream.h).
struct Encoder {
    Encoder() = default;
    ~Encoder();
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    void close();

    AVCodecContext* context = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool software = false; // planar 4:2:0 instead of NV12
    int64_t lastPts = -1;
    double firstTime = 0;
    std::string label;
};

// Tries the encoders in order of preference; false when none opens.
bool openEncoder(Encoder& encoder, int width, int height, bool bt709, double frameRate, int bitrateMbps,
                 bool globalHeader);

using PacketConsumer = std::function<bool(AVPacket*)>;

// Feeds one NV12 frame that goes out at `sentAt` (nowMs) and hands every
// packet that comes out to `consume` (which answers false to give up). False
// on any failure. The timestamps follow `sentAt`, not the frame's arrival: a
// repeated picture goes out now while a new one arrived a processing delay
// ago, and the two on one clock keep the stream's timing steady.
bool encodeFrame(Encoder& encoder, const VideoFrame& frame, double sentAt, bool forceKeyframe,
                 const PacketConsumer& consume);

// The 90 kHz timestamp of the next frame: follows the sending times and
// always increases.
int64_t nextPts(Encoder& encoder, double sentAt);

// The encoder choices in order, as name and label, for those who show them.
struct EncoderChoice {
    const char* name;
    const char* label;
    bool software;
    std::vector<std::pair<const char*, const char*>> options;
};
const std::vector<EncoderChoice>& encoderChoices();

} // namespace vdt
