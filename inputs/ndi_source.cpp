// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "inputs/ndi_source.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "frame/log.h"

namespace vdt {

namespace {

constexpr double staleMs = 2000;         // no picture for this long: look the source up again
constexpr double renewMs = 6000;         // a receiver older than this is made anew while the source is listed
constexpr double stoppedMs = 1500;       // no picture for this long: say so
constexpr uint32_t captureWaitMs = 100;  // so that the stop request is seen quickly
constexpr double notListedSleepMs = 100; // between looks while the source is not on the network

double utcMs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
}

} // namespace

std::string ndiWaitingMessage(const std::string& sourceName) {
    return "Waiting for " + sourceName;
}

std::string ndiStoppedMessage(const std::string& sourceName) {
    return "The picture from " + sourceName + " has stopped. Waiting for it to return.";
}

FramePtr ndiFrameOf(const ndi::VideoFrameV2& video, double timeMs, uint64_t number, std::shared_ptr<const void> owner) {
    PixelFormat format;
    int bytesPerPixel;
    if (video.fourcc == ndi::fourccBgra || video.fourcc == ndi::fourccBgrx) {
        format = PixelFormat::BGRA;
        bytesPerPixel = 4;
    } else if (video.fourcc == ndi::fourccUyvy) {
        format = PixelFormat::UYVY;
        bytesPerPixel = 2;
    } else {
        return nullptr;
    }
    // The receiver does not ask for fields apart, so the runtime weaves them;
    // a lone field that comes all the same is not taken.
    FieldOrder fields;
    if (video.frameFormat == ndi::frameFormatProgressive)
        fields = FieldOrder::Progressive;
    else if (video.frameFormat == ndi::frameFormatInterleaved)
        fields = FieldOrder::TopFirst;
    else
        return nullptr;
    auto frame = std::make_shared<VideoFrame>();
    frame->width = video.width;
    frame->height = video.height;
    frame->format = format;
    frame->planes[0] = video.data;
    frame->strides[0] = video.lineStride != 0 ? video.lineStride : bytesPerPixel * video.width;
    frame->bt709 = video.height >= 720;
    frame->fullRange = false;
    frame->fields = fields;
    frame->time = timeMs;
    frame->number = number;
    frame->owner = std::move(owner);
    return frame;
}

NdiSource::NdiSource(std::string sourceName, FrameSlot* sink) : sink(sink), sourceName(std::move(sourceName)) {
    thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

NdiSource::~NdiSource() {
    thread.request_stop();
    thread.join();
}

void NdiSource::run(std::stop_token stop) {
    NdiLibrary& runtime = loadNdi();
    if (!runtime.loaded) {
        status.set(ndiMissingMessage);
        return;
    }
    while (!stop.stop_requested() && !receiveFailed) {
        if (receiver && !stale())
            capture(runtime);
        else
            lookUpAndCapture(runtime);
        if (!receiver && !receiveFailed) // not on the network yet, or gone before any receiver was made
            for (double slept = 0; slept < notListedSleepMs && !stop.stop_requested(); slept += 10)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    receiver.reset();
}

bool NdiSource::stale() const {
    return receiver && nowMs() - std::max(receiverMadeMs, lastPictureMs) > staleMs;
}

void NdiSource::lookUpAndCapture(NdiLibrary& runtime) {
    auto sources = listNdiSources();
    auto entry = std::find_if(sources.begin(), sources.end(), [&](auto& source) { return source.first == sourceName; });
    bool found = entry != sources.end();
    std::string address = found ? entry->second : std::string();
    if (found && receiver && address == receiverAddress && nowMs() - receiverMadeMs <= renewMs) {
        capture(runtime);
        return;
    }
    if (found) {
        ndi::ReceiverSettings settings;
        settings.source = {sourceName.c_str(), address.c_str()};
        settings.receiverName = ndiReceiverName;
        void* made = runtime.calls.recvCreate(&settings);
        if (!made) {
            logLine("ndi", "The runtime made no receiver for \"" + sourceName + "\" at \"" + address + "\".");
            status.set(ndiCannotReceiveMessage);
            receiveFailed = true;
            return;
        }
        // The old receiver goes when its last frame is let go.
        receiver = Receiver(made, [destroy = runtime.calls.recvDestroy](void* handle) { destroy(handle); });
        receiverAddress = address;
        receiverMadeMs = nowMs();
        capture(runtime);
        return;
    }
    if (receiver) {
        capture(runtime); // gone from the list: the old receiver may still see it come back
        return;
    }
    status.set(lastPictureMs < 0 ? ndiWaitingMessage(sourceName) : ndiStoppedMessage(sourceName));
}

void NdiSource::capture(NdiLibrary& runtime) {
    auto video = std::make_unique<ndi::VideoFrameV2>();
    int32_t type = runtime.calls.recvCapture(receiver.get(), video.get(), nullptr, nullptr, captureWaitMs);
    if (type != ndi::frameTypeVideo) {
        if (lastPictureMs < 0)
            status.set(ndiWaitingMessage(sourceName));
        else if (nowMs() - lastPictureMs > stoppedMs)
            status.set(ndiStoppedMessage(sourceName));
        return;
    }
    double arrived = nowMs();
    double arrivedUtc = utcMs();
    int64_t timestamp = video->timestamp;
    // Given back to the receiver that made it, which lives as long as its frames.
    std::shared_ptr<const ndi::VideoFrameV2> holder(
        video.release(), [owner = receiver, freeVideo = runtime.calls.recvFreeVideo](const ndi::VideoFrameV2* frame) {
            freeVideo(owner.get(), frame);
            delete frame;
        });
    FramePtr frame = ndiFrameOf(*holder, arrived, frameCount + 1, holder);
    if (!frame) {
        status.set(ndiUnsupportedMessage);
        return;
    }
    frameCount++;
    noteTransit(timestamp, arrivedUtc);
    status.set(""); // first, so that whoever sees the frame sees no old message
    sink->put(std::move(frame));
    lastPictureMs = arrived;
}

void NdiSource::noteTransit(int64_t timestamp, double arrivalUtcMs) {
    if (timestamp <= 0 || timestamp == ndi::timestampUndefined)
        return;
    double ms = arrivalUtcMs - double(timestamp) / 1e4;
    double before = transit.load();
    transit.store(before < 0 ? ms : 0.9 * before + 0.1 * ms);
}

} // namespace vdt
