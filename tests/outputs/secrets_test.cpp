// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The log never holds the SRT passphrase or the receivers' password, whatever
// happens on the connections.
#include <gtest/gtest.h>

#include "outputs/encoded_stream.h"
#include "outputs/rtsp_server.h"
#include "outputs/stream_output.h"
#include "tests/captured_log.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

using test::eventually;
using test::Process;
using test::TempFile;

// Runs a reader on `url` for up to 30 s; whether it got `frames` frames.
bool receives(const std::string& url, int frames, const std::vector<std::string>& options = {}) {
    TempFile file(".yuv");
    Process reader(test::ffmpegReader(url, frames, file.path, options));
    return reader.wait(30) == 0 && test::readRawFrames(file.path, 320, 180).size() == size_t(frames);
}

TEST(OutputLog, HoldsNeitherThePassphraseNorTheReceiversPassword) {
    const std::string passphrase = "srt-secret-4711", password = "rtsp secret 4712";
    test::CapturedLog log;
    {
        auto stream = std::make_shared<EncodedStream>(EncoderSettings{4, 25});
        test::Feeder feeder(stream->slot, 320, 180);
        int srtPort = test::freePort(true), rtspPort = test::freePort(false);
        StreamOutput listener(srtListenerUrl(srtPort, 120) + "&passphrase=" + passphrase, stream);
        RtspServer server(rtspPort, stream, password);
        // A caller to where nobody listens fails and says why.
        StreamOutput caller("srt://127.0.0.1:" + std::to_string(test::freePort(true)) + "?passphrase=" + passphrase,
                            stream);
        ASSERT_TRUE(eventually([&] { return caller.statusText().ends_with("Trying again."); }, 20))
            << caller.statusText();

        std::string srt = "srt://127.0.0.1:" + std::to_string(srtPort) + "?passphrase=";
        EXPECT_FALSE(receives(srt + "wrong-phrase-0000", 2));
        EXPECT_TRUE(receives(srt + passphrase, 2));
        std::string rtsp = "127.0.0.1:" + std::to_string(rtspPort) + "/live";
        std::vector<std::string> tcp = {"-rtsp_transport", "tcp"};
        EXPECT_FALSE(receives("rtsp://verdanta:rtsp%20secret%209999@" + rtsp, 1, tcp));
        EXPECT_TRUE(receives("rtsp://verdanta:rtsp%20secret%204712@" + rtsp, 2, tcp));
    }
    std::string text = log.text();
    EXPECT_NE(text.find("[output]"), std::string::npos) << "nothing was logged";
    EXPECT_NE(text.find("refused a login"), std::string::npos) << text;
    for (const std::string& secret : {passphrase, password, std::string("rtsp%20secret%204712")})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret << " in\n" << text;
}

} // namespace
} // namespace vdt
