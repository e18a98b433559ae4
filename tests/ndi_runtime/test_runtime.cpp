// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A stand-in NDI runtime for the tests: a shared library that exports the
// entry points the program calls, under the same names and with the same
// calling convention, so that loading, listing, receiving and sending all run
// through the real dlopen path. Never installed or shipped.
//
// Senders and receivers meet through a folder ($VDT_TEST_NDI_DIR, else
// /tmp/vdt-test-ndi-UID): a sender owns a Unix socket there and a name file
// that it keeps locked while it lives, so a finder in any process lists the
// live senders by name, and a crashed sender drops out by itself. Each
// receiver connects to its sender's socket and says which colour format it
// wants; the sender writes every frame to every receiver, converting NV12 to
// UYVY as the real runtime does for receivers that ask for UYVY or BGRA.
//
// Built in variants for the loader's tests: one whose initialise says no
// (VDT_TEST_NDI_REFUSE), one without a required entry point
// (VDT_TEST_NDI_WITHOUT_CAPTURE), and an older one without the connection count
// (VDT_TEST_NDI_WITHOUT_CONNECTIONS).
//
// Map: the meeting folder and wire helpers; liveSenders (what a finder sees);
// Sender, Receiver and Finder; the NV12 to UYVY conversion; then the exported
// entry points in the runtime's order: initialise and destroy, the finder,
// the receiver, the sender, and the two counts the tests read.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ndi/ndi_runtime.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

using namespace vdt::ndi;

namespace {

std::atomic<int> liveReceivers{0};
std::atomic<int> liveFrames{0};

std::string folder() {
    const char* chosen = std::getenv("VDT_TEST_NDI_DIR");
    std::string path = chosen && *chosen ? chosen : "/tmp/vdt-test-ndi-" + std::to_string(getuid());
    mkdir(path.c_str(), 0700);
    return path;
}

std::string hostName() {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    return name;
}

std::string keyOf(const std::string& fullName) {
    uint64_t hash = 1469598103934665603ull;
    for (unsigned char c : fullName)
        hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

int64_t utcTicks() { // 100 ns units
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return int64_t(now.tv_sec) * 10000000 + now.tv_nsec / 100;
}

bool writeAll(int fd, const void* data, size_t size) {
    auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t sent = send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= size_t(sent);
    }
    return true;
}

bool readAll(int fd, void* data, size_t size) {
    auto* bytes = static_cast<uint8_t*>(data);
    while (size > 0) {
        ssize_t got = recv(fd, bytes, size, 0);
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
    }
    return true;
}

sockaddr_un socketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

// What goes before each frame's bytes.
struct Wire {
    int32_t width, height, fourcc, rateNumerator, rateDenominator;
    float aspect;
    int32_t frameFormat;
    int64_t timecode, timestamp;
    int32_t lineStride;
    uint32_t size;
};

// The live senders in the folder: (full name, socket path).
std::vector<std::pair<std::string, std::string>> liveSenders() {
    std::vector<std::pair<std::string, std::string>> found;
    std::string dir = folder();
    DIR* listing = opendir(dir.c_str());
    if (!listing)
        return found;
    while (dirent* entry = readdir(listing)) {
        std::string file = entry->d_name;
        if (file.size() < 6 || file.compare(file.size() - 5, 5, ".name") != 0)
            continue;
        std::string path = dir + "/" + file;
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0; // its sender holds it
        char name[1024] = {};
        ssize_t length = pread(fd, name, sizeof name - 1, 0);
        close(fd);
        if (alive && length > 0)
            found.emplace_back(std::string(name, size_t(length)), path.substr(0, path.size() - 5) + ".sock");
    }
    closedir(listing);
    return found;
}

struct Peer {
    int fd;
    int32_t colourFormat;
};

struct Sender {
    std::string socketPath, namePath;
    int listenFd = -1, lockFd = -1;
    std::vector<Peer> peers;

    void acceptPending() {
        for (;;) {
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            pollfd hello{fd, POLLIN, 0};
            int32_t format = 0;
            if (poll(&hello, 1, 200) != 1 || !readAll(fd, &format, sizeof format)) {
                close(fd);
                continue;
            }
            timeval limit{1, 0}; // a receiver that stops reading is let go
            setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            peers.push_back({fd, format});
        }
    }

    // Receivers say nothing after their hello, so anything readable is their end.
    void dropClosed() {
        for (size_t i = 0; i < peers.size();) {
            pollfd check{peers[i].fd, POLLIN | POLLRDHUP, 0};
            if (poll(&check, 1, 0) == 1) {
                close(peers[i].fd);
                peers.erase(peers.begin() + long(i));
            } else {
                i++;
            }
        }
    }
};

struct Receiver {
    std::string name, address;
    int32_t colourFormat;
    int fd = -1;

