// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Map: the pass clock, the size cap and the refusal of larger pictures; memory
// I/O for FFmpeg; the FFmpeg decoder (opening, decoding, converting); the WebP
// decoder; the face.
#include "graphics/animation_decoder.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>
#include <webp/decode.h>
#include <webp/demux.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "frame/log.h"
#include "graphics/file_bytes.h"

namespace vdt {

// Turns a moving graphic into timed BGRA pictures, one for each call of `next`. The constructor
// looks at the first bytes and builds one of two decoders, `Webp` or `Ffmpeg`, and the public
// methods forward to the one that exists. Each opens its source in its constructor, refuses sizes
// over `animationMaxSide`, and sets `opened` only once everything it needs is in place.
// `PassClock` times the FFmpeg pictures, while the WebP decoder derives its times from frame ends.
// A caller checks `opened`, calls `next` until it is false, then may find in `refusal` why a
// picture was too large.
double PassClock::place(int64_t pts) {
    // Without a stamp the frame lands `defaultFrameMs` after the latest one. `zeroMs` is added
    // because `latestMs` counts from the first frame, and `zeroMs` is taken off again below: with
    // zero at 5000, latest at 80 and 40 a frame, t is 5120 and the result 120.
    double t = pts == noTime ? latestMs + defaultFrameMs + zeroMs : double(pts) * msPerTick;
    if (!started) {
        started = true;
        zeroMs = t;
        latestMs = 0;
        return 0;
    }
    // A stamp that steps back is held at the latest time: after 5000 and 5040 ms, a frame at 5020
    // gives 40, not 20.
    latestMs = std::max(latestMs, t - zeroMs);
    return latestMs;
}

// 3840 × 2160 gives g = 0.5 and so 1920 × 1080; smaller pictures keep their size, as g never
// exceeds 1. The inner 1 prevents a division by zero, and the outer ones keep a thin side from
// rounding away: 5000 × 1 becomes 1920 × 1.
cv::Size cappedSize(int width, int height) {
    double g = std::min(1.0, 1920.0 / std::max(std::max(width, height), 1));
    return {std::max(1, int(std::lround(width * g))), std::max(1, int(std::lround(height * g)))};
}

namespace {

constexpr int ioBufferBytes = 65536;
// Names of FFmpeg demuxers, separated by commas; a file that probes as any other format fails to
// open.
const char* const formatWhitelist = "gif,apng,webp,webp_anim,mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi";

std::string errorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// A RIFF WebP file with an animation chunk.
bool isAnimatedWebp(const uint8_t* bytes, size_t size) {
    // Bytes 4 to 7 hold the RIFF size and are skipped. The flags byte sits at offset 20, after the
    // chunk's name and its four-byte length, so 21 bytes are the least that can be judged. The
    // size test must come first, since the comparisons read up to byte 15.
    if (size < 21 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WEBPVP8X", 8) != 0)
        return false;
    return (bytes[20] & 0x02) != 0; // the extended header's animation flag
}

// Bytes shared with the content, read through FFmpeg's custom I/O.
struct MemoryReader {
    // Shared ownership keeps the bytes alive for as long as FFmpeg may call back.
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    int64_t position = 0;

    // Copies what is left, up to `wanted`: with 100000 bytes and the position at 65536, a request
    // for 65536 gets 34464. The end is reported as AVERROR_EOF, because FFmpeg does not take a
    // count of 0 as the end.
    static int read(void* opaque, uint8_t* buffer, int wanted) {
        auto* self = static_cast<MemoryReader*>(opaque);
        int64_t left = int64_t(self->bytes->size()) - self->position;
        int count = int(std::min<int64_t>(wanted, std::max<int64_t>(left, 0)));
        if (count <= 0)
            return AVERROR_EOF;
        std::memcpy(buffer, self->bytes->data() + self->position, size_t(count));
        self->position += count;
        return count;
    }

    static int64_t seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<MemoryReader*>(opaque);
        auto size = int64_t(self->bytes->size());
        int64_t target;
        // FFmpeg may add AVSEEK_FORCE to any mode, so it is masked off before the comparison.
        // AVSEEK_SIZE only asks for the length and leaves the position alone.
        switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return size;
        case SEEK_SET:
            target = offset;
            break;
        case SEEK_CUR:
            target = self->position + offset;
            break;
        case SEEK_END:
            target = size + offset;
            break;
        default:
            return AVERROR(EINVAL);
        }
        // The position just past the last byte is allowed, and the next read there reports the
        // end. A rejected target leaves the position as it was, so `read` never starts outside the
        // bytes.
        if (target < 0 || target > size)
            return AVERROR(EINVAL);
        self->position = target;
        return target;
    }
};

std::string tooLargeAnimation(int64_t width, int64_t height) {
    return "This animation is " + std::to_string(width) + " × " + std::to_string(height) +
           " pixels, larger than a graphic can use. Make its longer side at most " + std::to_string(animationMaxSide) +
           " pixels.";
}

// A side of exactly 3840 passes, 3841 does not. Only the longer side counts, not the area.
bool tooLarge(int64_t width, int64_t height) {
    return std::max(width, height) > animationMaxSide;
}

// Straight-alpha BGRA, the longer side at most 1920.
cv::Mat capped(cv::Mat bgra) {
    // A picture already within the cap comes back as the same Mat, sharing its memory, so the
    // caller must pass pixels that will last.
    cv::Size size = cappedSize(bgra.cols, bgra.rows);
    if (size == bgra.size())
        return bgra;
    cv::Mat smaller;
    cv::resize(bgra, smaller, size, 0, 0, cv::INTER_AREA);
    return smaller;
}

} // namespace

