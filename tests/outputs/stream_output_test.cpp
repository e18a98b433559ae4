// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstdarg>
#include <cstring>
#include <mutex>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

extern "C" {
#include <libavutil/log.h>
}

#include "outputs/stream_output.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

using test::eventually;
using test::Feeder;
using test::Process;
using test::TempFile;

bool statusIs(Output& output, const std::string& text) {
    return output.statusText() == text;
}

// Matches a part of the text, for statuses whose wording includes an error reason that varies.
// Where the whole sentence is fixed, the tests use statusIs, which also catches stray words around
// it.
bool statusHas(Output& output, const std::string& text) {
    return output.statusText().find(text) != std::string::npos;
}

// Reads `frames` frames from the URL and checks their size and the picture.
void expectReceives(const std::string& url, int width, int height, int frames,
                    const std::vector<std::string>& inputOptions = {}) {
    TempFile file(".yuv");
    Process reader(test::ffmpegReader(url, frames, file.path, inputOptions));
    // A fatal check leaves only this helper, not the test that called it, so a caller goes on to
    // its next line after a failure here. The reader's output is attached because its exit code
    // alone does not say what went wrong.
    ASSERT_EQ(reader.wait(60), 0) << reader.output();
    auto received = test::readRawFrames(file.path, width, height);
    ASSERT_EQ(received.size(), size_t(frames)) << reader.output();
    auto sent = test::stillFrame(width, height);
    // Only the last frame is compared. The count check above has to come first, since back() on an
    // empty list is undefined. The encoding loses detail, so the picture has to be close to the
    // one sent, not equal.
    EXPECT_GT(test::psnr(*sent, received.back()), 30);
}

