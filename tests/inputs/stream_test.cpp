// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <memory>

#include <gtest/gtest.h>

#include "inputs/media_source.h"
#include "tests/inputs/peer.h"
#include "tests/test_files.h"

using namespace vdt;
using vdt::test::eventually;
using vdt::test::freePort;
using vdt::test::Peer;

namespace {

// Runs stream sources against real servers: ffmpeg and the RTSP test server as child processes,
// and a socket that stays silent. Frames are read from a FrameSlot and the state of the connection
// from statusText, both polled with a time limit because opening and retrying go on in the
// background. Tests that replace a server pass the last frame number seen to frameAfter, which
// tells new frames from old ones. Each slot is declared before its source, so the source ends
// first.
const char* const retrying = "No signal from this address. Trying again.";

// A socket that takes connections or datagrams and never answers.
class SilentServer {
public:
    explicit SilentServer(int type) : fd(socket(AF_INET, type, 0)) {
        // The port has to be bound before listen. A datagram socket needs no more than this: what
        // arrives is left unread.
        port = test::bindToFreeLoopbackPort(fd);
        if (type == SOCK_STREAM)
            listen(fd, 4); // the kernel completes the handshake; nobody reads
    }
    ~SilentServer() { close(fd); }
    int port = 0;

private:
    int fd;
};

// An SRT listener sending a test picture in H.264 with `pixelFormat`;
// `query` adds to the listener's address ("&passphrase=...").
std::unique_ptr<Peer> srtServer(int port, const std::string& pixelFormat = "yuv420p", const std::string& query = "") {
    // -re sends at the speed of the picture instead of as fast as possible, and -g 25 puts in a
    // key frame every second, so a source that connects midway soon has something to decode.
    std::vector<std::string> arguments = {"ffmpeg",   "-hide_banner", "-nostdin", "-re",
                                          "-f",       "lavfi",        "-i",       "testsrc=size=320x240:rate=25",
                                          "-c:v",     "libx264",      "-preset",  "ultrafast",
                                          "-tune",    "zerolatency",  "-g",       "25",
                                          "-pix_fmt", pixelFormat};
    // H.264 carries 4:2:2 pictures with 10 bits only from the High 4:2:2 profile upwards.
    if (pixelFormat == "yuv422p10le")
        arguments.insert(arguments.end(), {"-profile:v", "high422"});
    // The address comes last because ffmpeg applies output options to the output that follows
    // them. As it already holds ?mode=listener, `query` has to begin with &.
    arguments.insert(arguments.end(),
                     {"-f", "mpegts", "srt://127.0.0.1:" + std::to_string(port) + "?mode=listener" + query});
    return std::make_unique<Peer>(arguments);
}

std::unique_ptr<Peer> rtspServer(int port) {
    return std::make_unique<Peer>(std::vector<std::string>{VDT_RTSP_TEST_SERVER, std::to_string(port)});
}

// Takes frames until one numbered above `after` arrives; its number, or 0.
uint64_t frameAfter(FrameSlot& slot, uint64_t after, double seconds) {
    double end = nowMs() + seconds * 1000;
    while (nowMs() < end)
        if (FramePtr frame = slot.take(nowMs() + 100); frame && frame->number > after)
            return frame->number;
    // Cannot be mistaken for a frame: a number returned above is greater than `after` and so at
    // least 1.
    return 0;
}

} // namespace

TEST(StreamSource, DestroyingWhileASilentServerKeepsItOpeningReturnsPromptly) {
    struct Case {
        int type;
        std::string scheme, path;
    } cases[] = {{SOCK_STREAM, "rtsp://", "/live"}, {SOCK_DGRAM, "srt://", ""}};
    for (auto& c : cases) {
        SilentServer server(c.type);
        FrameSlot slot;
        std::string address = c.scheme + "127.0.0.1:" + std::to_string(server.port) + c.path;
        auto source = makeSource({InputKind::Stream, "Network stream", address, 0}, &slot);
        ASSERT_TRUE(source);
        // Gives the source time to get stuck in opening; the status check that follows confirms
        // that it is.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(source->statusText(), "Opening the video") << c.scheme;
        double start = nowMs();
        source.reset();
        EXPECT_LT(nowMs() - start, 1000) << c.scheme << " waited for its ten-second opening deadline";
    }
}

TEST(StreamSource, SrtStreamRetriesUntilItsServerComesAndAfterItGoes) {
    // SRT runs over UDP, so a free UDP port is asked for; the RTSP and tcp tests pass false.
    int port = freePort(true);
    FrameSlot slot;
    // Started before there is any server, so the first tries must fail.
    MediaSource source("srt://127.0.0.1:" + std::to_string(port), &slot);
    EXPECT_TRUE(eventually([&] { return source.statusText() == retrying; }, 15)) << source.statusText();

    auto server = srtServer(port);
    uint64_t first = frameAfter(slot, 0, 20);
    ASSERT_GT(first, 0u) << source.statusText();
    uint64_t later = frameAfter(slot, first, 5);
    EXPECT_GT(later, first);
    EXPECT_EQ(source.statusText(), "");

    server->end();
    EXPECT_TRUE(eventually([&] { return source.statusText() == retrying; }, 15)) << source.statusText();
    // A frame of the first server may still lie here with a number above `later`, and would pass
    // for one received after the reconnection.
    slot.clear();
    server = srtServer(port);
    EXPECT_GT(frameAfter(slot, later, 20), later) << source.statusText() << ": numbers go on after a reconnection";
    EXPECT_EQ(source.statusText(), "");
}