// FFmpeg's objects for one pass, owned by the thread that decodes.
class AnimationDecoder::Ffmpeg {
public:
    Ffmpeg(const MovingSource& source, const std::atomic<bool>* stop) : stop(stop) { open(source); }

    // The I/O context goes last because the format context reads through it, and closing the
    // format leaves a caller's own I/O context alone. The buffer is freed through `io->buffer`,
    // since FFmpeg may have replaced the one allocated in `open`. Each call accepts a null
    // pointer, so an opening that stopped halfway is cleaned up here too.
    ~Ffmpeg() {
        sws_freeContext(scaler);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Set at the very end of `openCodec`; every earlier return leaves it false, and `next` then
    // touches none of the pointers.
    bool opened = false;
    std::string refusal;

    bool next(DecodedPicture& out) {
        if (!opened)
            return false;
        for (;;) {
            // Pictures are drained before more is fed: one packet may yield several pictures or
            // none. AVERROR(EAGAIN) means the decoder needs another packet, so the sends below
            // find it ready to accept one.
            int received = avcodec_receive_frame(codec, frame);
            if (received == 0)
                break;
            if (received != AVERROR(EAGAIN)) {
                if (received != AVERROR_EOF)
                    logLine("animation", "Decoding failed: " + errorText(received));
                return false;
            }
            if (ended)
                return false;
            int read = av_read_frame(format, packet);
            if (read < 0) {
                // The end of the file, a read error and a set `stop` all arrive here. The null
                // packet puts the decoder into draining, so pictures it still holds come out
                // before it reports AVERROR_EOF.
                ended = true;
                avcodec_send_packet(codec, nullptr);
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(codec, packet); // a damaged packet only loses its picture
            // Runs for packets of other streams as well; `av_read_frame` hands over a reference
            // each time, which would otherwise leak.
            av_packet_unref(packet);
        }
        bool converted = convert(out);
        av_frame_unref(frame);
        return converted;
    }

private:
    // FFmpeg polls this during blocking operations and gives up when it returns 1. A null `stop`
    // means the pass cannot be interrupted.
    static int interrupted(void* opaque) {
        auto* stop = static_cast<const std::atomic<bool>*>(opaque);
        return stop && stop->load() ? 1 : 0;
    }

    void open(const MovingSource& source) {
        format = avformat_alloc_context();
        if (!format)
            return;
        // Has to be in place before `avformat_open_input`, which can itself block. The cast only
        // fits the callback's signature; `interrupted` just loads the flag.
        format->interrupt_callback = {&Ffmpeg::interrupted, const_cast<std::atomic<bool>*>(stop)};
        if (source.movingData) {
            memory.bytes = source.movingData;
            auto* buffer = static_cast<uint8_t*>(av_malloc(ioBufferBytes));
            // FFmpeg keeps the address of `memory`, so this object must stay where it was built.
            // The 0 makes the context read-only, which is why no write callback is given.
            io = buffer ? avio_alloc_context(buffer, ioBufferBytes, 0, &memory, &MemoryReader::read, nullptr,
                                             &MemoryReader::seek)
                        : nullptr;
            // The format context has not been through `avformat_open_input` yet, so it is freed
            // directly, and cleared so that the destructor does not free it again.
            if (!io) {
                av_free(buffer);
                avformat_free_context(format);
                format = nullptr;
                return;
            }
            format->pb = io;
        }
        AVDictionary* options = nullptr;
        av_dict_set(&options, "format_whitelist", formatWhitelist, 0);
        av_dict_set(&options, "protocol_whitelist", "file", 0);
        // Disregards the repeat count in the file, so that an endlessly looping GIF still reaches
        // its end and the pass finishes.
        av_dict_set(&options, "ignore_loop", "1", 0);
        // With bytes in memory the URL stays empty and FFmpeg reads through `format->pb`.
        const char* url = source.movingData ? "" : source.movingFile.c_str();
        int result = avformat_open_input(&format, url, nullptr, &options);
        av_dict_free(&options);
        if (result < 0) { // the format context is freed, the I/O context is ours
            logLine("animation", "Could not open " + source.movingFile + ": " + errorText(result));
            return;
        }
        // Containers and GIF's screen give the size in the header; what only
        // decoding tells is bounded in the decoders by their pixel limit.
        if (refuseLarge(source.movingFile))
            return;
        // `avformat_find_stream_info` takes one dictionary per stream and may decode pictures to
        // learn their properties, so the pixel limit has to be passed here as well as to the codec
        // opened later. The dictionaries remain ours to free, whatever the result.
        std::vector<AVDictionary*> limits(format->nb_streams, nullptr);
        for (AVDictionary*& limit : limits)
            av_dict_set_int(&limit, "max_pixels", maxPixels, 0);
        result = avformat_find_stream_info(format, limits.data());
        for (AVDictionary*& limit : limits)
            av_dict_free(&limit);
        if (result < 0) {
            logLine("animation", "No stream information in " + source.movingFile + ": " + errorText(result));
            return;
        }
        // Asked again because some streams only reveal their size while the stream information is
        // gathered.
        if (!refuseLarge(source.movingFile))
            openCodec(source.movingFile);
    }

    // Checks every video stream, not just the one that will be chosen, since the choice is made
    // later in `openCodec`.
    bool refuseLarge(const std::string& name) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVCodecParameters* stream = format->streams[i]->codecpar;
            if (stream->codec_type == AVMEDIA_TYPE_VIDEO && tooLarge(stream->width, stream->height)) {
                logLine("animation", name + " claims " + std::to_string(stream->width) + " x " +
                                         std::to_string(stream->height) + " pixels");
                refusal = tooLargeAnimation(stream->width, stream->height);
                return true;
            }
        }
        return false;
    }

