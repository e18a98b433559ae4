// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/capture_convert.h"

#include <cstring>

#include <linux/videodev2.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "inputs/media_convert.h"

namespace vdt {

namespace {

// Turns the pictures a V4L2 device delivers into VideoFrames that own their memory. NV12 and YUY2
// can be copied row by row with packedFrame; for other formats a CaptureConverter either describes
// the raw bytes to swscale or first decodes a JPEG or H.264 picture, and both ways end in NV12.
// The choice is made once in make, and convert follows it for each picture, reusing decoder and
// scaler. Separate functions translate the driver's colour and field codes and interleave a frame
// whose two fields are stored one after the other.
AVPixelFormat rawLayout(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_YUV420:
        return AV_PIX_FMT_YUV420P;
    case V4L2_PIX_FMT_YUV422P:
        return AV_PIX_FMT_YUV422P;
    case V4L2_PIX_FMT_UYVY:
        return AV_PIX_FMT_UYVY422;
    case V4L2_PIX_FMT_YVYU:
        return AV_PIX_FMT_YVYU422;
    case V4L2_PIX_FMT_NV21:
        return AV_PIX_FMT_NV21;
    case V4L2_PIX_FMT_NV16:
        return AV_PIX_FMT_NV16;
    case V4L2_PIX_FMT_GREY:
        return AV_PIX_FMT_GRAY8;
    case V4L2_PIX_FMT_RGB24:
        return AV_PIX_FMT_RGB24;
    case V4L2_PIX_FMT_BGR24:
        return AV_PIX_FMT_BGR24;
    case V4L2_PIX_FMT_RGB565:
        return AV_PIX_FMT_RGB565LE;
    // The fourth byte is treated as unused for both codes, not as alpha.
    case V4L2_PIX_FMT_BGR32:
    case V4L2_PIX_FMT_XBGR32:
        return AV_PIX_FMT_BGR0;
    case V4L2_PIX_FMT_ABGR32:
        return AV_PIX_FMT_BGRA;
    default:
        return AV_PIX_FMT_NONE;
    }
}

// A code in neither table ends as AV_CODEC_ID_NONE, for which no decoder is found, so make returns
// null for it.
AVCodecID compressedLayout(uint32_t pixelFormat) {
    switch (pixelFormat) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return AV_CODEC_ID_MJPEG;
    case V4L2_PIX_FMT_H264:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

} // namespace

// Copies the rows without their padding, so the frame does not depend on the device's buffer after
// the call.
std::shared_ptr<VideoFrame> packedFrame(const uint8_t* data, size_t bytes, int pitch, PixelFormat format, int width,
                                        int height) {
    if (width <= 0 || height <= 0 || (format != PixelFormat::NV12 && format != PixelFormat::YUY2))
        return nullptr;
    // NV12 has one byte per pixel in a row, with the half-height colour rows below; YUY2 has two
    // bytes per pixel in one plane. 1920 x 1080 in NV12 makes 1620 rows of 1920 bytes.
    size_t rowLength = format == PixelFormat::NV12 ? size_t(width) : 2 * size_t(width);
    size_t rows = format == PixelFormat::NV12 ? size_t(height) + size_t(height) / 2 : size_t(height);
    // A pitch that is zero, negative or shorter than a row is replaced by the row length, so the
    // rows are then read as tightly packed.
    size_t step = std::max(size_t(std::max(pitch, 0)), rowLength);
    // The last row needs no padding behind it: YUY2 at 640 x 480 with a pitch of 1344 needs 1344 *
    // 479 + 1280 = 645,056 bytes.
    if (bytes < step * (rows - 1) + rowLength)
        return nullptr;
    auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[rowLength * rows]);
    for (size_t row = 0; row < rows; row++)
        std::memcpy(buffer.get() + row * rowLength, data + row * step, rowLength);
    // Colour and field order keep VideoFrame's defaults, as this function is not told them.
    auto frame = std::make_shared<VideoFrame>();
    frame->width = width;
    frame->height = height;
    frame->format = format;
    frame->planes[0] = buffer.get();
    frame->strides[0] = int32_t(rowLength);
    if (format == PixelFormat::NV12) {
        frame->planes[1] = buffer.get() + rowLength * size_t(height);
        frame->strides[1] = int32_t(rowLength);
    }
    // The planes are bare pointers into the buffer; this reference keeps it alive as long as the
    // frame.
    frame->owner = buffer;
    return frame;
}

