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
