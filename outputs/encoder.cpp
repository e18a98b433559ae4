// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/encoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/hwcontext.h>
#include <libavutil/opt.h>
}

#include "frame/log.h"

namespace vdt {

// Turns NV12 frames into H.264 packets through FFmpeg, with the first encoder on a preference list
// that opens. Opening walks the list built here, hardware before software, trying each choice with
// its own options, once per render node where VA-API is needed. The winner's context, surface pool
// and frames are kept in the Encoder that later calls work on. Each frame is copied, stamped with
// a 90 kHz time, uploaded if there is a surface pool, and sent; waiting packets are handed on at
// once. Opening must succeed before encoding.
const std::vector<EncoderChoice>& encoderChoices() {
    static const std::vector<EncoderChoice> choices = {
        {"h264_nvenc",
         "NVIDIA encoder",
         false,
         true,
         EncoderDevice::None,
         {{"preset", "p4"}, {"tune", "ull"}, {"zerolatency", "1"}, {"delay", "0"}, {"rc", "cbr"}, {"forced-idr", "1"}}},
        {"h264_qsv",
         "Intel encoder",
         false,
         true,
         EncoderDevice::None,
         {{"preset", "veryfast"}, {"async_depth", "1"}, {"forced_idr", "1"}, {"look_ahead", "0"}}},
        {"h264_amf",
         "AMD encoder",
         false,
         false,
         EncoderDevice::None,
         {{"usage", "ultralowlatency"}, {"rc", "cbr"}, {"forced_idr", "1"}}},
        // Intel and AMD graphics through Mesa's or Intel's VA-API driver.
        {"h264_vaapi",
         "VA-API encoder",
         false,
         false,
         EncoderDevice::Vaapi,
         {{"rc_mode", "CBR"}, {"async_depth", "1"}}},
        {"libopenh264", "software encoder", true, false, EncoderDevice::None, {{"rc_mode", "bitrate"}}},
        {"libx264",
         "software encoder",
         true,
         true,
         EncoderDevice::None,
         {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"forced-idr", "1"}}},
    };
    return choices;
}

std::vector<std::string> renderNodesIn(const std::string& places) {
    std::vector<std::string> nodes;
    size_t at = 0;
    while (at <= places.size()) {
        // After the last ':' find gives npos, which min turns into the end of the string. For
        // "/a:/b" the first round cuts 0 to 2 and sets at to 3; the second cuts 3 to 5 and sets at
        // to 6, past the size of 5, which ends the loop.
        size_t end = std::min(places.find(':', at), places.size());
        std::string place = places.substr(at, end - at);
        at = end + 1;
        if (place.empty())
            continue;
        std::error_code error;
        if (!std::filesystem::exists(place, error))
            continue; // no graphics here, or no driver made the folder
        if (!std::filesystem::is_directory(place, error)) {
            nodes.push_back(place);
            continue;
        }
        std::vector<std::pair<long, std::string>> found;
        for (const auto& entry : std::filesystem::directory_iterator(place, error)) {
            std::string name = entry.path().filename().string();
            // Only renderD followed by nothing but digits passes, and 7 is the length of that
            // prefix; card0 and a bare renderD are left out.
            if (name.rfind("renderD", 0) != 0 || name.size() == 7 ||
                name.find_first_not_of("0123456789", 7) != std::string::npos)
                continue;
            found.emplace_back(std::strtol(name.c_str() + 7, nullptr, 10), entry.path().string());
        }
        // Pairs sort by number first, so renderD128 comes before renderD1000, which sorting by
        // text would reverse.
        std::sort(found.begin(), found.end());
        for (auto& [number, path] : found)
            nodes.push_back(std::move(path));
    }
    return nodes;
}

std::vector<std::string> renderNodes() {
    const char* places = std::getenv("VDT_RENDER_NODES");
    return renderNodesIn(places ? places : "/dev/dri");
}

Encoder::~Encoder() {
    close();
}

// Each of these FFmpeg calls accepts a null pointer and leaves null behind, so closing twice, or
// closing an encoder that never opened, does nothing.
void Encoder::close() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_frame_free(&surface);
    av_buffer_unref(&surfaces);
    av_packet_free(&packet);
}

