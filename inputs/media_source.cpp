// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/media_source.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "inputs/media_convert.h"
#include "inputs/srt_probe.h"

namespace vdt {

namespace {

// Plays a video file or network stream on its own thread and puts each decoded picture into a
// FrameSlot. run repeats playOnce, which opens the address, sets up a decoder and passes both to
// readAndDecode; wrap then turns each picture into a VideoFrame. Files are paced by their media
// time and start over at the end, while network pictures go out as they arrive and a lost address
// is tried again. Blocking FFmpeg calls end through interrupted, which watches the stop flag and a
// deadline that is renewed before opening and before each read.
constexpr double openingMs = 10000; // opening and probing together
constexpr double readingMs = 5000;  // each read must progress within this
constexpr double jumpMs = 1000;     // a step in the media time larger than this starts the pace again

// FFmpeg's freeing functions take the address of a pointer and null it. These deleters give them
// their own copy, which lets unique_ptr release the object on every return path.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct DecoderFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FrameHolder = std::unique_ptr<AVFrame, FrameFreer>;

std::string errorText(int code) {
    char text[128];
    av_strerror(code, text, sizeof text);
    return text;
}

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the text is
    // not scanned.
    return text.rfind(prefix, 0) == 0;
}

// The errors of an address where nothing answers, or nothing usable yet.
bool nobodyAnswered(int error) {
    for (int code : {EIO, ETIMEDOUT, ECONNREFUSED, ECONNRESET, EHOSTUNREACH, ENETUNREACH})
        if (error == AVERROR(code))
            return true;
    return error == AVERROR_EXIT; // the opening deadline passed
}

// A message as a whole sentence, so that more can follow it.
std::string asSentence(std::string text) {
    if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?')
        text += '.';
    return text;
}

// Some decoders hand bottom-up pictures (raw AVI) as a negative line size.
// Every holder of a VideoFrame reads rows downwards, so such a frame is turned
// the right way up once here.
FrameHolder uprightCopy(FrameHolder decoded) {
    // The frame is moved in and out: an upright one is returned without copying, and null means
    // that the copy could not be made.
    bool flipped = false;
    for (int i = 0; i < 3; i++)
        flipped = flipped || decoded->linesize[i] < 0;
    if (!flipped)
        return decoded;
    FrameHolder copy(av_frame_alloc());
    if (!copy)
        return nullptr;
    copy->format = decoded->format;
    copy->width = decoded->width;
    copy->height = decoded->height;
    // The new buffer has positive line sizes, and the copy follows the source's negative ones row
    // by row, so the top row stays on top.
    if (av_frame_get_buffer(copy.get(), 0) < 0 || av_frame_copy(copy.get(), decoded.get()) < 0 ||
        av_frame_copy_props(copy.get(), decoded.get()) < 0)
        return nullptr;
    return copy;
}

// When each frame of a file is due on the steady clock, from its media time:
// anchored at the first frame, and again after a jump in the media time.
class MediaPace {
public:
    // `jumpedMs`: the size of the jump that anchored the pace again, else 0.
    double due(double mediaMs, double wallMs, double* jumpedMs) {
        *jumpedMs = 0;
        if (!started) {
            started = true;
            // The first frame is due at once, and later ones at their media distance from it.
            wallAnchor = wallMs;
            mediaAnchor = mediaMs;
        } else if (double step = mediaMs - lastMediaMs; std::abs(step) > jumpMs) {
            // A cut between recordings, or a wrap that FFmpeg read the wrong
            // way: the frame after the jump follows its predecessor by a frame.
            *jumpedMs = step;
            // With frames 40 ms apart, one due at 5000 and then a jump, the next is due at 5040
            // whatever its media time, and the one after it at 5080.
            wallAnchor = lastDueMs + frameMs;
            mediaAnchor = mediaMs;
        } else if (step > 0) {
            // Only forward steps are remembered, so a repeated or slightly earlier timestamp
            // cannot make the spacing zero or negative.
            frameMs = step;
        }
        lastMediaMs = mediaMs;
        lastDueMs = wallAnchor + mediaMs - mediaAnchor;
        return lastDueMs;
    }

private:
    bool started = false;
    double wallAnchor = 0, mediaAnchor = 0;
    double lastMediaMs = 0, lastDueMs = 0;
    // Used when the jump comes before any normal step has been measured.
    double frameMs = 40;
};

} // namespace