    void openCodec(const std::string& name) {
        const AVCodec* decoder = nullptr;
        streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
        if (streamIndex < 0 || !decoder) {
            logLine("animation", "No video stream in " + name);
            return;
        }
        AVStream* stream = format->streams[streamIndex];
        decoder = alphaDecoder(stream, decoder);
        codec = avcodec_alloc_context3(decoder);
        if (!codec || avcodec_parameters_to_context(codec, stream->codecpar) < 0)
            return;
        codec->thread_count = 2;
        codec->max_pixels = maxPixels;
        codec->pkt_timebase = stream->time_base;
        // Milliseconds per time-stamp tick: a time base of 1/90000 gives about 0.0111, so 3600
        // ticks are 40 ms. The negated test below also catches NaN, which a plain `<= 0` would let
        // through.
        clock.msPerTick = av_q2d(stream->time_base) * 1000;
        if (!(clock.msPerTick > 0))
            clock.msPerTick = 1;
        AVRational rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0 ? stream->avg_frame_rate
                                                                                           : stream->r_frame_rate;
        // 25 frames a second give 40 ms, 30000/1001 about 33.4. The clamp keeps odd rates usable:
        // 1000 a second is held at 5 ms. Without a usable rate the clock's default stays.
        if (rate.num > 0 && rate.den > 0)
            clock.defaultFrameMs = std::clamp(1000.0 * rate.den / rate.num, 5.0, 10000.0);
        int result = avcodec_open2(codec, decoder, nullptr);
        if (result < 0) {
            logLine("animation", "Could not open the decoder for " + name + ": " + errorText(result));
            return;
        }
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        opened = packet && frame;
    }