DeviceColour deviceColour(uint32_t colorspace, uint32_t ycbcrEncoding, uint32_t quantization, int height) {
    DeviceColour colour;
    // A stated encoding decides first, then the colour space, and only when both are left open the
    // height: 720 rows and more count as BT.709, 480 or 576 as BT.601.
    if (ycbcrEncoding == V4L2_YCBCR_ENC_DEFAULT && colorspace == V4L2_COLORSPACE_DEFAULT)
        colour.bt709 = height >= 720;
    else if (ycbcrEncoding == V4L2_YCBCR_ENC_DEFAULT)
        colour.bt709 = colorspace == V4L2_COLORSPACE_REC709 || colorspace == V4L2_COLORSPACE_DCI_P3;
    else
        colour.bt709 = ycbcrEncoding == V4L2_YCBCR_ENC_709;
    // An unstated range means limited, except in the JPEG colour space, where full range is the
    // default.
    colour.fullRange = quantization == V4L2_QUANTIZATION_FULL_RANGE ||
                       (quantization == V4L2_QUANTIZATION_DEFAULT && colorspace == V4L2_COLORSPACE_JPEG);
    return colour;
}

// The second value is set when both fields lie one after the other in a buffer, the third when
// each buffer brings a single field.
DeviceFields deviceFields(uint32_t field, uint64_t standard, int height) {
    switch (field) {
    case V4L2_FIELD_INTERLACED_TB:
        return {FieldOrder::TopFirst, false, false};
    case V4L2_FIELD_INTERLACED_BT:
        return {FieldOrder::BottomFirst, false, false};
    case V4L2_FIELD_INTERLACED: {
        // This code leaves the order to the video standard: 525-line systems send the bottom field
        // first. With no standard known, a height of 480 is taken for such a system and other
        // heights are top first.
        bool bottomFirst = standard != 0 ? (standard & V4L2_STD_525_60) != 0 : height == 480;
        return {bottomFirst ? FieldOrder::BottomFirst : FieldOrder::TopFirst, false, false};
    }
    case V4L2_FIELD_SEQ_TB:
        return {FieldOrder::TopFirst, true, false};
    case V4L2_FIELD_SEQ_BT:
        return {FieldOrder::BottomFirst, true, false};
    case V4L2_FIELD_ALTERNATE:
        return {FieldOrder::Progressive, false, true};
    default: // none, or a single field's lines (TOP, BOTTOM): a picture of its own
        return {};
    }
}

