#include "outputs/encoder.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "frame/log.h"

namespace vdt {

const std::vector<EncoderChoice>& encoderChoices() {
    static const std::vector<EncoderChoice> choices = {
        {"h264_nvenc",
         "NVIDIA encoder",
         false,
         {{"preset", "p4"}, {"tune", "ull"}, {"zerolatency", "1"}, {"delay", "0"}, {"rc", "cbr"}, {"forced-idr", "1"}}},
        {"h264_qsv",
         "Intel encoder",
         false,
         {{"preset", "veryfast"}, {"async_depth", "1"}, {"forced_idr", "1"}, {"look_ahead", "0"}}},
        {"h264_amf", "AMD encoder", false, {{"usage", "ultralowlatency"}, {"rc", "cbr"}, {"forced_idr", "1"}}},
        {"libopenh264", "software encoder", true, {{"rc_mode", "bitrate"}}},
        {"libx264", "software encoder", true, {{"preset", "veryfast"}, {"tune", "zerolatency"}, {"forced-idr", "1"}}},
    };
    return choices;
}

Encoder::~Encoder() {
    close();
}

void Encoder::close() {
    avcodec_free_context(&context);
    av_frame_free(&frame);
    av_packet_free(&packet);
}

namespace {

void setColour(AVCodecContext* context, bool bt709) {
    context->color_range = AVCOL_RANGE_MPEG;
    context->color_primaries = bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    context->color_trc = bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    context->colorspace = bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
}

AVCodecContext* configure(const AVCodec* codec, const EncoderChoice& choice, int width, int height, bool bt709,
                          double frameRate, int bitrateMbps, bool globalHeader) {
    AVCodecContext* context = avcodec_alloc_context3(codec);
    if (!context)
        return nullptr;
    Fraction rate = nearestFrameRate(frameRate);
    context->width = width;
    context->height = height;
    context->pix_fmt = choice.software ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_NV12;
    context->time_base = AVRational{1, 90000};
    context->framerate = AVRational{rate.num, rate.den};
    context->gop_size = keyPictureInterval(frameRate);
    context->max_b_frames = 0;
    context->bit_rate = int64_t(bitrateMbps) * 1000000;
    context->rc_max_rate = context->bit_rate;
    context->rc_buffer_size = int(context->bit_rate / 5);
    setColour(context, bt709);
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (globalHeader)
        context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    return context;
}

void prepareFrame(AVFrame* frame, const AVCodecContext* context) {
    frame->format = context->pix_fmt;
    frame->width = context->width;
    frame->height = context->height;
    frame->color_range = context->color_range;
    frame->colorspace = context->colorspace;
}

} // namespace

bool openEncoder(Encoder& encoder, int width, int height, bool bt709, double frameRate, int bitrateMbps,
                 bool globalHeader) {
    encoder.close();
    for (const EncoderChoice& choice : encoderChoices()) {
        const AVCodec* codec = avcodec_find_encoder_by_name(choice.name);
        if (!codec)
            continue;
        AVCodecContext* context = configure(codec, choice, width, height, bt709, frameRate, bitrateMbps, globalHeader);
        if (!context)
            continue;
        AVDictionary* options = nullptr;
        for (auto& [key, value] : choice.options)
            av_dict_set(&options, key, value, 0);
        int result = avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        if (result < 0) {
            logLine("output", std::string(choice.name) + " did not open for " + std::to_string(width) + "x" +
                                  std::to_string(height) + ": " + ffmpegError(result));
            avcodec_free_context(&context);
            continue;
        }
        encoder.context = context;
        encoder.software = choice.software;
        encoder.label = choice.label;
        encoder.frame = av_frame_alloc();
        encoder.packet = av_packet_alloc();
        encoder.lastPts = -1;
        if (!encoder.frame || !encoder.packet) {
            encoder.close();
            return false;
        }
        prepareFrame(encoder.frame, context);
        return true;
    }
    return false;
}

int64_t nextPts(Encoder& encoder, double sentAt) {
    if (encoder.lastPts < 0)
        encoder.firstTime = sentAt;
    int64_t pts = std::max(encoder.lastPts + 1, int64_t((sentAt - encoder.firstTime) * 90));
    encoder.lastPts = pts;
    return pts;
}

bool encodeFrame(Encoder& encoder, const VideoFrame& f, double sentAt, bool forceKeyframe,
                 const PacketConsumer& consume) {
    AVFrame* frame = encoder.frame;
    if (!encoder.context || !frame || f.format != PixelFormat::NV12 || f.width != encoder.context->width ||
        f.height != encoder.context->height)
        return false;
    av_frame_unref(frame);
    prepareFrame(frame, encoder.context);
    if (av_frame_get_buffer(frame, 0) < 0)
        return false;

    for (int y = 0; y < f.height; ++y)
        std::memcpy(frame->data[0] + size_t(y) * frame->linesize[0], f.planes[0] + size_t(y) * f.strides[0],
                    size_t(f.width));
    for (int y = 0; y < f.height / 2; ++y) {
        const uint8_t* row = f.planes[1] + size_t(y) * f.strides[1];
        if (!encoder.software) {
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

    frame->pts = nextPts(encoder, sentAt);
    frame->pict_type = forceKeyframe ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (avcodec_send_frame(encoder.context, frame) < 0)
        return false;
    for (;;) {
        int result = avcodec_receive_packet(encoder.context, encoder.packet);
        if (result == AVERROR(EAGAIN))
            return true;
        if (result < 0)
            return false;
        bool kept = consume(encoder.packet);
        av_packet_unref(encoder.packet);
        if (!kept)
            return false;
    }
}

} // namespace vdt