    // FFmpeg's own VP8 and VP9 decoders drop the alpha layer that libvpx keeps.
    static const AVCodec* alphaDecoder(AVStream* stream, const AVCodec* fallback) {
        AVDictionaryEntry* alpha = av_dict_get(stream->metadata, "alpha_mode", nullptr, 0);
        if (!alpha || std::atoi(alpha->value) != 1)
            return fallback;
        const char* name = stream->codecpar->codec_id == AV_CODEC_ID_VP9   ? "libvpx-vp9"
                           : stream->codecpar->codec_id == AV_CODEC_ID_VP8 ? "libvpx"
                                                                           : nullptr;
        const AVCodec* named = name ? avcodec_find_decoder_by_name(name) : nullptr;
        if (name && !named)
            logLine("animation", std::string("The decoder ") + name + " is missing; the alpha layer may be lost.");
        return named ? named : fallback;
    }

    bool convert(DecodedPicture& out) {
        int64_t pts = frame->pts != AV_NOPTS_VALUE ? frame->pts : PassClock::noTime;
        out.timeMs = clock.place(pts);
        out.durationMs =
            frame->pkt_duration >= 1 ? double(frame->pkt_duration) * clock.msPerTick : clock.defaultFrameMs;
        // The pixel limit alone does not cover this: 7000 × 2000 is 14 million pixels, under the
        // limit of 14.7 million, yet too long on one side. `opened` is already true by now, so
        // `refusal` can also be filled in the middle of a pass.
        if (tooLarge(frame->width, frame->height)) { // a stream that grew on the way
            refusal = tooLargeAnimation(frame->width, frame->height);
            return false;
        }
        cv::Size size = cappedSize(frame->width, frame->height);
        if (!prepareScaler(size))
            return false; // ends the pass like the end of the file
        // An untagged stream is judged by height: 1280 × 720 is taken as BT.709, 640 × 480 as
        // BT.601. The wrong matrix would shift the colours.
        bool bt709 = frame->colorspace == AVCOL_SPC_BT709 ||
                     (frame->colorspace == AVCOL_SPC_UNSPECIFIED && frame->height >= 720);
        const int* matrix = sws_getCoefficients(bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        // Set for each picture, as colour space and range are not part of the scaler's key and may
        // change between frames. The output is full range; 0 and the two 1 << 16 leave brightness,
        // contrast and saturation unchanged, 1 << 16 being 1.0 in fixed point.
        sws_setColorspaceDetails(scaler, matrix, frame->color_range == AVCOL_RANGE_JPEG ? 1 : 0, matrix, 1, 0, 1 << 16,
                                 1 << 16);
        // `create` keeps the existing memory when size and type match. A caller that passes the
        // same `out` again has its previous picture overwritten, along with any Mat that shares
        // it.
        out.picture.create(size.height, size.width, CV_8UC4);
        return scaleInto(out.picture);
        return true;
    }

    // Accurate rounding with full chroma leaves FFmpeg's fast paths, so the
    // conversion runs in slices on a few threads of the scaler's own.
    bool prepareScaler(cv::Size size) {
        // Everything the context is built from; a change in any of the five, such as a new size in
        // mid-stream, rebuilds it.
        int key[] = {frame->width, frame->height, frame->format, size.width, size.height};
        if (scaler && std::equal(std::begin(key), std::end(key), scalerKey))
            return true;
        sws_freeContext(scaler);
        scaler = sws_alloc_context();
        if (!scaler)
            return false;
        av_opt_set_int(scaler, "srcw", frame->width, 0);
        av_opt_set_int(scaler, "srch", frame->height, 0);
        av_opt_set_int(scaler, "src_format", frame->format, 0);
        av_opt_set_int(scaler, "dstw", size.width, 0);
        av_opt_set_int(scaler, "dsth", size.height, 0);
        av_opt_set_int(scaler, "dst_format", AV_PIX_FMT_BGRA, 0);
        av_opt_set_int(scaler, "sws_flags", SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, 0);
        av_opt_set_int(scaler, "threads", scalerThreads, 0);
        if (sws_init_context(scaler, nullptr, nullptr) < 0) {
            logLine("animation", "No scaling context for this picture format");
            sws_freeContext(scaler);
            // Cleared so that neither the next call nor the destructor uses the freed context. The
            // key is stored only after success, so it describes the scaler in place.
            scaler = nullptr;
            return false;
        }
        std::copy(std::begin(key), std::end(key), scalerKey);
        return true;
    }

    // Into the picture's own memory, which the frame only borrows.
    bool scaleInto(cv::Mat& picture) {
        AVFrame* target = av_frame_alloc();
        if (!target)
            return false;
        target->format = AV_PIX_FMT_BGRA;
        target->width = picture.cols;
        target->height = picture.rows;
        // The empty deleter leaves the pixels to the Mat when the frame is freed. With `buf[0]`
        // set, `sws_scale_frame` writes into this memory; left null, it would allocate its own and
        // the picture would stay unfilled.
        target->buf[0] = av_buffer_create(
            picture.data, picture.step[0] * size_t(picture.rows), [](void*, uint8_t*) {}, nullptr, 0);
        target->data[0] = picture.data;
        target->linesize[0] = int(picture.step[0]);
        int result = target->buf[0] ? sws_scale_frame(scaler, target, frame) : AVERROR(ENOMEM);
        av_frame_free(&target);
        if (result < 0)
            logLine("animation", "Converting a picture failed: " + errorText(result));
        return result >= 0;
    }

    static constexpr int scalerThreads = 4;
    static constexpr int64_t maxPixels = int64_t(animationMaxSide) * animationMaxSide;
    // Borrowed from the caller and read throughout the pass, so the flag must outlive the decoder.
    const std::atomic<bool>* stop;
    int scalerKey[5] = {};
    MemoryReader memory;
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwsContext* scaler = nullptr;
    int streamIndex = -1;
    bool ended = false;
    PassClock clock;
};

// Animated WebP through libwebp's own animation decoder.
class AnimationDecoder::Webp {
public:
    explicit Webp(const MovingSource& source) {
        if (source.movingData) {
            bytes = source.movingData;
        } else {
            auto read = std::make_shared<std::vector<uint8_t>>();
            // Fills `refusal` when the path is no regular file or the file is over the size limit;
            // a missing file leaves it empty.
            if (!readFileBytes(source.movingFile, *read, &refusal))
                return;
            bytes = std::move(read);
        }
        // The decoder holds the whole canvas, however small the frames on it.
        WebPBitstreamFeatures features;
        // Reads only the header, so an oversized canvas is turned away before the decoder
        // allocates it.
        if (WebPGetFeatures(bytes->data(), bytes->size(), &features) != VP8_STATUS_OK)
            return;
        if (tooLarge(features.width, features.height)) {
            logLine("animation", source.movingFile + " claims a canvas of " + std::to_string(features.width) + " x " +
                                     std::to_string(features.height) + " pixels");
            refusal = tooLargeAnimation(features.width, features.height);
            return;
        }
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options))
            return;
        options.color_mode = MODE_BGRA; // straight alpha
        options.use_threads = 0;
        WebPData data{bytes->data(), bytes->size()};
        decoder = WebPAnimDecoderNew(&data, &options);
        if (!decoder || !WebPAnimDecoderGetInfo(decoder, &info)) {
            logLine("animation", "libwebp could not open the animation " + source.movingFile);
            return;
        }
        opened = true;
    }
    ~Webp() { WebPAnimDecoderDelete(decoder); }

    bool opened = false;
    std::string refusal;

    bool next(DecodedPicture& out) {
        uint8_t* pixels = nullptr;
        int endMs = 0;
        if (!opened || !WebPAnimDecoderHasMoreFrames(decoder) || !WebPAnimDecoderGetNext(decoder, &pixels, &endMs))
            return false;
        // Wraps memory that belongs to the decoder and is overwritten by the next frame. The clone
        // is needed because `capped` returns its input unchanged when no shrinking is due.
        cv::Mat canvas(int(info.canvas_height), int(info.canvas_width), CV_8UC4, pixels);
        out.picture = capped(canvas.clone());
        // libwebp reports when a frame ends, so it starts where the previous one ended: ends of
        // 100 and 250 give starts of 0 and 100, lasting 100 and 150. A frame with no length of its
        // own is given 1 ms, but the timeline does not advance for it.
        out.timeMs = std::max(previousEndMs, 0.0);
        out.durationMs = std::max(double(endMs) - previousEndMs, 1.0);
        previousEndMs = std::max(previousEndMs, double(endMs));
        return true;
    }

    static bool claims(const MovingSource& source) {
        if (source.movingData)
            return isAnimatedWebp(source.movingData->data(), source.movingData->size());
        std::vector<uint8_t> head;
        // A file that cannot be read is not claimed; it goes to the FFmpeg decoder, whose failure
        // to open it is logged.
        return readFileHead(source.movingFile, head, 21) && isAnimatedWebp(head.data(), head.size());
    }

private:
    std::shared_ptr<const std::vector<uint8_t>> bytes; // outlives the decoder, which reads them in place
    WebPAnimDecoder* decoder = nullptr;
    WebPAnimInfo info{};
    double previousEndMs = 0;
};

AnimationDecoder::AnimationDecoder(const MovingSource& source, const std::atomic<bool>* stop) {
    if (Webp::claims(source))
        webp = std::make_unique<Webp>(source);
    else
        ffmpeg = std::make_unique<Ffmpeg>(source, stop);
}

// Defaulted here and not in the header, because the unique pointers can only destroy `Ffmpeg` and
// `Webp` where both are complete types.
AnimationDecoder::~AnimationDecoder() = default;

// Exactly one of the two pointers is set by the constructor, so a null `webp` means `ffmpeg` is
// there.
bool AnimationDecoder::opened() const {
    return webp ? webp->opened : ffmpeg->opened;
}

const std::string& AnimationDecoder::refusal() const {
    return webp ? webp->refusal : ffmpeg->refusal;
}

bool AnimationDecoder::next(DecodedPicture& out) {
    return webp ? webp->next(out) : ffmpeg->next(out);
}

} // namespace vdt