// The source stays untouched. An order other than BottomFirst is woven as top first, so four rows
// stored as 0, 1, 2, 3 go to 0, 2, 1, 3.
std::shared_ptr<VideoFrame> wovenFrame(const VideoFrame& sequential, FieldOrder order) {
    if (sequential.format != PixelFormat::NV12 && sequential.format != PixelFormat::YUY2)
        return nullptr;
    int planeCount = sequential.format == PixelFormat::NV12 ? 2 : 1;
    size_t rowLength = sequential.format == PixelFormat::NV12 ? size_t(sequential.width) : 2 * size_t(sequential.width);
    size_t planeRows[2] = {size_t(sequential.height), size_t(sequential.height + 1) / 2};
    size_t total = planeRows[0] + (planeCount == 2 ? planeRows[1] : 0);
    auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[rowLength * total]);
    // The copy takes over size, format and colour; planes, strides, field order and owner are then
    // replaced, so the result no longer points into the source's memory.
    auto frame = std::make_shared<VideoFrame>(sequential);
    uint8_t* target = buffer.get();
    for (int plane = 0; plane < planeCount; plane++) {
        size_t rows = planeRows[plane];
        // The top field holds the even rows, one more of them when the count is odd.
        size_t evenRows = (rows + 1) / 2;
        // Five rows with the bottom field first: two rows come first and go to 1 and 3, then the
        // three rows of the top field go to 0, 2 and 4.
        size_t firstRows = order == FieldOrder::BottomFirst ? rows - evenRows : evenRows;
        for (size_t row = 0; row < rows; row++) {
            bool first = row < firstRows;
            size_t inField = first ? row : row - firstRows;
            bool even = first == (order != FieldOrder::BottomFirst);
            size_t placed = 2 * inField + (even ? 0 : 1);
            // Source rows are stepped by their own stride and target rows by the bare row length,
            // which drops padding.
            std::memcpy(target + placed * rowLength, sequential.planes[plane] + row * size_t(sequential.strides[plane]),
                        rowLength);
        }
        frame->planes[plane] = target;
        frame->strides[plane] = int32_t(rowLength);
        target += rows * rowLength;
    }
    frame->fields = order;
    frame->owner = buffer;
    return frame;
}

// Null means the format cannot be converted here. On an early return the unique_ptr runs the
// destructor, which frees what was already allocated.
std::unique_ptr<CaptureConverter> CaptureConverter::make(uint32_t pixelFormat, int width, int height, int pitch) {
    std::unique_ptr<CaptureConverter> converter(new CaptureConverter);
    converter->width = width;
    converter->height = height;
    converter->pitch = pitch;
    converter->rawFormat = rawLayout(pixelFormat);
    if (converter->rawFormat != AV_PIX_FMT_NONE) // this swscale may not read every layout V4L2 has
        return sws_isSupportedInput(AVPixelFormat(converter->rawFormat)) ? std::move(converter) : nullptr;
    const AVCodec* codec = avcodec_find_decoder(compressedLayout(pixelFormat));
    if (!codec)
        return nullptr;
    converter->decoder = avcodec_alloc_context3(codec);
    converter->packet = av_packet_alloc();
    converter->decoded = av_frame_alloc();
    if (!converter->decoder || !converter->packet || !converter->decoded)
        return nullptr;
    // The decoder is asked not to hold pictures back, because convert expects a picture straight
    // after each packet.
    converter->decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
    converter->decoder->thread_count = 1; // one picture in, the same picture out
    if (avcodec_open2(converter->decoder, codec, nullptr) < 0)
        return nullptr;
    return converter;
}

// These functions accept null pointers; a converter for a raw layout never allocates a decoder,
// packet or frame.
CaptureConverter::~CaptureConverter() {
    sws_freeContext(scaler);
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
}

std::shared_ptr<VideoFrame> CaptureConverter::convert(const uint8_t* data, size_t bytes, DeviceColour colour) {
    if (rawFormat != AV_PIX_FMT_NONE) {
        auto format = AVPixelFormat(rawFormat);
        int strides[4];
        // Gives the strides without padding, which are then stretched to the device's pitch:
        // YUV420P at width 640 has 640, 320, 320, and a pitch of 704 makes them 704, 352, 352. The
        // loop ends with plane 0 because its old stride is the divisor for the others.
        if (av_image_fill_linesizes(strides, format, width) < 0)
            return nullptr;
        // V4L2 gives the pitch of the first plane; the others scale with it.
        if (pitch > strides[0] && strides[0] > 0)
            for (int i = 3; i >= 0; i--)
                strides[i] = int(int64_t(strides[i]) * pitch / strides[0]);
        uint8_t* planes[4];
        // Places the planes one behind the other and returns the bytes they need in all, so a
        // short buffer is refused before swscale reads past its end.
        int size = av_image_fill_pointers(planes, format, height, const_cast<uint8_t*>(data), strides);
        if (size < 0 || size_t(size) > bytes)
            return nullptr;
        return scale(planes, strides, format, width, height, colour);
    }
    // The packet gets its own memory with the padding FFmpeg's decoders need behind the data,
    // which a device buffer does not promise.
    if (av_new_packet(packet, int(bytes)) < 0)
        return nullptr;
    std::memcpy(packet->data, data, bytes);
    int sent = avcodec_send_packet(decoder, packet);
    av_packet_unref(packet);
    // Receiving also fails when the decoder needs more data first, so null can simply mean that
    // this packet gave no picture yet.
    if (sent < 0 || avcodec_receive_frame(decoder, decoded) < 0)
        return nullptr;
    // The decoded picture can raise the range to full but never lowers what the device stated.
    if (decoded->color_range == AVCOL_RANGE_JPEG || isFullRangeLayout(decoded->format))
        colour.fullRange = true;
    // The size comes from the decoded picture, not from the width and height given to make.
    auto frame = scale(decoded->data, decoded->linesize, decoded->format, decoded->width, decoded->height, colour);
    av_frame_unref(decoded);
    return frame;
}

