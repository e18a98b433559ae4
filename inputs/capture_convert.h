// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Turning a capture device's pictures into the frames the engine takes.
#pragma once

#include <cstdint>
#include <memory>

#include "frame/frame.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace vdt {

// An NV12 or YUY2 picture whose rows lie `pitch` bytes apart copied into a
// buffer of exactly its size: NV12 is width bytes by height + height / 2 rows,
// YUY2 2 x width bytes by height rows. Null when `bytes` holds less.
std::shared_ptr<VideoFrame> packedFrame(const uint8_t* data, size_t bytes, int pitch, PixelFormat format, int width,
                                        int height);

struct DeviceColour {
    bool bt709 = false;
    bool fullRange = false;
};

// From the V4L2 colour fields: BT.709 when the device names that matrix
// (through its colour space or its encoding), BT.601 when it names another,
// and from 720 lines up when it names none.
DeviceColour deviceColour(uint32_t colorspace, uint32_t ycbcrEncoding, uint32_t quantization, int height);

// How a device lays out the two fields of its pictures.
struct DeviceFields {
    FieldOrder order = FieldOrder::Progressive;
    bool sequential = false; // all of the first field's lines, then the second's: woven before they go on
    bool apart = false;      // each field in a buffer of its own, which is not taken
};

// From the V4L2 format's `field`. For V4L2_FIELD_INTERLACED the order
// follows the video standard (`standard`, 0 when the device has none): the
// bottom field first in 525-line standards (NTSC), and, without a standard,
// in 480-line pictures.
DeviceFields deviceFields(uint32_t field, uint64_t standard, int height);

// A packed NV12 or YUY2 frame made of two fields one after the other, first
// in time first, woven into one picture: `order` says which field that first
// one is. Null for another format.
std::shared_ptr<VideoFrame> wovenFrame(const VideoFrame& sequential, FieldOrder order);

// Converts pictures in a format that is neither NV12 nor YUY2 (MJPG and
// other compressed or raw layouts) to packed NV12 with FFmpeg.
class CaptureConverter {
public:
    // Null when FFmpeg has neither a decoder nor a pixel layout for the format.
    static std::unique_ptr<CaptureConverter> make(uint32_t pixelFormat, int width, int height, int pitch);
    ~CaptureConverter();

    // Null when the picture is short or cannot be decoded. A YUV picture keeps
    // its matrix and range; an RGB one becomes limited range, BT.709 from 720 lines up.
    std::shared_ptr<VideoFrame> convert(const uint8_t* data, size_t bytes, DeviceColour colour);

private:
    CaptureConverter() = default;
    std::shared_ptr<VideoFrame> scale(const uint8_t* const planes[4], const int strides[4], int sourceFormat, int width,
                                      int height, DeviceColour colour);

    int rawFormat = -1; // an AVPixelFormat when the device sends raw pictures
    int width = 0, height = 0, pitch = 0;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    SwsContext* scaler = nullptr;
};

} // namespace vdt