    bool connectNow() {
        std::string path = address;
        if (path.empty())
            for (auto& [senderName, senderPath] : liveSenders())
                if (senderName == name)
                    path = senderPath;
        if (path.empty())
            return false;
        int made = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un where = socketAddress(path);
        if (made < 0 || connect(made, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
            !writeAll(made, &colourFormat, sizeof colourFormat)) {
            if (made >= 0)
                close(made);
            return false;
        }
        fd = made;
        return true;
    }
    void disconnect() {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
};

struct Finder {
    std::vector<std::string> names, addresses;
    std::vector<SourceEntry> entries;
    std::set<std::string> seen;
};

std::set<std::string> namesOf(const std::vector<std::pair<std::string, std::string>>& senders) {
    std::set<std::string> names;
    for (auto& sender : senders)
        names.insert(sender.first);
    return names;
}

// NV12 as UYVY, rows packed.
std::vector<uint8_t> uyvyOfNv12(const VideoFrameV2& frame) {
    int stride = frame.lineStride != 0 ? frame.lineStride : frame.width;
    std::vector<uint8_t> out(size_t(frame.width) * 2 * size_t(frame.height));
    const uint8_t* luma = frame.data;
    const uint8_t* chroma = frame.data + size_t(stride) * size_t(frame.height);
    for (int y = 0; y < frame.height; y++) {
        const uint8_t* row = luma + size_t(y) * size_t(stride);
        const uint8_t* uv = chroma + size_t(y / 2) * size_t(stride);
        uint8_t* to = out.data() + size_t(y) * size_t(frame.width) * 2;
        for (int x = 0; x + 1 < frame.width; x += 2) {
            to[2 * x + 0] = uv[x];
            to[2 * x + 1] = row[x];
            to[2 * x + 2] = uv[x + 1];
            to[2 * x + 3] = row[x + 1];
        }
    }
    return out;
}

size_t bytesOf(const VideoFrameV2& frame) {
    int perPixel = frame.fourcc == fourccUyvy ? 2 : 4;
    int stride = frame.lineStride != 0 ? frame.lineStride : perPixel * frame.width;
    return size_t(stride) * size_t(frame.height);
}

} // namespace

EXPORT bool NDIlib_initialize() {
#ifdef VDT_TEST_NDI_REFUSE
    return false;
#else
    return true;
#endif
}

EXPORT void NDIlib_destroy() {}

EXPORT void* NDIlib_find_create_v2(const FindSettings*) {
    return new Finder;
}

EXPORT bool NDIlib_find_wait_for_sources(void* instance, uint32_t timeoutMs) {
    auto* finder = static_cast<Finder*>(instance);
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (namesOf(liveSenders()) != finder->seen)
            return true;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

EXPORT const SourceEntry* NDIlib_find_get_current_sources(void* instance, uint32_t* count) {
    auto* finder = static_cast<Finder*>(instance);
    auto senders = liveSenders();
    finder->seen = namesOf(senders);
    finder->names.clear();
    finder->addresses.clear();
    for (auto& [name, path] : senders) {
        finder->names.push_back(name);
        finder->addresses.push_back(path);
    }
    finder->entries.clear();
    for (size_t i = 0; i < senders.size(); i++)
        finder->entries.push_back({finder->names[i].c_str(), finder->addresses[i].c_str()});
    if (count)
        *count = uint32_t(finder->entries.size());
    return finder->entries.data();
}

EXPORT void NDIlib_find_destroy(void* instance) {
    delete static_cast<Finder*>(instance);
}

EXPORT void* NDIlib_recv_create_v3(const ReceiverSettings* settings) {
    if (!settings || ((!settings->source.name || !*settings->source.name) &&
                      (!settings->source.address || !*settings->source.address)))
        return nullptr;
    auto* receiver = new Receiver;
    receiver->name = settings->source.name ? settings->source.name : "";
    receiver->address = settings->source.address ? settings->source.address : "";
    receiver->colourFormat = settings->colourFormat;
    liveReceivers++;
    return receiver;
}

#ifndef VDT_TEST_NDI_WITHOUT_CAPTURE
EXPORT int32_t NDIlib_recv_capture_v3(void* instance, VideoFrameV2* video, void*, void*, uint32_t timeoutMs) {
    auto* receiver = static_cast<Receiver*>(instance);
    if (receiver->fd < 0 && !receiver->connectNow()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
        return frameTypeNone;
    }
    pollfd ready{receiver->fd, POLLIN, 0};
    if (poll(&ready, 1, int(timeoutMs)) != 1)
        return frameTypeNone;
    Wire wire{};
    if (!readAll(receiver->fd, &wire, sizeof wire)) {
        receiver->disconnect(); // the sender went; it may come back at the same place
        return frameTypeNone;
    }
    auto* data = static_cast<uint8_t*>(std::malloc(wire.size ? wire.size : 1));
    if (!readAll(receiver->fd, data, wire.size)) {
        std::free(data);
        receiver->disconnect();
        return frameTypeNone;
    }
    if (!video) {
        std::free(data);
        return frameTypeVideo;
    }
    video->width = wire.width;
    video->height = wire.height;
    video->fourcc = wire.fourcc;
    video->frameRateNumerator = wire.rateNumerator;
    video->frameRateDenominator = wire.rateDenominator;
    video->pictureAspectRatio = wire.aspect;
    video->frameFormat = wire.frameFormat;
    video->timecode = wire.timecode;
    video->timestamp = wire.timestamp;
    video->lineStride = wire.lineStride;
    video->metadata = nullptr;
    video->data = data;
    liveFrames++;
    return frameTypeVideo;
}
#endif

EXPORT void NDIlib_recv_free_video_v2(void*, const VideoFrameV2* video) {
    if (video && video->data) {
        std::free(video->data);
        liveFrames--;
    }
}

EXPORT void NDIlib_recv_destroy(void* instance) {
    auto* receiver = static_cast<Receiver*>(instance);
    receiver->disconnect();
    delete receiver;
    liveReceivers--;
}

EXPORT void* NDIlib_send_create(const SenderSettings* settings) {
    if (!settings || !settings->name || !*settings->name)
        return nullptr;
    std::string fullName = hostName() + " (" + settings->name + ")";
    std::string base = folder() + "/" + keyOf(fullName);
    auto* sender = new Sender;
    sender->namePath = base + ".name";
    sender->socketPath = base + ".sock";
    sender->lockFd = open(sender->namePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (sender->lockFd < 0 || flock(sender->lockFd, LOCK_EX | LOCK_NB) != 0) { // the name is taken
        if (sender->lockFd >= 0)
            close(sender->lockFd);
        delete sender;
        return nullptr;
    }
    unlink(sender->socketPath.c_str());
    sender->listenFd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un where = socketAddress(sender->socketPath);
    if (sender->listenFd < 0 || bind(sender->listenFd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        listen(sender->listenFd, 16) != 0) {
        if (sender->listenFd >= 0)
            close(sender->listenFd);
        unlink(sender->namePath.c_str());
        close(sender->lockFd);
        delete sender;
        return nullptr;
    }
    // Written last: a finder lists a name only once its socket is there.
    if (ftruncate(sender->lockFd, 0) != 0 ||
        pwrite(sender->lockFd, fullName.data(), fullName.size(), 0) != ssize_t(fullName.size())) {
        close(sender->listenFd);
        unlink(sender->socketPath.c_str());
        unlink(sender->namePath.c_str());
        close(sender->lockFd);
        delete sender;
        return nullptr;
    }
    return sender;
}

EXPORT void NDIlib_send_send_video_v2(void* instance, const VideoFrameV2* video) {
    auto* sender = static_cast<Sender*>(instance);
    if (!video || !video->data)
        return;
    sender->acceptPending();
    sender->dropClosed();
    Wire wire{video->width,
              video->height,
              video->fourcc,
              video->frameRateNumerator,
              video->frameRateDenominator,
              video->pictureAspectRatio,
              video->frameFormat,
              video->timecode,
              utcTicks(),
              video->lineStride,
              0};
    if (wire.timecode == timecodeSynthesize)
        wire.timecode = wire.timestamp;
    std::vector<uint8_t> converted;
    const uint8_t* bytes = video->data;
    if (video->fourcc == fourccNv12) {
        converted = uyvyOfNv12(*video);
        wire.fourcc = fourccUyvy;
        wire.lineStride = 2 * video->width;
        bytes = converted.data();
        wire.size = uint32_t(converted.size());
    } else {
        wire.size = uint32_t(bytesOf(*video));
    }
    for (size_t i = 0; i < sender->peers.size();) {
        int fd = sender->peers[i].fd;
        if (writeAll(fd, &wire, sizeof wire) && writeAll(fd, bytes, wire.size)) {
            i++;
        } else {
            close(fd);
            sender->peers.erase(sender->peers.begin() + long(i));
        }
    }
}

EXPORT void NDIlib_send_destroy(void* instance) {
    auto* sender = static_cast<Sender*>(instance);
    for (Peer& peer : sender->peers)
        close(peer.fd);
    close(sender->listenFd);
    unlink(sender->socketPath.c_str());
    unlink(sender->namePath.c_str());
    close(sender->lockFd);
    delete sender;
}

#ifndef VDT_TEST_NDI_WITHOUT_CONNECTIONS
EXPORT int32_t NDIlib_send_get_no_connections(void* instance, uint32_t) {
    auto* sender = static_cast<Sender*>(instance);
    sender->acceptPending();
    sender->dropClosed();
    return int32_t(sender->peers.size());
}
#endif

// For the tests: how many receivers and received frames are still alive.
EXPORT int vdt_test_ndi_live_receivers() {
    return liveReceivers.load();
}
EXPORT int vdt_test_ndi_live_frames() {
    return liveFrames.load();
}