namespace {

// Only labels the stream as limited range and BT.709 or SMPTE 170M; no samples are converted, so
// bt709 must match how the frames were made.
void setColour(AVCodecContext* context, bool bt709) {
    context->color_range = AVCOL_RANGE_MPEG;
    context->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    context->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    context->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

AVFieldOrder fieldOrderOf(FieldOrder fields) {
    switch (fields) {
    case FieldOrder::TopFirst:
        return AV_FIELD_TT;
    case FieldOrder::BottomFirst:
        return AV_FIELD_BB;
    default:
        return AV_FIELD_PROGRESSIVE;
    }
}

struct Shape {
    int width, height;
    bool bt709;
    double frameRate;
    int bitrateMbps;
    bool globalHeader;
    FieldOrder fields;
};

// The caller owns the returned context and must free it; null means the allocation failed.
AVCodecContext* configure(const AVCodec* codec, const EncoderChoice& choice, const Shape& shape) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    Fraction rate = nearestFrameRate(shape.frameRate);
    context->width = shape.width;
    context->height = shape.height;
    context->pix_fmt = choice.software ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    // One tick is 1/90000 s, which nextPts counts on when it multiplies milliseconds by 90.
    context->time_base = AVRational{1, 90000};
    context->framerate = AVRational{rate.num, rate.den};
    context->gop_size = keyPictureInterval(shape.frameRate);
    // Without B-frames no picture waits for a later one.
    context->max_b_frames = 0;
    context->bit_rate = int64_t(shape.bitrateMbps) * 1000000;
    // The peak rate equals the average and the buffer holds a fifth of a second: 6 Mbit/s gives a
    // bit_rate of 6000000 and a buffer of 1200000 bits.
    context->rc_max_rate = context->bit_rate;
    context->rc_buffer_size = int(context->bit_rate / 5);
    setColour(context, shape.bt709);
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (shape.globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    context->field_order = fieldOrderOf(shape.fields);
    if (shape.fields != FieldOrder::Progressive)
        context->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    return context;
}

// The picture the encoder is handed (or, for VA-API, the one uploaded).
void prepareFrame(AVFrame* frame, const AVCodecContext* context, bool software, FieldOrder fields) {
    // The format follows software and not context->pix_fmt, which is AV_PIX_FMT_VAAPI for a VA-API
    // encoder while this frame stays in ordinary memory as NV12.
    frame->format = software ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    frame->width = context->width;
    frame->height = context->height;
    frame->color_range = context->color_range;
    frame->colorspace = context->colorspace;
    bool woven = fields != FieldOrder::Progressive;
    bool topFirst = fields == FieldOrder::TopFirst;
#if LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100)
    frame->flags = (frame->flags & ~(AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST)) |
                   (woven ? AV_FRAME_FLAG_INTERLACED : 0) | (topFirst ? AV_FRAME_FLAG_TOP_FIELD_FIRST : 0);
#else
    frame->interlaced_frame = woven;
    frame->top_field_first = topFirst;
#endif
}

// A pool of NV12 surfaces on the render node `node`; null when the node refuses.
AVBufferRef* vaapiSurfaces(const std::string& node, int width, int height) {
    AVBufferRef* device = nullptr;
    int result = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, node.c_str(), nullptr, 0);
    if (result < 0) {
        logLine("output", "VA-API did not start on " + node + ": " + ffmpegError(result));
        return nullptr;
    }
    AVBufferRef* surfaces = av_hwframe_ctx_alloc(device);
    // The frames context holds its own reference to the device, so this one can go at once.
    av_buffer_unref(&device);
    if (!surfaces)
        return nullptr;
    auto* pool = reinterpret_cast<AVHWFramesContext*>(surfaces->data);
    pool->format = AV_PIX_FMT_VAAPI;
    pool->sw_format = AV_PIX_FMT_NV12;
    pool->width = width;
    pool->height = height;
    pool->initial_pool_size = 8;
    result = av_hwframe_ctx_init(surfaces);
    if (result < 0) {
        logLine("output", "VA-API on " + node + " made no NV12 surfaces of " + std::to_string(width) + "x" +
                              std::to_string(height) + ": " + ffmpegError(result));
        // This also sets surfaces to null, so the return below reports the failure.
        av_buffer_unref(&surfaces);
    }
    return surfaces;
}

// Opens `choice` into `encoder`, on `node` when it needs a device.
bool tryOpen(Encoder& encoder, const AVCodec* codec, const EncoderChoice& choice, const Shape& shape,
             const std::string& node) {
    // Until the open succeeds everything is held in locals and freed on each failing path, so the
    // next choice finds encoder untouched.
    AVBufferRef* surfaces = nullptr;
    if (choice.device == EncoderDevice::Vaapi && !(surfaces = vaapiSurfaces(node, shape.width, shape.height)))
        return false;
    AVCodecContext* context = configure(codec, choice, shape);
    if (!context) {
        av_buffer_unref(&surfaces);
        return false;
    }
    if (surfaces) {
        // Replaces the NV12 set by configure, as the encoder now takes surfaces. The context gets
        // its own reference to the pool; the local one passes to the encoder for use in uploaded.
        context->pix_fmt = AV_PIX_FMT_VAAPI;
        context->hw_frames_ctx = av_buffer_ref(surfaces);
    }
    AVDictionary* options = nullptr;
    for (auto& [key, value] : choice.options)
        av_dict_set(&options, key, value, 0);
    if (std::strcmp(choice.name, "libx264") == 0 && shape.fields != FieldOrder::Progressive)
        av_dict_set(&options, "x264-params", shape.fields == FieldOrder::TopFirst ? "tff=1" : "bff=1", 0);
    // Options the encoder does not know are left in the dictionary and do not make the open fail,
    // so the list may name some that a given FFmpeg build lacks.
    int result = avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    if (result < 0) {
        logLine("output", std::string(choice.name) + (node.empty() ? "" : " on " + node) + " did not open for " +
                              std::to_string(shape.width) + "x" + std::to_string(shape.height) + ": " +
                              ffmpegError(result));
        avcodec_free_context(&context);
        av_buffer_unref(&surfaces);
        return false;
    }
    encoder.context = context;
    encoder.surfaces = surfaces;
    encoder.software = choice.software;
    encoder.fields = shape.fields;
    encoder.label = choice.label;
    return true;
}

} // namespace

