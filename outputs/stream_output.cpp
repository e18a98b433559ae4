// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/stream_output.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "frame/log.h"

namespace vdt {

namespace {

// Sends an encoded H.264 stream through FFmpeg to an SRT address or an RTSP server, on a thread of
// its own. The thread calls connect again and again; each round waits for video, opens the target,
// sends pictures until something ends it, and closes. The text handed back tells the outcome: an
// empty one means a stop or an immediate new round, any other is shown as the status before a
// pause of one second. Blocking FFmpeg calls are bounded by the shared `deadline`, which
// interrupted compares with the clock, so it has to be renewed before each of them.
constexpr double never = 1e18;

std::string withLatency(const std::string& address, int latencyMs) {
    // A latency already in the address wins over the setting.
    if (address.find("latency=") != std::string::npos)
        return address;
    // FFmpeg's SRT option counts microseconds, so 120 ms becomes 120000. The wider type keeps the
    // product from overflowing an int.
    return address + (address.find('?') == std::string::npos ? "?" : "&") +
           "latency=" + std::to_string(int64_t(latencyMs) * 1000);
}

// FFmpeg reads a query value with '+' standing for a space and nothing else decoded.
std::string queryValue(std::string text) {
    std::replace(text.begin(), text.end(), '+', ' ');
    return text;
}

} // namespace

// Takes the passphrase out of the query so that open can pass it as an option and the address used
// for opening and logging is without it. "?mode=caller&passphrase=a+b&latency=5" leaves
// "?mode=caller&latency=5" and the passphrase "a b".
SrtAddress splitPassphrase(const std::string& url) {
    size_t query = url.find('?');
    if (query == std::string::npos)
        return {url, ""};
    SrtAddress address{url.substr(0, query), ""};
    std::string kept;
    size_t at = query + 1;
    // The end position itself is allowed, so a query ending in '?' or '&' yields one empty pair,
    // which is dropped. Each turn moves past the separator, so the loop ends.
    while (at <= url.size()) {
        size_t end = url.find('&', at);
        if (end == std::string::npos)
            end = url.size();
        std::string pair = url.substr(at, end - at);
        if (pair.rfind("passphrase=", 0) == 0)
            address.passphrase = queryValue(pair.substr(11));
        else if (!pair.empty())
            kept += (kept.empty() ? "" : "&") + pair;
        at = end + 1;
    }
    // The question mark returns only with something behind it.
    if (!kept.empty())
        address.url += "?" + kept;
    return address;
}

// The mode=listener in this text is what the constructor looks for to set isListener.
std::string srtListenerUrl(int port, int latencyMs) {
    return "srt://0.0.0.0:" + std::to_string(port) +
           "?mode=listener&latency=" + std::to_string(int64_t(latencyMs) * 1000);
}

std::string srtCallerUrl(const std::string& address, int latencyMs) {
    return withLatency(address, latencyMs);
}

// What one connection owns. It has no destructor for the FFmpeg objects, so connect must pass it
// to close on every way out.
struct StreamOutput::Connection {
    AVFormatContext* format = nullptr;
    AVDictionary* muxerOptions = nullptr;
    AVPacket* packet = nullptr;
    std::shared_ptr<StreamSubscription> subscription;
    std::shared_ptr<const StreamFormat> streamFormat; // of the header written
    // The trailer may only be written after a header that succeeded; close relies on this.
    bool headerWritten = false;
    int64_t firstPts = -1; // each connection's timestamps start at 0
};

// Makes a stream of its own. The other constructor takes one that may be shared with other
// outputs.
StreamOutput::StreamOutput(const std::string& url, int bitrate, double rate)
    : StreamOutput(url, std::make_shared<EncodedStream>(EncoderSettings{bitrate, rate})) {}

// The parameter `stream` is read for the base, bitrate and rate and then moved from. Members are
// initialised in the order of their declaration, so `stream` must stay declared after those two.
StreamOutput::StreamOutput(const std::string& url, std::shared_ptr<EncodedStream> stream)
    : Output(stream->slot), url(url), bitrate(stream->settings.bitrateMbps), rate(stream->settings.rate),
      isSrt(url.rfind("srt://", 0) == 0), isListener(url.find("mode=listener") != std::string::npos),
      stream(std::move(stream)) {
    setStatus("Starting");
    // Started last, since run uses the other members at once.
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

// Joins here, before any member is destroyed, because the thread uses them until it returns.
StreamOutput::~StreamOutput() {
    thread.request_stop();
    thread.join();
}

// FFmpeg calls this while it blocks, and a result other than zero makes the call fail. It is
// static because FFmpeg takes a plain function; open passes the object as `self`.
int StreamOutput::interrupted(void* self) {
    auto* output = static_cast<StreamOutput*>(self);
    return output->stopping() || nowMs() > output->deadline.load() ? 1 : 0;
}

void StreamOutput::run(std::stop_token stop) {
    nameThisThread(isSrt ? "vdt-srt" : "vdt-rtsp-push");
    stopToken = stop;
    avformat_network_init();
    std::mutex pauseLock;
    std::condition_variable_any pause;
    while (!stopping()) {
        std::string text = connect();
        sending = false;
        if (stopping())
            break;
        // Nothing went wrong, for example after a change of picture size, so the next round starts
        // without a message or a pause.
        if (text.empty())
            continue;
        setStatus(text + " Trying again.");
        std::unique_lock held(pauseLock);
        // The condition is always false and nobody notifies, so the wait lasts the full second
        // unless a stop ends it.
        pause.wait_for(held, stop, std::chrono::seconds(1), [] { return false; });
    }
    avformat_network_deinit();
}

std::string StreamOutput::connect() {
    for (;;) {
        if (stopping())
            return "";
        // Shown only until video has come once; a later round keeps the status it had.
        if (!hadVideo)
            setStatus("Waiting for video");
        // Waits in steps of 100 ms so that a stop is noticed soon. A width above 0 means the
        // picture format is known, before any connection is tried.
        if (stream->waitForVideo(nowMs() + 100, stopToken).width > 0)
            break;
    }
    hadVideo = true;

    Connection connection;
    std::string text;
    std::string address = isSrt ? splitPassphrase(url).url : url;
    int result =
        avformat_alloc_output_context2(&connection.format, nullptr, isSrt ? "mpegts" : "rtsp", address.c_str());
    if (result < 0 || !connection.format) {
        logLine("output", "No " + std::string(isSrt ? "MPEG-TS" : "RTSP") + " muxer for " + withoutSecrets(address) +
                              ": " + ffmpegError(result));
        text = "This address cannot be used.";
    } else {
        text = open(connection);
        // An empty text from open can also mean that it was stopped, hence the second test.
        if (text.empty() && !stopping())
            text = send(connection);
    }
    // Must come before the return, as close may clear the text.
    close(connection, text);
    return text;
}

// Connects (SRT) or prepares the muxer (push); the pictures are not asked for yet.
std::string StreamOutput::open(Connection& connection) {
    AVFormatContext* format = connection.format;
    format->interrupt_callback = {&StreamOutput::interrupted, this};
    // Together with the zero delay below, this sends each packet on at once and does not collect
    // them in buffers.
    format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    format->max_delay = 0;
    if (!isSrt) {
        setStatus("Connecting");
        deadline = nowMs() + 8000;
        // FFmpeg's RTSP muxer connects while it writes the header, so here the option is only
        // stored for send.
        av_dict_set(&connection.muxerOptions, "rtsp_transport", "tcp", 0);
        return "";
    }
    setStatus(isListener ? "Waiting for a receiver to connect" : "Connecting");
    // A listener may wait for its receiver without limit, as the clock never gets to this value;
    // only a stop ends that wait. A caller gives up after 6 seconds.
    deadline = isListener ? never : nowMs() + 6000;
    AVDictionary* protocolOptions = nullptr;
    av_dict_set(&protocolOptions, "transtype", "live", 0);
    // Seven MPEG-TS packets of 188 bytes make 1316, so each SRT message holds whole packets.
    av_dict_set(&protocolOptions, "pkt_size", "1316", 0);
    SrtAddress address = splitPassphrase(url);
    if (!address.passphrase.empty())
        av_dict_set(&protocolOptions, "passphrase", address.passphrase.c_str(), 0);
    int result =
        avio_open2(&format->pb, address.url.c_str(), AVIO_FLAG_WRITE, &format->interrupt_callback, &protocolOptions);
    // avio_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&protocolOptions);
    if (result < 0) {
        if (stopping())
            return "";
        logLine("output", "SRT " + withoutSecrets(address.url) + " did not open: " + ffmpegError(result));
        return isListener ? "The port could not be opened. Another program may be using it."
                          : "No answer from this address (" + ffmpegError(result) + ").";
    }
    // Repeats the stream's tables every 0.2 s, so a receiver can start decoding soon after it
    // begins to read.
    av_dict_set(&connection.muxerOptions, "pat_period", "0.2", 0);
    av_dict_set(&connection.muxerOptions, "mpegts_flags", "+resend_headers", 0);
    return "";
}

namespace {

// Writes both sets in Annex B form, each behind a four-byte start code: an SPS of 23 bytes and a
// PPS of 4 make 35 bytes.
void setExtradata(AVCodecParameters* parameters, const StreamFormat& format) {
    static const uint8_t startCode[] = {0, 0, 0, 1};
    std::vector<uint8_t> bytes(startCode, startCode + 4);
    bytes.insert(bytes.end(), format.sps.begin(), format.sps.end());
    bytes.insert(bytes.end(), startCode, startCode + 4);
    bytes.insert(bytes.end(), format.pps.begin(), format.pps.end());
    // FFmpeg may read a little past the end, so zeroed padding is allocated but not counted in
    // extradata_size. The memory belongs to the parameters and is freed with the format context.
    parameters->extradata = static_cast<uint8_t*>(av_mallocz(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata)
        return;
    std::memcpy(parameters->extradata, bytes.data(), bytes.size());
    parameters->extradata_size = int(bytes.size());
}

// The stream's parameters as the encoder's context would give them. The
// parameter sets go into the header only for the RTSP muxer, which describes
// them in its SDP; MPEG-TS carries them in the stream.
void describeStream(AVStream* stream, const StreamFormat& format, bool withParameterSets) {
    AVCodecParameters* parameters = stream->codecpar;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = AV_CODEC_ID_H264;
    parameters->width = format.width;
    parameters->height = format.height;
    parameters->bit_rate = int64_t(format.bitrateMbps) * 1000000;
    parameters->color_range = AVCOL_RANGE_MPEG;
    parameters->color_primaries = format.bt709 ? AVCOL_PRI_BT709 : AVCOL_PRI_SMPTE170M;
    parameters->color_trc = format.bt709 ? AVCOL_TRC_BT709 : AVCOL_TRC_SMPTE170M;
    parameters->color_space = format.bt709 ? AVCOL_SPC_BT709 : AVCOL_SPC_SMPTE170M;
    parameters->field_order = format.fields == FieldOrder::TopFirst      ? AV_FIELD_TT
                              : format.fields == FieldOrder::BottomFirst ? AV_FIELD_BB
                                                                         : AV_FIELD_PROGRESSIVE;
    if (format.hasParameterSets()) {
        // Byte 0 of the SPS is the NAL unit header; profile_idc is byte 1 and level_idc byte 3.
        parameters->profile = format.sps[1];
        parameters->level = format.sps[3];
        if (withParameterSets)
            setExtradata(parameters, format);
    }
    stream->time_base = AVRational{1, 90000};
    stream->avg_frame_rate = AVRational{format.rate.num, format.rate.den};
}

} // namespace

std::string StreamOutput::send(Connection& connection) {
    // From here on the stream encodes for this connection, from an IDR picture.
    connection.subscription = stream->subscribe();
    connection.packet = av_packet_alloc();
    PicturePtr first;
    while (!first && !stopping()) {
        // Short waits again, so that a stop or a missing encoder is noticed while no picture
        // comes.
        first = connection.subscription->next(nowMs() + 100, stopToken);
        if (!first && connection.subscription->noEncoder())
            return "No working video encoder was found on this computer.";
    }
    if (!first || !connection.packet)
        return "";
    // The connection holds the format for as long as the reference below is used, even after the
    // encoder has moved on to another.
    connection.streamFormat = first->format;
    const StreamFormat& streamFormat = *first->format;

    AVFormatContext* format = connection.format;
    AVStream* avStream = avformat_new_stream(format, nullptr);
    if (!avStream) {
        logLine("output", "The muxer for " + withoutSecrets(splitPassphrase(url).url) + " took no video stream.");
        return "This address cannot be used.";
    }
    describeStream(avStream, streamFormat, !isSrt);
    // Renewed because waiting for the first picture took time. For a listener this also ends the
    // unlimited wait.
    deadline = nowMs() + 8000;
    int result = avformat_write_header(format, &connection.muxerOptions);
    if (result < 0) {
        if (stopping())
            return "";
        logLine("output", "The header for " + withoutSecrets(splitPassphrase(url).url) +
                              " could not be written: " + ffmpegError(result));
        return "The receiver refused the stream (" + ffmpegError(result) + ").";
    }
    connection.headerWritten = true;
    sending = true;
    setStatus("Sending, " + streamFormat.label);

    // Read after the header, because the muxer may replace the time base asked for in
    // describeStream.
    AVRational streamBase = avStream->time_base;
    InputState shown = InputState::Live;
    // next returns nothing after 100 ms without a picture, and the loop goes round all the same,
    // so the input's state is still watched.
    for (PicturePtr picture = first; !stopping(); picture = connection.subscription->next(nowMs() + 100, stopToken)) {
        if (InputState input = stream->inputState(); input != shown) {
            shown = input;
            setStatus(input == InputState::Live ? "Sending, " + streamFormat.label : std::string(noInputText(input)));
        }
        if (!picture) {
            if (connection.subscription->noEncoder())
                return "No working video encoder was found on this computer.";
            continue;
        }
        // A new encoder: a new picture size or field order reconnects at once,
        // a failed frame is a lost connection.
        if (picture->format->generation != streamFormat.generation) {
            bool sameShape = picture->format->width == streamFormat.width &&
                             picture->format->height == streamFormat.height &&
                             picture->format->fields == streamFormat.fields;
            return sameShape ? "The connection was lost." : "";
        }
        // Every picture gets 3 seconds of its own, so a receiver that stops reading is given up.
        deadline = nowMs() + 3000;
        AVPacket* packet = connection.packet;
        // Takes a new reference to the encoded data, so the timestamps set below do not touch the
        // picture's own packet.
        if (int copied = av_packet_ref(packet, picture->packet); copied < 0) {
            logLine("output", "A picture could not be handed to the muxer: " + ffmpegError(copied));
            return "The connection was lost.";
        }
        if (connection.firstPts < 0)
            connection.firstPts = picture->pts;
        // With a first pts of 450000, a picture at 453600 is sent as 3600, which is 40 ms at 90
        // kHz. Using one value for both stamps requires pictures without reordering.
        packet->pts = packet->dts = picture->pts - connection.firstPts;
        packet->stream_index = 0;
        av_packet_rescale_ts(packet, AVRational{1, 90000}, streamBase);
        result = av_write_frame(format, packet);
        // av_write_frame leaves the reference with the caller; it must be dropped before the
        // packet is used again.
        av_packet_unref(packet);
        if (result < 0) {
            if (stopping())
                return "";
            logLine("output",
                    "Writing to " + withoutSecrets(splitPassphrase(url).url) + " failed: " + ffmpegError(result));
            return "The connection was lost.";
        }
        // A repeat is counted apart and without a time, since it is no new input frame.
        if (picture->repeated)
            recordRepeated();
        else
            recordSent(picture->time);
    }
    return "";
}

void StreamOutput::close(Connection& connection, std::string& text) {
    sending = false;
    // Released before the slow steps, so that the stream no longer serves this connection while it
    // closes.
    connection.subscription.reset();
    // The old deadline may have passed already, which would abort the trailer at once.
    deadline = nowMs() + 1000;
    if (connection.format) {
        // FFmpeg's RTSP muxer closes its connection only in the trailer, so a
        // push writes it on every way out; MPEG-TS only on a clean end.
        if (connection.headerWritten && (text.empty() || !isSrt))
            av_write_trailer(connection.format);
        // open made the SRT connection itself, so it is closed here; the RTSP muxer manages its
        // own.
        if (isSrt)
            avio_closep(&connection.format->pb);
        avformat_free_context(connection.format);
        connection.format = nullptr;
    }
    av_dict_free(&connection.muxerOptions);
    av_packet_free(&connection.packet);
    // For a listener a lost connection just means that the receiver left, so run opens the port
    // again at once. The comparison needs exactly the wording that send returns.
    if (isListener && text == "The connection was lost.")
        text.clear();
}

} // namespace vdt