bool isNetworkAddress(const std::string& address) {
    return address.size() >= 3 && address.find("://") != std::string::npos && !startsWith(address, "file://");
}

std::vector<std::pair<std::string, std::string>> openOptions(const std::string& address) {
    // Files get no options, so FFmpeg probes them with its full defaults.
    if (!isNetworkAddress(address))
        return {};
    // Probing stops after 500,000 bytes or 0.3 s of media, so a live picture appears sooner.
    std::vector<std::pair<std::string, std::string>> options = {
        {"fflags", "nobuffer"}, {"probesize", "500000"}, {"analyzeduration", "300000"}};
    if (startsWith(address, "rtsp")) {
        // TCP resends lost packets, which over UDP would damage pictures. The prefix test also
        // matches rtsps.
        options.push_back({"rtsp_transport", "tcp"});
        options.push_back({"max_delay", "0"});
    }
    return options;
}

double mediaClockMs(int64_t timestamp, AVRational timeBase, AVRational rate, double previousMs) {
    // A missing timestamp advances by one frame: 40 ms at 25/1, and also when the rate is unknown
    // (0/0).
    if (timestamp == AV_NOPTS_VALUE)
        return previousMs + (rate.num >= 1 && rate.den >= 1 ? 1000.0 * rate.den / rate.num : 40.0);
    // The conversion to double comes first, so a large timestamp cannot overflow in the
    // multiplication. A timestamp of 180000 in units of 1/90000 s gives 2000 ms.
    return double(timestamp) * timeBase.num / timeBase.den * 1000.0;
}

MediaSource::MediaSource(std::string address, FrameSlot* sink)
    : sink(sink), address(std::move(address)), isNetwork(isNetworkAddress(this->address)) {
    // The thread starts in the body, once the initialisers have finished. They read this->address
    // because the parameter has already been moved from.
    thread = std::thread([this] { run(); });
}

MediaSource::~MediaSource() {
    // Setting the flag also makes interrupted break off a blocking FFmpeg call, so the join does
    // not wait for a network timeout.
    stop.store(true);
    thread.join();
}

int MediaSource::interrupted(void* opaque) {
    auto* source = static_cast<MediaSource*>(opaque);
    // FFmpeg calls this repeatedly while it blocks; a result of 1 makes the operation fail with
    // AVERROR_EXIT.
    return source->stop.load() || nowMs() > source->deadline.load() ? 1 : 0;
}

