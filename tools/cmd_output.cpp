// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool output: the network outputs fed with an input's frames,
// converted to NV12 on the CPU the way the engine hands them on.
#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <thread>

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include "inputs/demo.h"
#include "outputs/encoded_stream.h"
#include "outputs/output_panel.h"
#include "outputs/rtsp_server.h"
#include "outputs/stream_output.h"
#include "tools/options.h"
#include "tools/output_report.h"

namespace vdt::tool {

namespace {

// Formats without a case of their own are read as BGRA.
AVPixelFormat avFormatOf(PixelFormat format) {
    switch (format) {
    case PixelFormat::NV12:
        return AV_PIX_FMT_NV12;
    case PixelFormat::I420:
        return AV_PIX_FMT_YUV420P;
    case PixelFormat::YUY2:
        return AV_PIX_FMT_YUYV422;
    case PixelFormat::UYVY:
        return AV_PIX_FMT_UYVY422;
    default:
        return AV_PIX_FMT_BGRA;
    }
}

// Input frames of any format to the outputs' NV12, keeping time and number.
class ToNv12 {
public:
    // The context is kept from frame to frame and freed here; sws_freeContext accepts null, so a
    // converter that was never used is fine.
    ~ToNv12() { sws_freeContext(context); }

    FramePtr convert(const VideoFrame& in) {
        // The cached context is reused while size and format stay the same and replaced when they
        // change, so an input may switch format during the run. NV12 has one colour sample for two
        // by two pixels, so odd sizes lose their last column or row: 1281 x 721 becomes 1280 x
        // 720.
        context = sws_getCachedContext(context, in.width, in.height, avFormatOf(in.format), in.width & ~1,
                                       in.height & ~1, AV_PIX_FMT_NV12, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!context)
            throw std::runtime_error("The input's frames cannot be converted for the outputs.");
        uint8_t* pixels = nullptr;
        auto out = makeOutputFrame(in.width, in.height, &pixels);
        // The same matrix is given for both sides, so only the range can change: BGRA and
        // full-range input is squeezed into the limited range of the output. 1 << 16 is 1.0 in
        // fixed point, which leaves contrast and saturation as they are. It is set for every frame
        // because the call above may have returned a new context.
        const int* coefficients = sws_getCoefficients(out->bt709 ? SWS_CS_ITU709 : SWS_CS_ITU601);
        sws_setColorspaceDetails(context, coefficients, in.fullRange || in.format == PixelFormat::BGRA, coefficients, 0,
                                 0, 1 << 16, 1 << 16);
        // The interleaved colour plane follows directly after the brightness plane, at 1280 x 720
        // after 921600 bytes.
        uint8_t* planes[2] = {pixels, pixels + size_t(out->width) * out->height};
        int strides[2] = {out->strides[0], out->strides[1]};
        sws_scale(context, in.planes, in.strides, 0, in.height, planes, strides);
        out->time = in.time;
        out->number = in.number;
        return out;
    }

private:
    SwsContext* context = nullptr;
};

} // namespace

// Frames go from the source into the input slot, through the converter and on to the slots of the
// outputs. This one thread converts, hands on and samples the reports, so a slow step delays the
// others.
int runOutput(const Options& options) {
    // The encoders' own statistics would bury the report.
    av_log_set_level(AV_LOG_ERROR);
    double seconds = options.seconds(5);
    int width = 1280, height = 720;
    if (options.has("size"))
        parseSize(options.text("size", ""), &width, &height);
    int bitrate = int(options.number("bitrate", 12));
    double rate = outputFrameRate(options.number("rate", 25));

    // As from the Output panel: outputs of the same settings share one encoder.
    EncodedStreams streams;
    auto stream = [&] { return streams.streamFor({bitrate, rate}); };
    std::vector<std::pair<std::string, std::unique_ptr<Output>>> outputs;
    // The latency option is used for this listener only; the other outputs take no notice of it.
    if (options.has("srt-listen"))
        outputs.push_back({"srt", std::make_unique<StreamOutput>(srtListenerUrl(int(options.number("srt-listen", 9000)),
                                                                                int(options.number("latency", 120))),
                                                                 stream())});
    if (options.has("srt"))
        outputs.push_back({"srt", std::make_unique<StreamOutput>(options.text("srt", ""), stream())});
    if (options.has("rtsp-server"))
        outputs.push_back({"rtsp", std::make_unique<RtspServer>(int(options.number("rtsp-server", 8554)), stream(),
                                                                receiverPassword())});
    if (options.has("rtsp-push"))
        outputs.push_back({"rtsp", std::make_unique<StreamOutput>(options.text("rtsp-push", ""), stream())});
    if (outputs.empty())
        throw std::runtime_error("Name at least one output: --srt-listen PORT, --srt URL, --rtsp-server PORT or "
                                 "--rtsp-push URL.");

    InputChoice choice = parseInput(options.text("input", "demo"));
    // The source keeps a pointer to this slot, so the slot is declared first and outlives it.
    FrameSlot input;
    std::unique_ptr<Source> source;
    // The demo is made here directly because it takes the chosen size; the other inputs are not
    // given one.
    if (choice.kind == InputKind::Demo)
        source = std::make_unique<DemoSource>(&input, width, height);
    else
        source = makeSource(choice, &input);
    if (!source)
        throw std::runtime_error(std::string("There is no input of the kind \"") + inputKindName(choice.kind) +
                                 "\" in this build.");

    std::vector<OutputReport> reports;
    std::vector<Output*> running;
    // Reports and the running list hold plain pointers to the outputs, which stay owned by the
    // list above and must outlive both.
    for (auto& [name, output] : outputs) {
        reports.emplace_back(name, output.get());
        running.push_back(output.get());
    }
    std::vector<std::shared_ptr<FrameSlot>> slots = outputSlots(running);

    ToNv12 converter;
    // Zero means that no frame has come yet; the first one sets the start.
    double start = 0;
    double giveUp = nowMs() + 30000;
    double nextSample = 0;
    uint64_t frames = 0;
    std::string error;
    for (;;) {
        // The wait is limited to 50 ms so that the time checks and the sampling below still run
        // when the input is silent.
        FramePtr frame = input.take(nowMs() + 50);
        double now = nowMs();
        if (frame) {
            FramePtr out = converter.convert(*frame);
            // The frame is converted once and shared by all slots, so it must not be changed after
            // this.
            for (auto& slot : slots)
                slot->put(out);
            ++frames;
            // The run is timed from the first frame, so a slow input does not shorten it: if video
            // comes after 2 seconds, a 5 second run ends at 7.
            if (start == 0)
                start = now;
        }
        // This limit holds only until the first frame. An input that stops later does not end the
        // run early or set an error.
        if (start == 0 && now > giveUp) {
            error = "No video came from the input in 30 seconds. " + source->statusText();
            break;
        }
        if (start != 0 && now >= start + seconds * 1000)
            break;
        // Samples are at least 20 ms apart, and further when the wait above takes longer. The next
        // one is counted from now, so missed samples are not made up in a burst.
        if (now >= nextSample) {
            nextSample = now + 20;
            for (auto& report : reports)
                report.sample();
        }
    }

    // The status has to be read before the source is destroyed just below.
    if (std::string text = source->statusText(); !text.empty())
        std::fprintf(stderr, "input status: %s\n", text.c_str());
    // The input is stopped before the reports are written, while the outputs still exist for them
    // to read.
    source.reset();
    JsonLine line;
    line.add("framesIn", double(frames)).add("width", width & ~1).add("height", height & ~1);
    line.add("cores", double(std::thread::hardware_concurrency()));
    for (auto& report : reports)
        report.addTo(line);
    line.add("error", error);
    std::printf("%s\n", line.str().c_str());
    return error.empty() ? 0 : 1;
}

// The options output takes: "name=" with a value, "name?" with or without one.
const char* const outputOptions[] = {
    // clang-format off
    "input=",
    "size=",
    "seconds=",
    "bitrate=",
    "rate=",
    "latency=",
    "srt-listen=",
    "srt=",
    "rtsp-server=",
    "rtsp-push=",
    // clang-format on
};

extern const Subcommand outputCommand = {
    "output", runOutput, outputOptions,
    "output [--input demo] [--size WxH] [--seconds S] [--bitrate MBPS] [--rate FPS] [--latency MS]\n"
    "       [--srt-listen PORT] [--srt URL] [--rtsp-server PORT] [--rtsp-push URL]\n"
    "    feeds the network outputs with the input's frames and reports what they sent and their delays;\n"
    "    the RTSP server's receivers log in as verdanta with the password in VDT_RTSP_PASSWORD"};

} // namespace vdt::tool
