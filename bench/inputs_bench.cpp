// Decoding speed of a 1080p30 H.264 file, and what MediaSource adds on top.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "inputs/media_source.h"

namespace {

// Ten seconds of a moving test picture, made once per run with the ffmpeg command.
const std::string& clip() {
    static const std::string path = [] {
        std::string made = "/tmp/vdt-bench-1080p30.mp4";
        std::string command = "ffmpeg -hide_banner -loglevel error -nostdin -y -f lavfi -i "
                              "testsrc2=size=1920x1080:rate=30 -t 10 -c:v libx264 -preset veryfast "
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

// MediaSource playing the clip in real time: how long a frame waits in the
// slot before its taker has it, and how evenly frames arrive (30 fps).
void MediaSourcePlays1080p30(benchmark::State& state) {
    vdt::FrameSlot slot;
    vdt::MediaSource source(clip(), &slot);
    double handOver = 0, lastTime = 0, longestGap = 0;
    int64_t frames = 0;
    for (auto _ : state) {
        vdt::FramePtr frame = slot.take(vdt::nowMs() + 5000);
        double taken = vdt::nowMs();
        if (!frame) {
            state.SkipWithError(source.statusText().c_str());
            return;
        }
        handOver += taken - frame->time;
        if (lastTime > 0 && frame->time - lastTime > longestGap)
            longestGap = frame->time - lastTime;
        lastTime = frame->time;
        frames++;
    }
    state.counters["handOverMs"] = handOver / double(std::max<int64_t>(frames, 1));
    state.counters["longestGapMs"] = longestGap;
    state.SetItemsProcessed(frames);
}
BENCHMARK(MediaSourcePlays1080p30)->Iterations(150)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