void MediaSource::run() {
    avformat_network_init();
    while (!stop.load()) {
        // Cleared for each pass, so that the reason shown below belongs to this attempt and not to
        // an earlier one.
        failure.clear();
        bool delivered = playOnce();
        if (stop.load())
            break;
        if (isNetwork) {
            // The reason this pass ended stays in view while the address is tried again.
            std::string reason = failure.empty() ? "No signal from this address." : asSentence(failure);
            status.fail("Lost or could not reach " + address, reason + " Trying again.");
            // About a second between attempts, slept in tenths so that stopping is noticed
            // quickly.
            for (int i = 0; i < 10 && !stop.load(); i++)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        // A file that delivered pictures is played again from the start. One that delivered
        // nothing would fail the same way at once, so the loop ends.
        if (!delivered)
            break;
    }
    // True only when playback finished by itself, not when the destructor asked for it.
    ended.store(!stop.load());
    avformat_network_deinit();
}

void MediaSource::refuse(const std::string& cause, std::string message) {
    // The copy must be made before the message is moved into the status; run builds its retry text
    // from it.
    failure = message;
    status.fail(cause, std::move(message));
}

bool MediaSource::playOnce() {
    AVFormatContext* opening = avformat_alloc_context();
    if (!opening) {
        refuse("avformat_alloc_context failed", "Could not open this video: " + errorText(AVERROR(ENOMEM)));
        return false;
    }
    // The callback must be in place before the opening starts, which is why the context is
    // allocated by hand.
    opening->interrupt_callback = {&MediaSource::interrupted, this};
    double openedAt = nowMs();
    // Not renewed until the first read, so the stream probing below shares these ten seconds.
    deadline.store(openedAt + openingMs);
    AVDictionary* options = nullptr;
    if (isNetwork)
        opening->flags |= AVFMT_FLAG_NOBUFFER;
    for (auto& [key, value] : openOptions(address))
        av_dict_set(&options, key.c_str(), value.c_str(), 0);
    int opened = avformat_open_input(&opening, address.c_str(), nullptr, &options);
    // Needed on success and failure alike, since FFmpeg leaves the options it did not recognise in
    // the dictionary.
    av_dict_free(&options);
    if (opened < 0) { // the context is freed on failure
        std::string cause = "avformat_open_input(" + address + "): " + errorText(opened);
        std::string message = "Could not open this video: " + errorText(opened);
        if (isNetwork && nobodyAnswered(opened))
            message = "No signal from this address.";
        // FFmpeg says only "Input/output error" when an SRT listener turns the
        // connection down; asking it again tells why. A listener that does not
        // answer at all takes the whole connection timeout instead.
        if (opened == AVERROR(EIO) && startsWith(address, "srt://") && nowMs() - openedAt < srtAnswerMs &&
            !stop.load()) {
            SrtRefusal refusal = srtRefusal(address);
            if (!refusal.message.empty()) {
                cause += " (the listener: " + refusal.reason + ")";
                message = refusal.message;
            }
        }
        refuse(cause, message);
        return false;
    }
    std::unique_ptr<AVFormatContext, FormatCloser> format(opening);
    std::unique_ptr<AVPacket, PacketFreer> packet(av_packet_alloc());
    // The result is not checked here; whether a usable video stream exists is decided by the
    // search that follows.
    avformat_find_stream_info(format.get(), nullptr);

    const AVCodec* codec = nullptr;
    int streamIndex = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (streamIndex < 0 || !codec) {
        refuse("av_find_best_stream(" + address + "): " + errorText(streamIndex), "There is no video in this source.");
        return false;
    }
    std::unique_ptr<AVCodecContext, DecoderFreer> decoder(avcodec_alloc_context3(codec));
    if (!decoder || !packet ||
        avcodec_parameters_to_context(decoder.get(), format->streams[streamIndex]->codecpar) < 0) {
        refuse(std::string("Could not set up the ") + codec->name + " decoder",
               "This video format could not be decoded.");
        return false;
    }
    if (isNetwork) {
        decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        decoder->thread_type = FF_THREAD_SLICE; // frame threads add a frame of delay each
    }
    // Zero lets FFmpeg choose the number of threads. Like the thread type, it must be set before
    // avcodec_open2.
    decoder->thread_count = 0;
    if (int opened = avcodec_open2(decoder.get(), codec, nullptr); opened < 0) {
        refuse(std::string("avcodec_open2(") + codec->name + "): " + errorText(opened),
               "This video format could not be decoded.");
        return false;
    }
    return readAndDecode(format.get(), decoder.get(), packet.get(), streamIndex);
}

bool MediaSource::readAndDecode(AVFormatContext* format, AVCodecContext* decoder, AVPacket* packet, int streamIndex) {
    AVStream* stream = format->streams[streamIndex];
    double clock = 0;
    MediaPace pace;
    bool delivered = false;
    while (!stop.load()) {
        // Renewed for each read, so the time spent pacing or decoding does not count against it.
        deadline.store(nowMs() + readingMs);
        // Any failure ends the pass, be it the end of a file, a lost connection or the deadline.
        bool ended = av_read_frame(format, packet) < 0;
        if (ended) {
            // An empty packet starts draining: the decoder gives out the pictures it still holds
            // and then reports AVERROR_EOF.
            avcodec_send_packet(decoder, nullptr);
        } else {
            if (packet->stream_index == streamIndex)
                avcodec_send_packet(decoder, packet); // a damaged packet only loses its picture
            av_packet_unref(packet);
        }
        // One packet can yield no picture or several, so all are collected before the next is
        // sent; otherwise the decoder could refuse it.
        for (;;) {
            FrameHolder decoded(av_frame_alloc());
            if (!decoded)
                return delivered;
            int received = avcodec_receive_frame(decoder, decoded.get());
            if (received == AVERROR_EOF)
                return delivered;
            // Usually the decoder just needs more input; a decoding error also leads on to the
            // next packet.
            if (received < 0)
                break;
            if (!isNetwork) {
                clock = mediaClockMs(decoded->best_effort_timestamp, stream->time_base, stream->avg_frame_rate, clock);
                double step = 0;
                double due = pace.due(clock, nowMs(), &step);
                if (step != 0)
                    logLine("input", "The media time of " + withoutSecrets(address) + " jumped by " +
                                         std::to_string(step / 1000) + " s; its pace starts again from this frame.");
                waitUntil(due);
            }
            // Saved because wrap takes the picture over and may have freed it by the time the
            // message is built.
            int decodedFormat = decoded->format;
            FramePtr frame = wrap(decoded.release(), stream->codecpar->field_order);
            if (!frame) {
                const char* name = av_get_pix_fmt_name(AVPixelFormat(decodedFormat));
                refuse(std::string("Decoded pixel format ") + (name ? name : "unknown"),
                       "This video's pixel format is not supported yet.");
                // False even if earlier pictures were delivered, so a file is not played again
                // only to fail at the same place.
                return false;
            }
            status.set("");
            sink->put(std::move(frame));
            delivered = true;
            if (stop.load())
                return true;
        }
        if (ended)
            return delivered;
    }
    return delivered;
}

// Late frames are not dropped: they go out at once.
void MediaSource::waitUntil(double due) {
    while (!stop.load()) {
        double wait = due - nowMs();
        if (wait <= 0)
            break;
        // Sleeps of at most 10 ms keep the stop flag in view; the remaining time is worked out
        // afresh after each one.
        std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(std::min(wait, 10.0)));
    }
}