std::shared_ptr<VideoFrame> CaptureConverter::scale(const uint8_t* const planes[4], const int strides[4],
                                                    int sourceFormat, int pictureWidth, int pictureHeight,
                                                    DeviceColour colour) {
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(AVPixelFormat(sourceFormat));
    if (!layout || pictureWidth <= 0 || pictureHeight <= 0)
        return nullptr;
    bool rgb = layout->flags & AV_PIX_FMT_FLAG_RGB;
    // RGB carries no YCbCr matrix, so the device's colour is dropped and one is chosen for the
    // output: BT.709 from 720 rows, otherwise BT.601, in limited range.
    if (rgb)
        colour = {pictureHeight >= 720, false};
    bool sourceFull = rgb || colour.fullRange;
    // Returns the same context while size and format stay the same, otherwise frees it and makes
    // another, so the result must replace the stored pointer.
    scaler = sws_getCachedContext(scaler, pictureWidth, pictureHeight, AVPixelFormat(sourceFormat), pictureWidth,
                                  pictureHeight, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!scaler)
        return nullptr;
    const int* matrix = sws_getCoefficients(colour.bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
    // Set for every picture, as the colour is not among the values the cached context is compared
    // by. With the same matrix and range on both sides, YUV keeps its values; RGB goes from full
    // to limited range. Brightness 0 with contrast and saturation 1 << 16, which is 1.0 in fixed
    // point, changes nothing.
    sws_setColorspaceDetails(scaler, matrix, sourceFull, matrix, colour.fullRange, 0, 1 << 16, 1 << 16);

    // Colour is stored as pairs of bytes, so an odd width is rounded up: 641 pixels need 321
    // pairs, 642 bytes. An odd height likewise gets one more colour row.
    size_t stride = size_t(pictureWidth + 1) & ~size_t(1);
    size_t lumaBytes = stride * size_t(pictureHeight);
    auto buffer = std::shared_ptr<uint8_t[]>(new uint8_t[lumaBytes + stride * size_t((pictureHeight + 1) / 2)]);
    uint8_t* target[4] = {buffer.get(), buffer.get() + lumaBytes, nullptr, nullptr};
    int targetStrides[4] = {int(stride), int(stride), 0, 0};
    // swscale returns the number of rows written, so zero is a failure as well as a negative code.
    if (sws_scale(scaler, planes, strides, 0, pictureHeight, target, targetStrides) <= 0)
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = pictureWidth;
    frame->height = pictureHeight;
    frame->format = PixelFormat::NV12;
    frame->planes[0] = target[0];
    frame->planes[1] = target[1];
    frame->strides[0] = frame->strides[1] = int32_t(stride);
    frame->bt709 = colour.bt709;
    frame->fullRange = colour.fullRange;
    frame->owner = buffer;
    return frame;
}

} // namespace vdt
