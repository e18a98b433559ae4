// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/media_convert.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace vdt {

namespace {

// Relates FFmpeg's pixel formats to the engine's and converts the pictures the engine cannot take
// directly. A caller first tries engineFormatOf; if that is empty, PictureConverter asks
// conversionTargetOf for a target and runs swscale. The converter keeps its context between calls
// and rebuilds it when the source's format, size, matrix or range changes, so one converter must
// not be used by two threads at once. A converted frame points into an AVFrame that its owner
// keeps alive.
AVPixelFormat avFormatOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::NV12:
        return AV_PIX_FMT_NV12;
    case PixelFormat::I420:
        return AV_PIX_FMT_YUV420P;
    case PixelFormat::YUY2:
        return AV_PIX_FMT_YUYV422;
    case PixelFormat::BGRA:
        return AV_PIX_FMT_BGRA;
    case PixelFormat::UYVY:
        return AV_PIX_FMT_UYVY422;
    }
    return AV_PIX_FMT_NONE;
}

// swscale warns about the full-range names; their range is given apart.
AVPixelFormat withoutRangeInName(int format) {
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
        return AV_PIX_FMT_YUV411P;
    default:
        return AVPixelFormat(format);
    }
}

// One component is grey and two are grey with alpha; the alpha is lost in NV12.
bool isGrey(const AVPixFmtDescriptor& layout) {
    return layout.nb_components <= 2 && !(layout.flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
}

} // namespace

std::optional<PixelFormat> engineFormatOf(int avPixelFormat) {
    switch (avPixelFormat) {
    case AV_PIX_FMT_YUV420P:
    // The full-range variant shares the layout, so the range vanishes from the result; callers get
    // it from isFullRangeLayout.
    case AV_PIX_FMT_YUVJ420P:
        return PixelFormat::I420;
    case AV_PIX_FMT_YUYV422:
        return PixelFormat::YUY2;
    case AV_PIX_FMT_UYVY422:
        return PixelFormat::UYVY;
    case AV_PIX_FMT_NV12:
        return PixelFormat::NV12;
    case AV_PIX_FMT_BGRA:
        return PixelFormat::BGRA;
    default:
        return std::nullopt;
    }
}

bool isFullRangeLayout(int format) {
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
           format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

std::optional<PixelFormat> conversionTargetOf(int avPixelFormat) {
    auto format = AVPixelFormat(avPixelFormat);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    // Hardware formats are refused because their planes hold surface handles, not pixels that
    // swscale can read.
    if (!layout || (layout->flags & AV_PIX_FMT_FLAG_HWACCEL) || !sws_isSupportedInput(format))
        return std::nullopt;
    if (isGrey(*layout))
        return PixelFormat::NV12;
    // XYZ is not YUV either, so it is excluded by name and ends as BGRA.
    bool yuv = !(layout->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BAYER)) &&
               format != AV_PIX_FMT_XYZ12LE && format != AV_PIX_FMT_XYZ12BE;
    if (!yuv)
        return PixelFormat::BGRA;
    // Zero means a chroma sample on every row: 10-bit 4:2:2 goes to YUY2, while 10-bit 4:2:0 has
    // the value 1 and goes to NV12.
    return layout->log2_chroma_h == 0 ? PixelFormat::YUY2 : PixelFormat::NV12;
}

FieldOrder fieldOrderOf(bool pictureInterlaced, bool pictureTopFirst, int streamFieldOrder) {
    // This test comes first, so a progressive picture inside an interlaced stream stays
    // progressive.
    if (!pictureInterlaced)
        return FieldOrder::Progressive;
    if (streamFieldOrder == AV_FIELD_TT)
        return FieldOrder::TopFirst;
    if (streamFieldOrder == AV_FIELD_BB)
        return FieldOrder::BottomFirst;
    return pictureTopFirst ? FieldOrder::TopFirst : FieldOrder::BottomFirst;
}

PictureConverter::~PictureConverter() {
    sws_freeContext(scaler);
}

std::shared_ptr<VideoFrame> PictureConverter::convert(const AVFrame& decoded, bool bt709, bool fullRange) {
    std::optional<PixelFormat> target = conversionTargetOf(decoded.format);
    if (!target || decoded.width <= 0 || decoded.height <= 0)
        return nullptr;
    if (!scaler || decoded.format != sourceFormat || decoded.width != width || decoded.height != height ||
        fullRange != sourceFull || bt709 != sourceBt709) {
        sws_freeContext(scaler);
        scaler = sws_alloc_context();
        if (!scaler)
            return nullptr;
        // The options take effect in sws_init_context, so all of them must be set before it.
        av_opt_set_int(scaler, "srcw", decoded.width, 0);
        av_opt_set_int(scaler, "srch", decoded.height, 0);
        av_opt_set_int(scaler, "src_format", withoutRangeInName(decoded.format), 0);
        av_opt_set_int(scaler, "dstw", decoded.width, 0);
        av_opt_set_int(scaler, "dsth", decoded.height, 0);
        av_opt_set_int(scaler, "dst_format", avFormatOf(*target), 0);
        // Only YUV targets keep the source's range; BGRA is written over the full 0 to 255.
        bool keepsRange = *target != PixelFormat::BGRA;
        av_opt_set_int(scaler, "src_range", fullRange, 0);
        av_opt_set_int(scaler, "dst_range", keepsRange ? fullRange : 1, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BILINEAR, 0);
        av_opt_set_int(scaler, "threads", threads, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            sws_freeContext(scaler);
            // A null scaler makes the next call start afresh and keeps the destructor from freeing
            // it twice.
            scaler = nullptr;
            return nullptr;
        }
        // YUV stays in its own matrix and range: only the layout and the depth change.
        const int* matrix = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        // Brightness 0 with contrast and saturation at 1 << 16, which is 1.0 in 16.16 fixed point,
        // leaves the levels unadjusted.
        sws_setColorspaceDetails(scaler, matrix, fullRange, matrix, keepsRange ? fullRange : 1, 0, 1 << 16, 1 << 16);
        // The source's properties are recorded only once the context is ready, for the comparison
        // in the next call.
        sourceFormat = decoded.format;
        width = decoded.width;
        height = decoded.height;
        sourceFull = fullRange;
        sourceBt709 = bt709;
    }
    AVFrame* converted = av_frame_alloc();
    if (!converted)
        return nullptr;
    std::shared_ptr<AVFrame> holder(converted, [](AVFrame* frame) { av_frame_free(&frame); });
    // The destination has no buffers yet, so swscale allocates them; the holder frees them on
    // failure.
    if (sws_scale_frame(scaler, converted, &decoded) < 0)
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = decoded.width;
    frame->height = decoded.height;
    frame->format = *target;
    // Planes the format does not use stay null: NV12 fills two, YUY2 and BGRA one.
    for (int i = 0; i < 3; i++) {
        frame->planes[i] = converted->data[i];
        frame->strides[i] = converted->linesize[i];
    }
    frame->fullRange = *target == PixelFormat::BGRA ? false : fullRange;
    // The planes point into this AVFrame, so it must live as long as the frame does.
    frame->owner = std::move(holder);
    return frame;
}

} // namespace vdt