bool openEncoder(Encoder& encoder, int width, int height, bool bt709, double frameRate, int bitrateMbps,
                 bool globalHeader, FieldOrder fields) {
    // tryOpen overwrites the encoder's pointers without freeing them, so an earlier context has to
    // go first.
    encoder.close();
    Shape shape{width, height, bt709, frameRate, bitrateMbps, globalHeader, fields};
    bool opened = false;
    for (const EncoderChoice& choice : encoderChoices()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(choice.name);
        if (!codec)
            continue;
        if (fields != FieldOrder::Progressive && !choice.interlaced) {
            if (!choice.software)
                logLine("output", std::string(choice.name) + " codes no interlaced pictures; it is passed over.");
            continue;
        }
        // The single empty name makes the loop below run once for a choice without a device.
        std::vector<std::string> nodes = {""};
        if (choice.device == EncoderDevice::Vaapi)
            nodes = renderNodes(); // none: skipped like a missing encoder
        for (const std::string& node : nodes)
            if ((opened = tryOpen(encoder, codec, choice, shape, node)))
                break;
        if (opened)
            break;
    }
    if (!opened)
        return false;
    encoder.frame = av_frame_alloc();
    encoder.packet = av_packet_alloc();
    encoder.surface = encoder.surfaces ? av_frame_alloc() : nullptr;
    // A negative value tells nextPts that the next frame starts a new time line.
    encoder.lastPts = -1;
    if (!encoder.frame || !encoder.packet || (encoder.surfaces && !encoder.surface)) {
        encoder.close();
        return false;
    }
    prepareFrame(encoder.frame, encoder.context, encoder.software, fields);
    return true;
}

