// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "outputs/encoded_stream.h"

#include <chrono>

#include <pthread.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "frame/log.h"
#include "outputs/encoder.h"

namespace vdt {

namespace {

// Encodes frames from a slot once and shares each resulting picture with every subscriber. The
// stream's thread takes a frame, records its size, opens or reopens the encoder when needed, marks
// key pictures and parameter sets in each packet, and queues the picture for the subscribers, who
// wait on their own lock. An atomic flag carries requests for a key picture from any thread to the
// next encoded frame. Streams and subscriptions are held here by weak pointers only, so they end
// when their users drop them.
std::chrono::steady_clock::time_point steadyAt(double deadlineMs) {
    auto wait = std::chrono::duration<double, std::milli>(deadlineMs - nowMs());
    return std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(wait);
}

// After no encoder opened, the next attempt waits this long.
constexpr double retryOpenMs = 1000;

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace

// Compares the rates after rounding, so two settings whose raw rates differ slightly can still
// share one encoder.
bool sameEncoding(const EncoderSettings& a, const EncoderSettings& b) {
    Fraction rateA = nearestFrameRate(a.rate), rateB = nearestFrameRate(b.rate);
    return a.bitrateMbps == b.bitrateMbps && rateA.num == rateB.num && rateA.den == rateB.den &&
           keyPictureInterval(a.rate) == keyPictureInterval(b.rate);
}

// The units point into `data` and are valid only as long as that buffer. For 00 00 00 01 67 42 00
// 00 00 01 68 the start codes are found at offsets 1 and 7; the first unit is cut as 67 42 00 and
// trimmed to 67 42, the second is 68.
std::vector<NalUnit> splitNalUnits(const uint8_t* data, size_t size) {
    std::vector<NalUnit> units;
    auto startCodeAt = [&](size_t i) { return i + 3 <= size && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1; };
    size_t i = 0;
    while (i < size && !startCodeAt(i))
        ++i;
    while (i < size) {
        size_t begin = i + 3;
        size_t end = begin;
        while (end < size && !startCodeAt(end))
            ++end;
        size_t length = end - begin;
        // The zero before a four-byte start code lands at the end of the previous unit and is
        // dropped here; stopping at one byte keeps the unit from becoming empty.
        while (length > 1 && data[begin + length - 1] == 0)
            --length;
        // A start code at the very end, or two in a row, holds no unit.
        if (length > 0)
            units.push_back({data + begin, length});
        i = end;
    }
    return units;
}

EncodedPicture::EncodedPicture(const AVPacket* encoded) : packet(av_packet_alloc()) {
    // If the reference can't be taken, `packet` ends up null, `data` gives null and `size` 0; the
    // encoding step checks for this before using the picture.
    if (packet && av_packet_ref(packet, encoded) < 0)
        av_packet_free(&packet);
    pts = encoded->pts;
}

EncodedPicture::~EncodedPicture() {
    av_packet_free(&packet);
}

const uint8_t* EncodedPicture::data() const {
    return packet ? packet->data : nullptr;
}

size_t EncodedPicture::size() const {
    return packet ? size_t(packet->size) : 0;
}

PicturePtr StreamSubscription::next(double deadline, std::stop_token stop) {
    std::unique_lock held(lock);
    // A missing encoder ends the wait early, so the caller gets null before the deadline and can
    // ask `noEncoder` why. Pictures still queued are handed out first.
    wake.wait_until(held, stop, steadyAt(deadline), [&] { return !queue.empty() || encoderMissing; });
    if (queue.empty())
        return nullptr;
    PicturePtr picture = std::move(queue.front());
    queue.pop_front();
    return picture;
}

bool StreamSubscription::noEncoder() {
    std::lock_guard held(lock);
    return encoderMissing;
}

// The encoder as the stream's thread keeps it between frames.
struct EncodedStream::Session {
    Encoder encoder;
    bool open = false;
    uint64_t generation = 0;
    // Far enough in the past that the first attempt to open is never held back by the retry delay.
    double failedAt = -1e18; // when no encoder opened last
    std::shared_ptr<const StreamFormat> format;
};

EncodedStream::EncodedStream(EncoderSettings settings)
    : settings(settings), slot(std::make_shared<FrameSlot>()), thread([this](std::stop_token stop) { run(stop); }) {}

// The thread must have finished before the members it uses are destroyed.
EncodedStream::~EncodedStream() {
    thread.request_stop();
    thread.join();
}

std::shared_ptr<StreamSubscription> EncodedStream::subscribe() {
    auto subscription = std::make_shared<StreamSubscription>();
    std::lock_guard held(lock);
    subscribers.push_back(subscription);
    // Raised after the subscription is in the list, so the key picture it brings finds the new
    // subscriber there.
    keyRequest = true;
    return subscription;
}

EncodedStream::VideoSize EncodedStream::waitForVideo(double deadline, std::stop_token stop) {
    std::unique_lock held(lock);
    videoCame.wait_until(held, stop, steadyAt(deadline), [&] { return video.width > 0; });
    return video;
}

void EncodedStream::run(std::stop_token stop) {
    nameThisThread("vdt-encode");
    Session session;
    SteadyFrames steady(settings.rate);
    while (!stop.stop_requested()) {
        // The wait is limited to 100 ms so that a stop request is noticed even when no frame
        // comes.
        SteadyFrames::Next next = steady.take(*slot, nowMs() + 100);
        input = steady.input(nowMs());
        if (!next.frame)
            continue;
        // The size is recorded even without subscribers, so `waitForVideo` can answer before
        // anyone subscribes.
        if (!next.repeated)
            noteVideo(*next.frame);
        if (anySubscriber())
            encode(*next.frame, next, session);
    }
}

void EncodedStream::noteVideo(const VideoFrame& frame) {
    {
        std::lock_guard held(lock);
        if (video.width == frame.width && video.height == frame.height && video.bt709 == frame.bt709)
            return;
        video = {frame.width, frame.height, frame.bt709};
    }
    videoCame.notify_all();
}

bool EncodedStream::anySubscriber() {
    std::lock_guard held(lock);
    // Dropped subscriptions are cleared out here, once per frame; with none left, the frame is not
    // encoded.
    std::erase_if(subscribers, [](const std::weak_ptr<StreamSubscription>& s) { return s.expired(); });
    return !subscribers.empty();
}

bool EncodedStream::open(const VideoFrame& frame, Session& session) {
    // The encoder library's own worker threads take the name of the thread
    // that makes them: they get one of their own, apart from ours.
    nameThisThread("vdt-enc-worker");
    bool opened = openEncoder(session.encoder, frame.width, frame.height, frame.bt709, settings.rate,
                              settings.bitrateMbps, false, frame.fields);
    nameThisThread("vdt-encode");
    if (!opened) {
        logLine("output", "No H.264 encoder opened for " + sizeText(frame.width, frame.height) + " at " +
                              std::to_string(settings.bitrateMbps) + " Mbit/s.");
        session.failedAt = nowMs();
        tellNoEncoder();
        return false;
    }
    // A fresh object for each opening, because pictures already handed out still point to the
    // previous format. Its parameter sets stay empty until the encoder's packets supply them.
    auto format = std::make_shared<StreamFormat>();
    format->generation = ++session.generation;
    format->width = frame.width;
    format->height = frame.height;
    format->bt709 = frame.bt709;
    format->fields = session.encoder.fields;
    format->rate = nearestFrameRate(settings.rate);
    format->bitrateMbps = settings.bitrateMbps;
    format->label = session.encoder.label;
    session.format = format;
    session.open = true;
    keyRequest = true;
    return true;
}

void EncodedStream::encode(const VideoFrame& frame, const SteadyFrames::Next& next, Session& session) {
    // An encoder is bound to one picture size and field order, so a change in either means opening
    // it again.
    if (session.open && (frame.width != session.format->width || frame.height != session.format->height ||
                         frame.fields != session.format->fields))
        session.open = false;
    // After a failure at 5000 ms, frames before 6000 ms are dropped here without another attempt.
    if (!session.open && (nowMs() - session.failedAt < retryOpenMs || !open(frame, session)))
        return;
    auto consume = [&](AVPacket* packet) {
        auto picture = std::make_shared<EncodedPicture>(packet);
        if (!picture->packet)
            return false;
        picture->time = frame.time;
        picture->repeated = next.repeated;
        std::shared_ptr<StreamFormat> updated;
        for (const NalUnit& unit : splitNalUnits(picture->data(), picture->size())) {
            // The low five bits of the first byte are the H.264 unit type: 0x65 gives 5, an IDR
            // slice, 0x67 gives 7, a sequence parameter set, and 0x68 gives 8, a picture parameter
            // set.
            int type = unit.data[0] & 0x1F;
            picture->key = picture->key || type == 5;
            if (type != 7 && type != 8)
                continue;
            std::vector<uint8_t> set(unit.data, unit.data + unit.size);
            const std::vector<uint8_t>& old = type == 7 ? session.format->sps : session.format->pps;
            if (set == old)
                continue;
            // Earlier pictures share the current format with other threads, so changed sets go
            // into a copy; sets that merely repeat leave the shared object in place.
            if (!updated)
                updated = std::make_shared<StreamFormat>(*session.format);
            (type == 7 ? updated->sps : updated->pps) = std::move(set);
        }
        if (updated)
            session.format = updated;
        picture->format = session.format;
        deliver(picture);
        return true;
    };
    // The request is taken before encoding starts, so one raised during delivery survives for the
    // next frame.
    if (!encodeFrame(session.encoder, frame, next.at, keyRequest.exchange(false), consume)) {
        logLine("output", "The " + session.encoder.label + " failed on a " + sizeText(frame.width, frame.height) +
                              " frame; it is opened again.");
        // `failedAt` is not touched, so the next frame tries to open the encoder at once, without
        // the retry delay.
        session.open = false;
        session.encoder.close();
    }
}

void EncodedStream::deliver(const PicturePtr& picture) {
    std::lock_guard held(lock);
    for (auto& weak : subscribers) {
        std::shared_ptr<StreamSubscription> subscriber = weak.lock();
        if (!subscriber)
            continue;
        {
            std::lock_guard queued(subscriber->lock);
            // Tested before adding: 13 pictures can be queued, and the next arrival throws them
            // all away. Later pictures depend on earlier ones, so the subscriber can only resume
            // at a key picture; if this one is a key picture it is queued straight away.
            if (subscriber->queue.size() > StreamSubscription::maxQueued) {
                subscriber->queue.clear();
                subscriber->waitingForKey = true;
                keyRequest = true;
            }
            if (subscriber->waitingForKey && !picture->key)
                continue;
            subscriber->waitingForKey = false;
            subscriber->encoderMissing = false;
            subscriber->queue.push_back(picture);
        }
        // Notified after the subscriber's lock is released, so the woken reader doesn't block on
        // it at once.
        subscriber->wake.notify_all();
    }
}

void EncodedStream::tellNoEncoder() {
    std::lock_guard held(lock);
    for (auto& weak : subscribers) {
        std::shared_ptr<StreamSubscription> subscriber = weak.lock();
        if (!subscriber)
            continue;
        {
            std::lock_guard queued(subscriber->lock);
            // Stays set until a picture is queued for this subscriber again.
            subscriber->encoderMissing = true;
        }
        subscriber->wake.notify_all();
    }
}

// A match returns the existing stream with the settings it was created with, not the caller's.
// Expired entries go first, so the list doesn't grow as outputs come and go.
std::shared_ptr<EncodedStream> EncodedStreams::streamFor(const EncoderSettings& settings) {
    std::erase_if(streams, [](const std::weak_ptr<EncodedStream>& s) { return s.expired(); });
    for (auto& weak : streams)
        if (auto stream = weak.lock(); stream && sameEncoding(stream->settings, settings))
            return stream;
    auto stream = std::make_shared<EncodedStream>(settings);
    streams.push_back(stream);
    return stream;
}

void nameThisThread(const char* name) {
    // A name over 15 bytes is refused by the system and the thread keeps its old one; the result
    // is ignored, as the name only helps diagnosis.
    pthread_setname_np(pthread_self(), name);
}

} // namespace vdt
