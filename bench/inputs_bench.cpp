// Decoding speed of a 1080p30 H.264 file, and what MediaSource adds on top.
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
}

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

} // namespace