// With sentAt in milliseconds, a first frame at 1000 sets firstTime and gets max(0, 0) = 0, and
// one at 1040 gets 40 * 90 = 3600. If the next also says 1040, or an earlier time, lastPts + 1 =
// 3601 wins.
int64_t nextPts(Encoder& encoder, double sentAt) {
    if (encoder.lastPts < 0)
        encoder.firstTime = sentAt;
    int64_t pts = std::max(encoder.lastPts + 1, int64_t((sentAt - encoder.firstTime) * 90));
    encoder.lastPts = pts;
    return pts;
}

namespace {

// Goes row by row because the strides of source and target may differ and exceed the width. NV12
// has one chroma row for two luma rows, with U and V interleaved. Hardware encoders take it as it
// is; for software ones U0 V0 U1 V1 is split into U0 U1 and V0 V1.
void copyPicture(AVFrame* frame, const VideoFrame& f, bool software) {
    for (int y = 0; y < f.height; ++y)
        std::memcpy(frame->data[0] + size_t(y) * frame->linesize[0], f.planes[0] + size_t(y) * f.strides[0],
                    size_t(f.width));
    for (int y = 0; y < f.height / 2; ++y) {
        const uint8_t* row = f.planes[1] + size_t(y) * f.strides[1];
        if (!software) {
            std::memcpy(frame->data[1] + size_t(y) * frame->linesize[1], row, size_t(f.width));
            continue;
        }
        uint8_t* u = frame->data[1] + size_t(y) * frame->linesize[1];
        uint8_t* v = frame->data[2] + size_t(y) * frame->linesize[2];
        for (int x = 0; x < f.width / 2; ++x) {
            u[x] = row[2 * x];
            v[x] = row[2 * x + 1];
        }
    }
}

// The NV12 picture on one of the encoder's VA-API surfaces.
AVFrame* uploaded(Encoder& encoder) {
    AVFrame* surface = encoder.surface;
    // Lets go of the previous picture's surface, so it can return to the pool once the encoder has
    // released it too.
    av_frame_unref(surface);
    // av_frame_copy_props brings over the timestamp and the forced picture type, which the pixel
    // transfer does not. The returned frame still belongs to the encoder.
    if (av_hwframe_get_buffer(encoder.surfaces, surface, 0) < 0 ||
        av_hwframe_transfer_data(surface, encoder.frame, 0) < 0 || av_frame_copy_props(surface, encoder.frame) < 0)
        return nullptr;
    return surface;
}

} // namespace

bool encodeFrame(Encoder& encoder, const VideoFrame& f, double sentAt, bool forceKeyframe,
                 const PacketConsumer& consume) {
    AVFrame* frame = encoder.frame;
    // A frame of another format, size or field order is refused before anything changes.
    if (!encoder.context || !frame || f.format != PixelFormat::NV12 || f.width != encoder.context->width ||
        f.height != encoder.context->height || f.fields != encoder.fields)
        return false;
    // The encoder may still hold the last frame's buffer, so each picture gets a new one.
    // Unreferencing also resets the frame's fields, so prepareFrame must run again before
    // av_frame_get_buffer, which reads the format and size.
    av_frame_unref(frame);
    prepareFrame(frame, encoder.context, encoder.software, encoder.fields);
    if (av_frame_get_buffer(frame, 0) < 0)
        return false;
    copyPicture(frame, f, encoder.software);

    frame->pts = nextPts(encoder, sentAt);
    frame->pict_type = forceKeyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    AVFrame* sent = encoder.surfaces ? uploaded(encoder) : frame;
    if (!sent || avcodec_send_frame(encoder.context, sent) < 0)
        return false;
    for (;;) {
        int result = avcodec_receive_packet(encoder.context, encoder.packet);
        // EAGAIN means the encoder wants another frame first, which is the normal end here: one
        // frame may yield no packet or several.
        if (result == AVERROR(EAGAIN))
            return true;
        if (result < 0)
            return false;
        // The packet is unreferenced right after the call, so a consumer that keeps the data must
        // take its own reference or a copy.
        bool kept = consume(encoder.packet);
        av_packet_unref(encoder.packet);
        if (!kept)
            return false;
    }
}

} // namespace vdt
