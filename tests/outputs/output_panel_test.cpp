// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "outputs/output_panel.h"
#include "outputs/rtsp_server.h"
#include "outputs/stream_output.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

// An output whose state the test sets.
class StandIn final : public Output {
public:
    bool isSending() override { return sending; }
    void show(const std::string& text) { setStatus(text); }
    bool sending = false;
};

TEST(OutputPanel, StartNeedsTheSectionsConditionAndVideo) {
    struct Case {
        SrtMode srtMode;
        const char* srtAddress;
        RtspMode rtspMode;
        const char* rtspAddress;
        const char* rtspPassword;
        bool srt, rtsp;
    } cases[] = {
        {SrtMode::Listener, "", RtspMode::Server, "", "x", true, true},
        {SrtMode::Listener, "", RtspMode::Server, "", "", true, false}, // the server needs a password for its receivers
        {SrtMode::Caller, "", RtspMode::Push, "", "x", false, false},
        {SrtMode::Caller, "srt://10.0.0.2:9000", RtspMode::Push, "rtsp://10.0.0.2/live", "", true, true},
        {SrtMode::Caller, "SRT://10.0.0.2:9000", RtspMode::Push, "http://10.0.0.2/live", "x", false, false},
        {SrtMode::Listener, "garbage", RtspMode::Server, "garbage", "x", true, true},
    };
    for (const Case& c : cases) {
        OutputSettings settings;
        settings.srtMode = c.srtMode;
        settings.srtAddress = c.srtAddress;
        settings.rtspMode = c.rtspMode;
        settings.rtspAddress = c.rtspAddress;
        settings.rtspPassword = c.rtspPassword;
        EXPECT_EQ(srtStartAllowed(settings), c.srt) << c.srtAddress;
        EXPECT_EQ(rtspStartAllowed(settings), c.rtsp) << c.rtspAddress;
        for (bool video : {false, true}) {
            EXPECT_EQ(controlBlock("SRT", nullptr, srtStartAllowed(settings), video).enabled, c.srt && video);
            EXPECT_EQ(controlBlock("RTSP", nullptr, rtspStartAllowed(settings), video).enabled, c.rtsp && video);
        }
    }
    OutputSettings settings;
    EXPECT_TRUE(ndiStartAllowed(settings));
    settings.ndiName.clear();
    EXPECT_FALSE(ndiStartAllowed(settings));
}

TEST(OutputPanel, ControlBlockShowsStatusDelayAndColour) {
    ControlBlock idle = controlBlock("SRT", nullptr, true, true);
    EXPECT_FALSE(idle.running);
    EXPECT_EQ(idle.button, "Start SRT");
    EXPECT_TRUE(idle.highlighted);

    StandIn output;
    output.show("Waiting for a receiver to connect");
    output.delay = 41.6;
    ControlBlock waiting = controlBlock("SRT", &output, true, false);
    EXPECT_TRUE(waiting.running);
    EXPECT_EQ(waiting.button, "Stop SRT");
    EXPECT_FALSE(waiting.highlighted);
    EXPECT_EQ(waiting.statusLine, "Waiting for a receiver to connect");
    EXPECT_EQ(waiting.statusColour.r, waitingOrange.r);

    output.show("Sending, software encoder");
    output.sending = true;
    ControlBlock sending = controlBlock("SRT", &output, true, false);
    EXPECT_EQ(sending.statusLine, "Sending, software encoder. Leaves 42 ms after the frame came in.");
    EXPECT_EQ(sending.statusColour.g, sendingGreen.g);

    // Without input the output still sends, but the operator must see why the picture stands still.
    output.show("No input: sending the last picture.");
    ControlBlock repeating = controlBlock("SRT", &output, true, false);
    EXPECT_EQ(repeating.statusLine, "No input: sending the last picture.");
    EXPECT_EQ(repeating.statusColour.r, waitingOrange.r);
}

TEST(OutputPanel, SettingsAndUrlsOfTheOutputsItStarts) {
    OutputSettings settings;
    settings.srtPort = 80;
    settings.rtspPort = 70000;
    settings.srtLatency = 5000;
    settings.bitrate = 1;
    clampOutputSettings(settings);
    EXPECT_EQ(settings.srtPort, 1024);
    EXPECT_EQ(settings.rtspPort, 65535);
    EXPECT_EQ(settings.srtLatency, 1000);
    EXPECT_EQ(settings.bitrate, 2);

    OutputSettings defaults;
    EXPECT_EQ(srtUrl(defaults), "srt://0.0.0.0:9000?mode=listener&latency=120000");
    defaults.srtMode = SrtMode::Caller;
    defaults.srtAddress = "srt://192.0.2.7:7000?passphrase=0123456789";
    EXPECT_EQ(srtUrl(defaults), "srt://192.0.2.7:7000?passphrase=0123456789&latency=120000");

    EXPECT_EQ(outputFrameRate(4), 25);
    EXPECT_EQ(outputFrameRate(50), 50);

    EXPECT_EQ(srtListenerHint("192.0.2.1", 9000), "The receiver opens srt://192.0.2.1:9000");
    EXPECT_EQ(rtspServerHint("this-computer", 8554),
              "Receivers open rtsp://this-computer:8554/live and log in as verdanta with the password below.");
}

TEST(OutputPanel, StartsTheKindOfOutputTheModesSay) {
    OutputSettings settings;
    settings.rtspPort = test::freePort(false);
    settings.rtspPassword = "goal line";
    auto server = startRtspOutput(settings, 0);
    EXPECT_NE(dynamic_cast<RtspServer*>(server.get()), nullptr);
    EXPECT_TRUE(test::eventually([&] { return server->statusText() == "Waiting for video"; }, 10))
        << server->statusText();
    settings.rtspMode = RtspMode::Push;
    settings.rtspAddress = "rtsp://127.0.0.1:1/live";
    auto push = startRtspOutput(settings, 30);
    auto* stream = dynamic_cast<StreamOutput*>(push.get());
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->url, "rtsp://127.0.0.1:1/live");
    EXPECT_EQ(stream->rate, 30);
    auto srt = startSrtOutput(settings, 0);
    EXPECT_EQ(dynamic_cast<StreamOutput&>(*srt).url, "srt://0.0.0.0:9000?mode=listener&latency=120000");

    auto slots = outputSlots({srt.get(), nullptr, server.get()});
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0], srt->slot);
    EXPECT_EQ(slots[1], server->slot);
}

TEST(OutputPanel, HostAddressIsAPlaceholderUntilTheListIsIn) {
    HostAddress host;
    std::string first = host.text();
    auto addresses = listHostAddresses();
    test::eventually([&] { return host.text() != "this-computer"; }, 5);
    ASSERT_FALSE(addresses.empty());
    EXPECT_TRUE(first == "this-computer" || first == addresses.front());
    EXPECT_EQ(host.text(), addresses.front());
}

} // namespace
} // namespace vdt