// The repair time is passed in milliseconds and written in microseconds: 120 becomes
// latency=120000. It is joined with "?" when the typed address has no query and with "&" when it
// has one. A latency the user typed, such as 500000, is kept and no second one is added.
TEST(SrtUrls, RepairTimeGoesInMicrosecondsUnlessTyped) {
    struct Case {
        const char* typed;
        const char* url;
    } cases[] = {
        {"srt://10.0.0.5:9000", "srt://10.0.0.5:9000?latency=120000"},
        {"srt://10.0.0.5:9000?passphrase=abcdefghij", "srt://10.0.0.5:9000?passphrase=abcdefghij&latency=120000"},
        {"srt://10.0.0.5:9000?latency=500000", "srt://10.0.0.5:9000?latency=500000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(srtCallerUrl(c.typed, 120), c.url);
    EXPECT_EQ(srtListenerUrl(9000, 120), "srt://0.0.0.0:9000?mode=listener&latency=120000");
}

// The passphrase may stand anywhere in the query, and the other parameters must survive with the
// right separators: in "?passphrase=two+words%41&latency=500" the rest becomes "?latency=500". In
// the value "+" turns into a space while "%41" stays as typed, giving "two words%41". Without a
// passphrase the address comes back unchanged and the passphrase is empty.
TEST(SrtUrls, PassphraseIsTakenOutOfTheAddress) {
    struct Case {
        const char* url;
        const char* address;
        const char* passphrase;
    } cases[] = {
        {"srt://10.0.0.5:9000", "srt://10.0.0.5:9000", ""},
        {"srt://10.0.0.5:9000?passphrase=abcdefghij", "srt://10.0.0.5:9000", "abcdefghij"},
        {"srt://10.0.0.5:9000?passphrase=two+words%41&latency=500", "srt://10.0.0.5:9000?latency=500", "two words%41"},
        {"srt://0.0.0.0:9000?mode=listener&passphrase=x1234567890&latency=120000",
         "srt://0.0.0.0:9000?mode=listener&latency=120000", "x1234567890"},
    };
    for (const Case& c : cases) {
        SrtAddress split = splitPassphrase(c.url);
        EXPECT_EQ(split.url, c.address) << c.url;
        EXPECT_EQ(split.passphrase, c.passphrase) << c.url;
    }
}

// Guards logText, because FFmpeg may call the log callback from whichever thread is logging.
std::mutex logMutex;
std::string logText;

void keepLog(void*, int level, const char* format, va_list arguments) {
    // FFmpeg's levels grow as messages matter less, so a greater number than the warning level
    // means info, verbose or debug output, which is dropped.
    if (level > AV_LOG_WARNING)
        return;
    std::vector<char> line(1024);
    // vsnprintf cuts a message at 1023 characters and ends it with a zero, which is where the
    // append below stops reading.
    vsnprintf(line.data(), line.size(), format, arguments);
    std::lock_guard lock(logMutex);
    logText.append(line.data());
}

TEST(StreamOutput, PassphraseStaysOutOfFfmpegsLog) {
    // The callback is global to the process, so it is set before the output exists and can catch
    // the messages of its first connection attempt.
    av_log_set_callback(keepLog);
    int port = test::freePort(true);
    {
        StreamOutput output("srt://127.0.0.1:" + std::to_string(port) + "?passphrase=hidden-words-42", 4, 25);
        Feeder feeder(output.slot, 320, 180);
        // A retry message means that at least one attempt has failed, so FFmpeg has had a reason
        // to log something about this address.
        ASSERT_TRUE(eventually([&] { return statusHas(output, "Trying again."); }, 20)) << output.statusText();
    }
    // The output is destroyed at the end of the block above, so the default callback comes back
    // only after its work is over.
    av_log_set_callback(av_log_default_callback);
    std::lock_guard lock(logMutex);
    // This keeps the next check honest: an empty log would not contain the passphrase either.
    EXPECT_NE(logText.find("127.0.0.1"), std::string::npos) << logText; // FFmpeg did name the address
    EXPECT_EQ(logText.find("hidden-words-42"), std::string::npos) << logText;
}

TEST(StreamOutput, KnowsItsKindFromTheAddress) {
    // The kind is read from the URL alone: the scheme decides isSrt, and mode=listener in the
    // query decides isListener. No feeder is attached to these three, so no frame ever reaches
    // them.
    StreamOutput listener("srt://0.0.0.0:1?mode=listener", 4, 25);
    StreamOutput caller("srt://127.0.0.1:1", 4, 25);
    StreamOutput push("rtsp://127.0.0.1:1/live", 4, 25);
    EXPECT_TRUE(listener.isSrt && listener.isListener);
    EXPECT_TRUE(caller.isSrt && !caller.isListener);
    EXPECT_FALSE(push.isSrt);
    // Without video nothing connects.
    EXPECT_TRUE(eventually([&] { return statusIs(push, "Waiting for video"); }, 5));
    EXPECT_FALSE(push.isSending());
}

TEST(StreamOutput, SrtListenerServesOneReceiverAfterAnother) {
    int port = test::freePort(true);
    StreamOutput output(srtListenerUrl(port, 120), 12, 25);
    Feeder feeder(output.slot, 640, 360);
    // The receiver is started only once the listener reports that it waits, so its call finds an
    // open port.
    ASSERT_TRUE(eventually([&] { return statusIs(output, "Waiting for a receiver to connect"); }, 10));
    EXPECT_FALSE(output.isSending());

    std::string url = "srt://127.0.0.1:" + std::to_string(port);
    expectReceives(url, 640, 360, 10);
    EXPECT_GT(output.sentCount.load(), 0);
    EXPECT_GT(output.delay.load(), 0);

    // The receiver went: the listener waits again, without a retry message.
    ASSERT_TRUE(eventually([&] { return statusIs(output, "Waiting for a receiver to connect"); }, 20))
        << output.statusText();
    // The same output object serves this second receiver on the same port, so the end of one
    // connection must leave nothing behind that blocks the next.
    expectReceives(url, 640, 360, 5);
}

TEST(StreamOutput, SrtListenerPassesThePassphraseOn) {
    int port = test::freePort(true);
    // The passphrase can be added with "&" because the listener URL already has a query,
    // "?mode=listener&latency=120000".
    StreamOutput output(srtListenerUrl(port, 120) + "&passphrase=verdanta-secret", 12, 25);
    Feeder feeder(output.slot, 320, 180);
    ASSERT_TRUE(eventually([&] { return statusIs(output, "Waiting for a receiver to connect"); }, 10));
    // SRT by default turns down a connection whose two sides differ in passphrase, so frames
    // arrive here only if the listener really used its own.
    expectReceives("srt://127.0.0.1:" + std::to_string(port) + "?passphrase=verdanta-secret", 320, 180, 5);
    EXPECT_EQ(output.statusText().find("verdanta-secret"), std::string::npos);
}

TEST(StreamOutput, SizeChangeReconnectsWithANewEncoder) {
    int port = test::freePort(true);
    StreamOutput output(srtListenerUrl(port, 120), 12, 25);
    Feeder feeder(output.slot, 640, 360);
    std::string url = "srt://127.0.0.1:" + std::to_string(port);

    TempFile file(".yuv");
    // A thousand frames are far more than the test lets through, so the reader is still connected
    // when the size changes and does not leave by itself.
    Process reader(test::ffmpegReader(url, 1000, file.path));
    ASSERT_TRUE(eventually([&] { return output.isSending(); }, 20)) << output.statusText();
    feeder.resize(320, 180);
    // The old stream ends and the next connection waits for a receiver at once.
    EXPECT_TRUE(eventually([&] { return !output.isSending(); }, 10));
    // The exit code is not checked, since the stream ends well short of the thousand frames asked
    // for.
    reader.wait(10);
    // A change of size is a planned restart and must not be reported like a failed connection.
    EXPECT_FALSE(statusHas(output, "Trying again."));
    // The new receiver expects the new size. Five frames of 640x360 hold as many pixels as twenty
    // of 320x180, so a stream still in the old size would not pass as five good frames.
    expectReceives(url, 320, 180, 5);
}

// What ffprobe, as a receiver, says of the video's field order ("progressive", "tt", "bb").
std::string probedFieldOrder(const std::string& url) {
    Process probe({"ffprobe", "-v", "error", "-analyzeduration", "500000", "-select_streams", "v:0", "-show_entries",
                   "stream=field_order", "-of", "default=noprint_wrappers=1:nokey=1", url});
    // The failure is returned as text, so the caller's comparison fails and prints ffprobe's own
    // message.
    if (probe.wait(30) != 0)
        return "ffprobe failed: " + probe.output();
    std::string text = probe.output();
    // Output such as "tt", a line break and "tt" again gives "tt". Without a line break find
    // returns npos and the whole text is kept.
    return text.substr(0, text.find('\n')); // the stream is listed again under its program
}

TEST(StreamOutput, WovenFramesGoOutInterlacedInTheirFieldOrder) {
    int port = test::freePort(true);
    StreamOutput output(srtListenerUrl(port, 120), 8, 25);
    Feeder feeder(output.slot, 720, 576);
    std::string url = "srt://127.0.0.1:" + std::to_string(port);
    struct Case {
        FieldOrder fields;
        const char* probed;
    } cases[] = {
        {FieldOrder::TopFirst, "tt"},
        {FieldOrder::BottomFirst, "bb"},
        {FieldOrder::Progressive, "progressive"},
        {FieldOrder::TopFirst, "tt"},
    };
    // Each change of field order opens the encoder again in the new mode.
    for (const Case& c : cases) {
        feeder.weave(c.fields);
        // In the first round nothing has connected yet, so this holds at once. In later rounds it
        // waits for the connection of the previous probe to end before the next probe may call.
        ASSERT_TRUE(eventually([&] { return !output.isSending(); }, 10));
        ASSERT_TRUE(eventually([&] { return statusIs(output, "Waiting for a receiver to connect"); }, 10))
            << output.statusText();
        EXPECT_EQ(probedFieldOrder(url), c.probed) << int(c.fields);
    }
}

TEST(StreamOutput, SrtCallerSendsToAListeningReceiver) {
    int port = test::freePort(true);
    TempFile file(".yuv");
    // Here the roles are swapped: the receiver listens and the output calls. Starting the process
    // does not mean its port is open yet, and a call that comes too early is made up for by the
    // output's retries.
    Process receiver(test::ffmpegReader("srt://127.0.0.1:" + std::to_string(port) + "?mode=listener", 8, file.path));
    StreamOutput output(srtCallerUrl("srt://127.0.0.1:" + std::to_string(port), 120), 12, 25);
    Feeder feeder(output.slot, 640, 360);
    ASSERT_EQ(receiver.wait(60), 0) << receiver.output() << output.statusText();
    auto received = test::readRawFrames(file.path, 640, 360);
    ASSERT_EQ(received.size(), 8u);
    EXPECT_GT(test::psnr(*test::stillFrame(640, 360), received.back()), 30);
}

TEST(StreamOutput, CallerToASilentAddressSaysSoAndTriesAgain) {
    int port = test::freePort(true);
    StreamOutput output("srt://127.0.0.1:" + std::to_string(port), 4, 25);
    Feeder feeder(output.slot, 320, 180);
    ASSERT_TRUE(eventually([&] { return statusHas(output, "Trying again."); }, 20)) << output.statusText();
    // One reading serves both checks below, since the status can change between two calls.
    std::string text = output.statusText();
    // rfind with position 0 can match only at the very start, so this tests a prefix. The reason
    // in the brackets is left unchecked; the next line compares the last 16 characters, the length
    // of "). Trying again.".
    EXPECT_EQ(text.rfind("No answer from this address (", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 16), "). Trying again.") << text;
    // After the pause it connects again.
    EXPECT_TRUE(eventually([&] { return statusIs(output, "Connecting"); }, 10)) << output.statusText();
    EXPECT_FALSE(output.isSending());
}

TEST(StreamOutput, ListenerOnAPortInUseSaysSo) {
    // SRT runs over UDP, so a datagram socket is what takes the port away from the listener.
    int blocker = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    // The port is still zero here, which lets the system choose a free one; getsockname then
    // writes the chosen port back into the address. Binding to every interface makes it clash with
    // the listener's 0.0.0.0.
    ASSERT_EQ(bind(blocker, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    getsockname(blocker, reinterpret_cast<sockaddr*>(&address), &length);
    StreamOutput output(srtListenerUrl(ntohs(address.sin_port), 120), 4, 25);
    Feeder feeder(output.slot, 320, 180);
    EXPECT_TRUE(eventually(
        [&] {
            return statusIs(output, "The port could not be opened. Another program may be using it. Trying again.");
        },
        10))
        << output.statusText();
    // The socket stays open until the status has been checked, as closing it earlier would let a
    // retry succeed.
    close(blocker);
}

TEST(StreamOutput, PushToNoServerIsRefusedAndTriedAgain) {
    // Nothing listens on this TCP port, so loopback refuses the connection at once. A silent SRT
    // address gives no such reply, which is why its status speaks of no answer instead.
    StreamOutput output("rtsp://127.0.0.1:" + std::to_string(test::freePort(false)) + "/live", 4, 25);
    Feeder feeder(output.slot, 320, 180);
    EXPECT_TRUE(eventually(
        [&] { return statusIs(output, "The receiver refused the stream (Connection refused). Trying again."); }, 20))
        << output.statusText();
    EXPECT_FALSE(output.isSending());
}

TEST(StreamOutput, StoppingAWaitingListenerReturns) {
    // Held by pointer so that the test can destroy the output at a chosen moment, while it is
    // waiting for a receiver.
    auto output = std::make_unique<StreamOutput>(srtListenerUrl(test::freePort(true), 120), 4, 25);
    Feeder feeder(output->slot, 320, 180);
    ASSERT_TRUE(eventually([&] { return statusIs(*output, "Waiting for a receiver to connect"); }, 10));
    output.reset(); // would hang if the wait ignored the stop flag
}

TEST(StreamOutput, PushesToAnRtspServer) {
    int port = test::freePort(false);
    std::string url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
    TempFile file(".yuv");
    // With the listen flag FFmpeg's RTSP reader acts as the server and accepts the stream pushed
    // to it. It exits after 8 frames, which also provides the lost server for the last check.
    Process server(test::ffmpegReader(url, 8, file.path, {"-rtsp_flags", "listen", "-rtsp_transport", "tcp"}));
    StreamOutput output(url, 12, 25);
    Feeder feeder(output.slot, 640, 360);
    ASSERT_EQ(server.wait(60), 0) << server.output() << output.statusText();
    auto received = test::readRawFrames(file.path, 640, 360);
    ASSERT_EQ(received.size(), 8u);
    EXPECT_GT(test::psnr(*test::stillFrame(640, 360), received.back()), 30);
    // The server went away: the push reports it and tries again.
    EXPECT_TRUE(eventually([&] { return statusHas(output, "Trying again."); }, 20)) << output.statusText();
}

} // namespace
} // namespace vdt
