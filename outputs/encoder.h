// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The H.264 encoder inside an `EncodedStream`: which encoders are tried, in
// which order and with which options, and how one NV12 frame is fed to it
// (copied as it is, split into planes for the software encoders, or uploaded
// to a VA-API surface). Only the encoded stream (and its tests and benchmarks)
// use it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "frame/frame.h"
#include "outputs/output.h"

struct AVBufferRef;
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
    AVBufferRef* surfaces = nullptr; // the VA-API encoder's pool of NV12 surfaces
    AVFrame* surface = nullptr;      // the frame uploaded to one of them
    bool software = false;           // planar 4:2:0 instead of NV12
    FieldOrder fields = FieldOrder::Progressive;
    int64_t lastPts = -1;
    double firstTime = 0;
    std::string label;
};

// Tries the encoders in order of preference; false when none opens. Woven
// frames (`fields` not Progressive) are coded as interlaced pictures with that
// field order, by the encoders that can.
bool openEncoder(Encoder& encoder, int width, int height, bool bt709, double frameRate, int bitrateMbps,
                 bool globalHeader, FieldOrder fields = FieldOrder::Progressive);

using PacketConsumer = std::function<bool(AVPacket*)>;

// Feeds one NV12 frame (of the size and field order the encoder was opened
// for) that goes out at `sentAt` (nowMs) and hands every
// packet that comes out to `consume` (which answers false to give up). False
// on any failure. The timestamps follow `sentAt`, not the frame's arrival: a
// repeated picture goes out now while a new one arrived a processing delay
// ago, and the two on one clock keep the stream's timing steady.
bool encodeFrame(Encoder& encoder, const VideoFrame& frame, double sentAt, bool forceKeyframe,
                 const PacketConsumer& consume);

// The 90 kHz timestamp of the next frame: follows the sending times and
// always increases.
int64_t nextPts(Encoder& encoder, double sentAt);

// What an encoder needs beside itself.
enum class EncoderDevice {
    None,
    Vaapi, // a VA-API render node, frames uploaded to its surfaces
};

// The encoder choices in order, as name and label, for those who show them.
struct EncoderChoice {
    const char* name;
    const char* label;
    bool software;
    bool interlaced; // codes woven frames as interlaced pictures
    EncoderDevice device;
    std::vector<std::pair<const char*, const char*>> options;
};
const std::vector<EncoderChoice>& encoderChoices();

// The render nodes VA-API is tried on, in order: the entries of
// $VDT_RENDER_NODES (paths separated by ':'), or else of /dev/dri; a folder
// stands for its renderD* devices, sorted by number, and a missing path for
// nothing.
std::vector<std::string> renderNodes();
std::vector<std::string> renderNodesIn(const std::string& places);

} // namespace vdt