TEST(StreamSource, RtspStreamThatStallsIsOpenedAgain) {
    int port = freePort(false);
    auto server = rtspServer(port);
    FrameSlot slot;
    MediaSource source("rtsp://127.0.0.1:" + std::to_string(port) + "/live", &slot);
    FramePtr frame = slot.take(nowMs() + 20000);
    ASSERT_TRUE(frame) << source.statusText();
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(frame->format, PixelFormat::I420);
    uint64_t seen = frameAfter(slot, frame->number, 5);
    EXPECT_GT(seen, frame->number);

    // A frozen server keeps its connection open and sends nothing.
    server->pause();
    EXPECT_TRUE(eventually([&] { return source.statusText() == retrying; }, 15)) << source.statusText();
    // The frozen process still holds the port, so it has to be gone before a new server can listen
    // there. The kill signal works on a stopped process too.
    server->end();
    slot.clear();
    server = rtspServer(port);
    EXPECT_GT(frameAfter(slot, seen, 20), seen) << source.statusText();
}

TEST(StreamSource, SrtStreamIn422And10BitPlays) {
    int port = freePort(true);
    auto server = srtServer(port, "yuv422p10le");
    FrameSlot slot;
    MediaSource source("srt://127.0.0.1:" + std::to_string(port), &slot);
    uint64_t first = frameAfter(slot, 0, 20);
    ASSERT_GT(first, 0u) << source.statusText();
    // frameAfter hands back only a number, so another frame is taken to look at its format. The
    // 10-bit 4:2:2 picture is expected as YUY2, which has 8 bits.
    FramePtr frame = slot.take(nowMs() + 5000);
    ASSERT_TRUE(frame) << source.statusText();
    EXPECT_EQ(frame->format, PixelFormat::YUY2);
    EXPECT_EQ(frame->width, 320);
    EXPECT_EQ(frame->height, 240);
    EXPECT_EQ(source.statusText(), "");
}

// listenerQuery sets the passphrase of the sending side and sourceQuery that of the receiving
// side; an empty one means none is used. Each way in which the two can disagree has a message of
// its own.
TEST(StreamSource, WhileRetryingTheCauseOfTheFailureStaysInView) {
    struct Case {
        const char* what;
        std::string listenerQuery, sourceQuery, status;
    } cases[] = {
        {"a wrong passphrase", "&passphrase=rightsecret1", "?passphrase=wrongsecret1",
         "The sender at this address refused the passphrase. Trying again."},
        {"no passphrase", "&passphrase=rightsecret1", "",
         "The sender at this address needs a passphrase. Trying again."},
        {"a passphrase where none is used", "", "?passphrase=rightsecret1",
         "The sender at this address expects no passphrase. Trying again."},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        int port = freePort(true);
        auto server = srtServer(port, "yuv420p", c.listenerQuery);
        FrameSlot slot;
        MediaSource source("srt://127.0.0.1:" + std::to_string(port) + c.sourceQuery, &slot);
        EXPECT_TRUE(eventually([&] { return source.statusText() == c.status; }, 15)) << source.statusText();
        // Through the next tries the cause stays, never the bare retry text.
        double until = nowMs() + 2500;
        // Looks about 50 times, every 50 ms for 2.5 s, so that a message replaced for a moment
        // between two tries is noticed.
        while (nowMs() < until) {
            ASSERT_EQ(source.statusText(), c.status);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_FALSE(slot.take(0));
    }
}

TEST(StreamSource, StreamInARefusedPixelFormatSaysSoWhileRetrying) {
    test::TempFolder folder("stream");
    std::string clip = folder.pathOf("uyyvyy411.nut"); // a layout that swscale cannot read
    // The zeros are taken as raw pixels and copied unconverted, so the clip keeps its pixel
    // format. 250 frames at 25 a second make ten seconds.
    ASSERT_TRUE(test::ffmpeg({"-f", "rawvideo", "-pix_fmt", "uyyvyy411", "-s", "64x48", "-r", "25", "-i", "/dev/zero",
                              "-frames:v", "250", "-c:v", "copy", clip}));
    int port = freePort(false);
    std::string address = "tcp://127.0.0.1:" + std::to_string(port);
    // With listen=1 ffmpeg is the side that waits for the connection, and the source calls it.
    Peer server({"ffmpeg", "-nostdin", "-re", "-i", clip, "-c", "copy", "-f", "nut", address + "?listen=1"});
    FrameSlot slot;
    MediaSource source(address, &slot);
    EXPECT_TRUE(eventually(
        [&] { return source.statusText() == "This video's pixel format is not supported yet. Trying again."; }, 15))
        << source.statusText();
}
