#include "outputs/stream_output.h"

#include <algorithm>
#include <chrono>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace vdt {

namespace {

constexpr double never = 1e18;

void sleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string withLatency(const std::string& address, int latencyMs) {
    if (address.find("latency=") != std::string::npos)
        return address;
    return address + (address.find('?') == std::string::npos ? "?" : "&") +
           "latency=" + std::to_string(int64_t(latencyMs) * 1000);
}

// FFmpeg reads a query value with '+' standing for a space and nothing else decoded.
std::string queryValue(std::string text) {
    std::replace(text.begin(), text.end(), '+', ' ');
    return text;
}

} // namespace

SrtAddress splitPassphrase(const std::string& url) {
    size_t query = url.find('?');
    if (query == std::string::npos)
        return {url, ""};
    SrtAddress address{url.substr(0, query), ""};
    std::string kept;
    size_t at = query + 1;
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
    if (!kept.empty())
        address.url += "?" + kept;
    return address;
}

std::string srtListenerUrl(int port, int latencyMs) {
    return "srt://0.0.0.0:" + std::to_string(port) +
           "?mode=listener&latency=" + std::to_string(int64_t(latencyMs) * 1000);
}

std::string srtCallerUrl(const std::string& address, int latencyMs) {
    return withLatency(address, latencyMs);
}

struct StreamOutput::Connection {
    AVFormatContext* format = nullptr;
    AVDictionary* muxerOptions = nullptr;
    Encoder encoder;
    bool headerWritten = false;
    int width = 0;
    int height = 0;
    bool bt709 = true;
};

StreamOutput::StreamOutput(const std::string& url, int bitrate, double rate)
    : url(url), bitrate(bitrate), rate(rate), isSrt(url.rfind("srt://", 0) == 0),
      isListener(url.find("mode=listener") != std::string::npos) {
    setStatus("Starting");
    thread = std::thread([this] { run(); });
}

StreamOutput::~StreamOutput() {
    stop = true;
    thread.join();
}

int StreamOutput::interrupted(void* self) {
    auto* output = static_cast<StreamOutput*>(self);
    return output->stop.load() || nowMs() > output->deadline.load() ? 1 : 0;
}

void StreamOutput::run() {
    avformat_network_init();
    while (!stop) {
        std::string text = connect();
        sending = false;
        if (stop)
            break;
        if (text.empty())
            continue;
        setStatus(text + " Trying again.");
        for (int i = 0; i < 10 && !stop; ++i)
            sleepMs(100);
    }
    avformat_network_deinit();
}

std::string StreamOutput::connect() {
    Connection connection;
    for (;;) {
        if (stop)
            return "";
        if (!hadVideo)
            setStatus("Waiting for video");
        FramePtr first = slot->take(nowMs() + 100);
        if (first) {
            // The first frame only gives the size; encoding starts with the next.
            connection.width = first->width;
            connection.height = first->height;
            connection.bt709 = first->bt709;
            hadVideo = true;
            break;
        }
    }

    std::string text;
    std::string address = isSrt ? splitPassphrase(url).url : url;
    if (avformat_alloc_output_context2(&connection.format, nullptr, isSrt ? "mpegts" : "rtsp", address.c_str()) < 0 ||
        !connection.format) {
        text = "This address cannot be used.";
    } else {
        text = send(connection);
    }
    close(connection, text);
    return text;
}

std::string StreamOutput::send(Connection& connection) {
    AVFormatContext* format = connection.format;
    format->interrupt_callback = {&StreamOutput::interrupted, this};
    format->flags |= AVFMT_FLAG_FLUSH_PACKETS;
    format->max_delay = 0;

    if (isSrt) {
        setStatus(isListener ? "Waiting for a receiver to connect" : "Connecting");
        deadline = isListener ? never : nowMs() + 6000;
        AVDictionary* protocolOptions = nullptr;
        av_dict_set(&protocolOptions, "transtype", "live", 0);
        av_dict_set(&protocolOptions, "pkt_size", "1316", 0);
        SrtAddress address = splitPassphrase(url);
        if (!address.passphrase.empty())
            av_dict_set(&protocolOptions, "passphrase", address.passphrase.c_str(), 0);
        int result = avio_open2(&format->pb, address.url.c_str(), AVIO_FLAG_WRITE, &format->interrupt_callback,
                                &protocolOptions);
        av_dict_free(&protocolOptions);
        if (result < 0) {
            if (stop)
                return "";
            return isListener ? "The port could not be opened. Another program may be using it."
                              : "No answer from this address (" + ffmpegError(result) + ").";
        }
        av_dict_set(&connection.muxerOptions, "pat_period", "0.2", 0);
        av_dict_set(&connection.muxerOptions, "mpegts_flags", "+resend_headers", 0);
    } else {
        setStatus("Connecting");
        deadline = nowMs() + 8000;
        av_dict_set(&connection.muxerOptions, "rtsp_transport", "tcp", 0);
    }

    Encoder& encoder = connection.encoder;
    if (!openEncoder(encoder, connection.width, connection.height, connection.bt709, rate, bitrate, !isSrt))
        return "No working video encoder was found on this computer.";

    AVStream* stream = avformat_new_stream(format, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder.context) < 0)
        return "This address cannot be used.";
    stream->time_base = AVRational{1, 90000};
    stream->avg_frame_rate = encoder.context->framerate;
    deadline = nowMs() + 8000;
    int result = avformat_write_header(format, &connection.muxerOptions);
    if (result < 0)
        return stop ? "" : "The receiver refused the stream (" + ffmpegError(result) + ").";
    connection.headerWritten = true;
    sending = true;
    setStatus("Sending, " + encoder.label);

    AVRational streamBase = stream->time_base;
    auto write = [&](AVPacket* packet) {
        packet->stream_index = 0;
        av_packet_rescale_ts(packet, AVRational{1, 90000}, streamBase);
        return av_write_frame(format, packet) >= 0;
    };
    bool first = true;
    while (!stop) {
        FramePtr frame = slot->take(nowMs() + 100);
        if (!frame)
            continue;
        if (frame->width != connection.width || frame->height != connection.height)
            return "";
        deadline = nowMs() + 3000;
        if (!encodeFrame(encoder, *frame, first, write))
            return stop ? "" : "The connection was lost.";
        first = false;
        recordSent(*frame);
    }
    return "";
}

void StreamOutput::close(Connection& connection, std::string& text) {
    sending = false;
    deadline = nowMs() + 1000;
    if (connection.format) {
        // FFmpeg's RTSP muxer closes its connection only in the trailer, so a
        // push writes it on every way out; MPEG-TS only on a clean end.
        if (connection.headerWritten && (text.empty() || !isSrt))
            av_write_trailer(connection.format);
        if (isSrt)
            avio_closep(&connection.format->pb);
        avformat_free_context(connection.format);
        connection.format = nullptr;
    }
    av_dict_free(&connection.muxerOptions);
    connection.encoder.close();
    if (isListener && text == "The connection was lost.")
        text.clear();
}

} // namespace vdt
