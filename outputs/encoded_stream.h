// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// One H.264 encode per picture, whatever the number of network outputs: an
// `EncodedStream` takes the engine's finished frames from its slot, encodes
// them on its own thread and hands every encoded picture to its subscribers
// (SRT, RTSP push, the RTSP server). It keeps its own frame rate: while no new
// frame comes it encodes the last one again, and black after 2 s (steady_frames.h). Outputs with the same encoder
// settings share one stream through `EncodedStreams`, which the operator's side owns.
//
// Order of use: `EncodedStreams::streamFor` (or make a stream of one's own),
// hand its `slot` to the engine, `subscribe` when pictures are wanted, take
// them with `StreamSubscription::next`; drop the subscription when done.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "frame/frame.h"
#include "outputs/output.h"
#include "outputs/steady_frames.h"

struct AVPacket;

namespace vdt {

// What makes two encoders interchangeable: the bitrate, and the frame rate as
// the encoder uses it (nearest broadcast rate and one key picture a second).
struct EncoderSettings {
    int bitrateMbps = 12;
    double rate = 25;
};
bool sameEncoding(const EncoderSettings& a, const EncoderSettings& b);

// One opened encoder: a picture size and field order, and once the first IDR
// picture has come out, its parameter sets. A new `generation` starts whenever
// the encoder is opened again (a new picture size, frames turning from
// progressive to woven or back, or after a failed frame).
struct StreamFormat {
    uint64_t generation = 0;
    int width = 0, height = 0;
    bool bt709 = true;
    FieldOrder fields = FieldOrder::Progressive; // of the pictures as coded
    Fraction rate;
    int bitrateMbps = 0;
    std::string label;        // the encoder's name for the operator
    std::vector<uint8_t> sps; // without start code; empty until the first IDR picture
    std::vector<uint8_t> pps;
    bool hasParameterSets() const { return sps.size() >= 4 && !pps.empty(); }
};

// One encoder packet: an Annex B byte stream of one picture, shared read-only
// by every subscriber once handed out.
struct EncodedPicture {
    // Takes a reference to the encoder's packet (its buffer, not a copy).
    explicit EncodedPicture(const AVPacket* encoded);
    ~EncodedPicture();
    EncodedPicture(const EncodedPicture&) = delete;
    EncodedPicture& operator=(const EncodedPicture&) = delete;
    const uint8_t* data() const;
    size_t size() const;

    AVPacket* packet = nullptr;
    int64_t pts = 0;       // 90 kHz, increasing within a generation
    double time = 0;       // the input frame's arrival (nowMs), for the delay figures
    bool key = false;      // holds an IDR picture
    bool repeated = false; // the last picture again (or black) while no new frame came
    std::shared_ptr<const StreamFormat> format;
};
using PicturePtr = std::shared_ptr<const EncodedPicture>;

// The NAL units of an Annex B byte stream, split at every 00 00 01 start code,
// with trailing zero bytes dropped. Every unit holds at least one byte.
struct NalUnit {
    const uint8_t* data;
    size_t size;
};
std::vector<NalUnit> splitNalUnits(const uint8_t* data, size_t size);

// A subscriber's queue of pictures. It starts at an IDR picture; a subscriber
// that falls more than `maxQueued` pictures behind loses them and starts again
// at the next IDR picture, which is asked for at once.
class StreamSubscription {
public:
    static constexpr size_t maxQueued = 12;

    // The next picture, waiting until `deadline` (nowMs) or a stop request;
    // null when none came.
    PicturePtr next(double deadline, std::stop_token stop = {});
    // True once the stream found no encoder that opens for this subscriber's pictures.
    bool noEncoder();

private:
    friend class EncodedStream;
    std::mutex lock;                  // taken after the stream's lock, never before it
    std::condition_variable_any wake; // with `lock`: a picture came, or no encoder opened
    std::deque<PicturePtr> queue;     // under `lock`
    bool waitingForKey = true;        // under `lock`
    bool encoderMissing = false;      // under `lock`
};

class EncodedStream {
public:
    explicit EncodedStream(EncoderSettings settings);
    ~EncodedStream();
    EncodedStream(const EncodedStream&) = delete;
    EncodedStream& operator=(const EncodedStream&) = delete;

    const EncoderSettings settings;
    // The engine puts finished NV12 frames here; only the stream's thread takes.
    const std::shared_ptr<FrameSlot> slot;

    // Pictures flow while at least one subscription lives; each new one asks
    // for an IDR picture.
    std::shared_ptr<StreamSubscription> subscribe();
    // The next picture is to be an IDR picture (a receiver joins or fell behind).
    void requestKeyPicture() { keyRequest.store(true); }
    // Whether new frames come, or the last picture or black is being repeated.
    InputState inputState() const { return input.load(); }

    struct VideoSize {
        int width = 0, height = 0;
        bool bt709 = true;
    };
    // The size of the newest frame taken from the slot, waiting for the first
    // one until `deadline`; width 0 when none has come yet.
    VideoSize waitForVideo(double deadline, std::stop_token stop = {});

private:
    struct Session;
    void run(std::stop_token stop);
    void noteVideo(const VideoFrame& frame);
    void encode(const VideoFrame& frame, const SteadyFrames::Next& next, Session& session);
    bool open(const VideoFrame& frame, Session& session);
    void deliver(const PicturePtr& picture);
    void tellNoEncoder();
    bool anySubscriber();

    std::atomic<bool> keyRequest{true};              // any thread; taken by the stream's thread at each frame
    std::atomic<InputState> input{InputState::Live}; // written by the stream's thread

    std::mutex lock;                                            // the stream lock, taken before a subscription's
    std::condition_variable_any videoCame;                      // signalled when `video` changes
    VideoSize video;                                            // under `lock`
    std::vector<std::weak_ptr<StreamSubscription>> subscribers; // under `lock`

    std::jthread thread; // last: started when everything above exists
};

// The streams of the running outputs, one per distinct encoder setting. Lives
// on the operator's thread; a stream ends when its last output lets it go.
class EncodedStreams {
public:
    std::shared_ptr<EncodedStream> streamFor(const EncoderSettings& settings);

private:
    std::vector<std::weak_ptr<EncodedStream>> streams;
};

// Names the calling thread for `top`, `ps -L` and /proc (at most 15 bytes).
void nameThisThread(const char* name);

} // namespace vdt