FramePtr MediaSource::wrap(AVFrame* received, int streamFieldOrder) {
    // Ownership is taken at once, so the early returns below free the picture.
    FrameHolder decoded(received);
    bool fullRange = decoded->color_range == AVCOL_RANGE_JPEG || isFullRangeLayout(decoded->format);
    // An untagged picture is judged by its height: 1080 lines count as BT.709, 576 do not.
    bool bt709 = decoded->colorspace == AVCOL_SPC_BT709 ||
                 (decoded->colorspace == AVCOL_SPC_UNSPECIFIED && decoded->height >= 720);
#ifdef AV_FRAME_FLAG_INTERLACED
    bool interlaced = decoded->flags & AV_FRAME_FLAG_INTERLACED;
    bool topFirst = decoded->flags & AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
    bool interlaced = decoded->interlaced_frame;
    bool topFirst = decoded->top_field_first;
#endif
    std::shared_ptr<VideoFrame> frame;
    if (std::optional<PixelFormat> format = engineFormatOf(decoded->format)) {
        decoded = uprightCopy(std::move(decoded));
        if (!decoded)
            return nullptr;
        frame = std::make_shared<VideoFrame>();
        frame->width = decoded->width;
        frame->height = decoded->height;
        frame->format = *format;
        for (int i = 0; i < 3; i++) {
            frame->planes[i] = decoded->data[i];
            frame->strides[i] = decoded->linesize[i];
        }
        frame->fullRange = fullRange;
        // The planes stay valid because the frame holds its reference to the decoder's buffer
        // until its last user lets go.
        frame->owner = std::shared_ptr<AVFrame>(decoded.release(), FrameFreer());
    } else {
        frame = converter.convert(*decoded, bt709, fullRange);
        if (!frame)
            return nullptr;
    }
    frame->bt709 = bt709;
    frame->fields = fieldOrderOf(interlaced, topFirst, streamFieldOrder);
    frame->time = nowMs();
    // The count runs on across loops and reconnections, so numbers do not start over with each
    // pass.
    frame->number = ++frameCount;
    return frame;
}

} // namespace vdt
