// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Decoding speed of a 1080p30 H.264 file, what MediaSource adds on top, and
// the cost of converting a 1080 picture the engine does not take.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <dlfcn.h>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

#include "inputs/media_convert.h"
#include "inputs/media_source.h"
#include "tests/inputs/peer.h"

namespace {

// When the decoder handed out each picture, keyed by the AVFrame it filled.
std::mutex outputsMutex;
std::map<const AVFrame*, double> decoderOutputs;

} // namespace

// Stands in front of FFmpeg's own, so that the time a picture leaves the
// decoder can be compared with the time MediaSource stamps on its frame.
extern "C" int avcodec_receive_frame(AVCodecContext* context, AVFrame* frame) {
    using Receive = int (*)(AVCodecContext*, AVFrame*);
    static auto real = reinterpret_cast<Receive>(dlsym(RTLD_NEXT, "avcodec_receive_frame"));
    int result = real(context, frame);
    if (result == 0) {
        std::lock_guard lock(outputsMutex);
        decoderOutputs[frame] = vdt::nowMs();
    }
    return result;
}

namespace {

// Ten seconds of a moving test picture with a key frame every second, made
// once per run with the ffmpeg command.
const std::string& clip() {
    static const std::string path = [] {
        std::string made = "/tmp/vdt-bench-1080p30-g30.mp4";
        std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                              "testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 -preset veryfast -g 30 "
                              "-pix_fmt yuv420p " +
                              made;
        if (std::system(command.c_str()) != 0)
            std::fprintf(stderr, "Could not make %s with ffmpeg.\n", made.c_str());
        return made;
    }();
    return path;
}

// The whole file decoded as fast as it goes. Range 0: the decoder as files
// get it (automatic threads); 1: as streams get it (slice threads, low delay).
void DecodeFile1080p(benchmark::State& state) {
    bool streamSetup = state.range(0) == 1;
    int64_t frames = 0;
    for (auto _ : state) {
        AVFormatContext* format = nullptr;
        if (avformat_open_input(&format, clip().c_str(), nullptr, nullptr) < 0) {
            state.SkipWithError("Could not open the clip.");
            return;
        }
        avformat_find_stream_info(format, nullptr);
        const AVCodec* codec = nullptr;
        int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar);
        if (streamSetup) {
            decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
            decoder->thread_type = FF_THREAD_SLICE;
        }
        decoder->thread_count = 0;
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool ended = false;
        while (!ended) {
            ended = av_read_frame(format, packet) < 0;
            if (ended || packet->stream_index == stream)
                avcodec_send_packet(decoder, ended ? nullptr : packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(decoder, frame) == 0) {
                frames++;
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
    state.SetItemsProcessed(frames);
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    state.counters["perFrame"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(DecodeFile1080p)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// MediaSource delivering the clip: from the decoder's output to the frame's
// arrival `time`, and from that time to the taker. Range 0: the file itself,
// played in real time; 1: the same clip as an SRT stream from the ffmpeg
// command on loopback, which is not paced.
void MediaSourceDelivers1080p30(benchmark::State& state) {
    bool stream = state.range(0) == 1;
    std::unique_ptr<vdt::test::Peer> server;
    std::string address = clip();
    if (stream) {
        int port = vdt::test::freePort(SOCK_DGRAM);
        address = "srt://127.0.0.1:" + std::to_string(port);
        server = std::make_unique<vdt::test::Peer>(std::vector<std::string>{"ffmpeg", "-nostdin", "-re", "-stream_loop",
                                                                            "-1", "-i", clip(), "-c", "copy", "-f",
                                                                            "mpegts", address + "?mode=listener"});
    }
    vdt::FrameSlot slot;
    vdt::MediaSource source(address, &slot);
    double decodeToSlot = 0, longestDecodeToSlot = 0, handOver = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        vdt::FramePtr frame = slot.take(vdt::nowMs() + 15000);
        double taken = vdt::nowMs();
        if (!frame) {
            state.SkipWithError(source.statusText().c_str());
            return;
        }
        double output;
        {
            std::lock_guard lock(outputsMutex);
            auto found = decoderOutputs.find(static_cast<const AVFrame*>(frame->owner.get()));
            output = found == decoderOutputs.end() ? frame->time : found->second;
            if (found != decoderOutputs.end())
                decoderOutputs.erase(found);
        }
        decodeToSlot += frame->time - output;
        longestDecodeToSlot = std::max(longestDecodeToSlot, frame->time - output);
        handOver += taken - frame->time;
        frames++;
    }
    double count = double(std::max<int64_t>(frames, 1));
    state.counters["decodeToSlotMs"] = decodeToSlot / count;
    state.counters["longestDecodeToSlotMs"] = longestDecodeToSlot;
    state.counters["handOverMs"] = handOver / count;
    state.SetItemsProcessed(frames);
}
BENCHMARK(MediaSourceDelivers1080p30)->Arg(0)->Arg(1)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

// A 1920 x 1080 picture in `format` with a ramp in every plane, so that no
// plane is uniform.
AVFrame* picture1080(AVPixelFormat format) {
    AVFrame* frame = av_frame_alloc();
    frame->format = format;
    frame->width = 1920;
    frame->height = 1080;
    av_frame_get_buffer(frame, 0);
    const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
    bool deep = layout->comp[0].depth > 8;
    for (int plane = 0; plane < 3 && frame->data[plane]; plane++) {
        int rows = plane == 0 ? 1080 : AV_CEIL_RSHIFT(1080, layout->log2_chroma_h);
        int samples = plane == 0 ? 1920 : AV_CEIL_RSHIFT(1920, layout->log2_chroma_w);
        for (int y = 0; y < rows; y++)
            for (int x = 0; x < samples; x++) {
                int value = 64 + (x + y) % 800;
                if (deep)
                    reinterpret_cast<uint16_t*>(frame->data[plane] + y * frame->linesize[plane])[x] = uint16_t(value);
                else
                    frame->data[plane][y * frame->linesize[plane] + x] = uint8_t(value / 4);
            }
    }
    frame->color_range = AVCOL_RANGE_MPEG;
    frame->colorspace = AVCOL_SPC_BT709;
    return frame;
}

// One 1080 picture converted to the engine's YUY2, as MediaSource does on
// the input's thread. Range 0: the decoder's planar 10-bit 4:2:2 (ProRes
// 422, H.264 High 4:2:2); 1: v210, as capture cards
// and uncompressed files carry it, decoded and converted; 2: planar 8-bit
// 4:2:2 (XDCAM HD422, DNxHR HQ). Second argument: swscale's threads, 0 for
// one a core.
void Convert1080Picture(benchmark::State& state) {
    int kind = int(state.range(0));
    vdt::PictureConverter converter(int(state.range(1)));
    AVFrame* source = picture1080(kind == 2 ? AV_PIX_FMT_YUV422P : AV_PIX_FMT_YUV422P10LE);
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* decoded = av_frame_alloc();
    if (kind == 1) {
        const AVCodec* v210 = avcodec_find_encoder(AV_CODEC_ID_V210);
        AVCodecContext* encoder = avcodec_alloc_context3(v210);
        encoder->width = 1920;
        encoder->height = 1080;
        encoder->pix_fmt = AV_PIX_FMT_YUV422P10LE;
        encoder->time_base = {1, 25};
        if (avcodec_open2(encoder, v210, nullptr) < 0 || avcodec_send_frame(encoder, source) < 0 ||
            avcodec_receive_packet(encoder, packet) < 0) {
            state.SkipWithError("Could not make a v210 picture.");
            return;
        }
        avcodec_free_context(&encoder);
        const AVCodec* reader = avcodec_find_decoder(AV_CODEC_ID_V210);
        decoder = avcodec_alloc_context3(reader);
        decoder->width = 1920;
        decoder->height = 1080;
        decoder->thread_count = 0;
        decoder->thread_type = FF_THREAD_SLICE; // one picture in, the same picture out
        avcodec_open2(decoder, reader, nullptr);
    }
    for (auto _ : state) {
        const AVFrame* input = source;
        if (decoder) {
            avcodec_send_packet(decoder, packet);
            if (avcodec_receive_frame(decoder, decoded) < 0) {
                state.SkipWithError("The v210 picture did not decode.");
                break;
            }
            input = decoded;
        }
        auto frame = converter.convert(*input, true, false);
        if (!frame) {
            state.SkipWithError("The conversion failed.");
            break;
        }
        benchmark::DoNotOptimize(frame->planes[0]);
        if (decoder)
            av_frame_unref(decoded);
    }
    state.counters["cores"] = double(std::thread::hardware_concurrency());
    av_frame_free(&decoded);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    av_frame_free(&source);
}
BENCHMARK(Convert1080Picture)
    ->ArgNames({"format", "threads"})
    ->ArgsProduct({{0, 1, 2}, {1, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
