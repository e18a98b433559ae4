// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "panels/input_panel.h"
#include "panels/operator_frame.h"

using namespace vdt;

TEST(InputPanel, StreamButtonNeedsAnExactLowerCasePrefix) {
    struct Case {
        const char* text;
        bool accepted;
    };
    const Case cases[] = {
        {"rtsp://10.0.0.5:8554/live", true},
        {"srt://192.168.1.20:9000", true},
        {"rtsp://", true},
        {"RTSP://10.0.0.5/live", false},
        {"Srt://host:9000", false},
        {"rtsp:/", false},
        {"srt:", false},
        {"", false},
        {" rtsp://host", false},
        {"http://host/stream", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamAddressAccepted(c.text), c.accepted) << '"' << c.text << '"';
}

TEST(InputPanel, StreamAddressesAreCheckedBeforeTheyAreTried) {
    struct Case {
        const char* text;
        const char* problem;
    };
    const Case cases[] = {
        {"srt://host:9000", ""},
        {"srt://10.0.0.5:9000?latency=200", ""},
        {"srt://:9000?mode=listener", ""},
        {"srt://[::1]:9000", ""},
        {"rtsp://camera/live", ""},
        {"rtsp://user:secret@camera:8554/live", ""},
        {"", "Type an rtsp:// or srt:// address."},
        {"srt://host", "An SRT address needs a port, like srt://host:9000."},
        {"srt://user@host/x", "An SRT address needs a port, like srt://host:9000."},
        {"srt://:9000", "The address needs a host, like srt://host:9000."},
        {"rtsp:///live", "The address needs a host, like rtsp://host/stream."},
        {"http://host/stream", "Only rtsp:// and srt:// addresses can be opened, like srt://host:9000."},
        {"SRT://host:9000", "Only rtsp:// and srt:// addresses can be opened, like srt://host:9000."},
        {"srt://host:", "The address ends in a colon without a port after it."},
        {"srt://host:70000", "The port must be a number from 1 to 65535."},
        {"srt://host:90a", "The port must be a number from 1 to 65535."},
        {"srt://[::1:9000", "The address's host has an opening [ without its closing ]."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(streamAddressProblem(c.text), c.problem) << '"' << c.text << '"';
}

TEST(InputPanel, OpenedFilesGoWhereTheirExtensionSays) {
    struct Case {
        const char* path;
        Tab tab;
        bool inputOpen;
        size_t graphics;
        FileRoute route;
    };
    const Case cases[] = {
        {"/m/final.vdt", Tab::Input, false, 1, FileRoute::Setup},
        {"/m/FINAL.VDT", Tab::Graphic, true, 1, FileRoute::Setup},
        {"/m/match.mp4", Tab::Input, false, 1, FileRoute::Input},
        {"/m/match.MKV", Tab::Graphic, false, 1, FileRoute::Input},    // no input open yet
        {"/m/advert.webm", Tab::Graphic, true, 3, FileRoute::Graphic}, // a video graphic
        {"/m/advert.webm", Tab::Graphic, true, 8, FileRoute::Input},   // eight graphics already
        {"/m/advert.mov", Tab::Field, true, 3, FileRoute::Input},      // not on the Graphic tab
        {"/m/logo.png", Tab::Input, false, 1, FileRoute::Graphic},
        {"/m/noextension", Tab::Input, false, 1, FileRoute::Graphic},
        {"/m.d/clip.ts", Tab::Input, false, 1, FileRoute::Input},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routeForFile(c.path, c.tab, c.inputOpen, c.graphics), c.route) << c.path;
}

TEST(InputPanel, ChoicesCarryTheirKindNameAndValue) {
    EXPECT_EQ(fileChoice("/home/op/videos/match one.mp4"),
              (InputChoice{InputKind::File, "match one.mp4", "/home/op/videos/match one.mp4", 0}));
    EXPECT_EQ(fileChoice("C:\\clips\\a.mov").name, "a.mov");
    EXPECT_EQ(streamChoice("srt://h:9000?passphrase=x"),
              (InputChoice{InputKind::Stream, "Network stream", "srt://h:9000?passphrase=x", 0}));
    EXPECT_EQ(demoChoice(), (InputChoice{InputKind::Demo, "Demo pitch", "", 0}));
}

TEST(StatusBar, ValuesFollowTheSourceVideoAndTracking) {
    EngineStatus status;
    auto values = statusBarValues(false, status, false);
    EXPECT_EQ(values[0].text, "-");
    EXPECT_EQ(values[1].text, "-");
    EXPECT_EQ(values[2].text, "-");
    EXPECT_EQ(values[3].text, "Off");

    status.hasVideo = true;
    EXPECT_EQ(statusBarValues(false, status, false)[1].text, "-") << "video without a source";
    status.averageDelay = 12.34;
    status.framesPerSecond = 29.97;
    struct Case {
        bool tracked;
        float quality;
        const char* text;
        uint32_t colour;
    };
    const Case cases[] = {
        {false, 0.9f, "Lost", 0xE84848},
        {true, 0.36f, "Good", 0x2EC48E},
        {true, 0.35f, "Fair", 0xF0B040},
    };
    for (const Case& c : cases) {
        status.tracking.tracked = c.tracked;
        status.tracking.quality = c.quality;
        values = statusBarValues(true, status, true);
        EXPECT_EQ(values[0].text, "12.3 ms");
        EXPECT_EQ(values[1].text, "30.0 fps");
        EXPECT_EQ(values[2].text, c.text);
        EXPECT_EQ(values[2].colour, c.colour);
        EXPECT_EQ(values[3].text, "On");
    }
}

TEST(Preview, PlaceholderAndLetterboxedFit) {
    EXPECT_EQ(placeholderText(false, "Opening the video", ""), "Choose an input to begin");
    EXPECT_EQ(placeholderText(true, "", ""), "Waiting for video");
    EXPECT_EQ(placeholderText(true, "Opening the video", ""), "Opening the video");
    EXPECT_EQ(placeholderText(true, "Opening the video", "Shader Convert: 0:1 error"), "Shader Convert: 0:1 error");

    PictureFit wide = fitPicture(100, 50, 800, 800, 1920, 1080); // bars above and below
    EXPECT_DOUBLE_EQ(wide.k, 800.0 / 1920);
    EXPECT_DOUBLE_EQ(wide.x, 100);
    EXPECT_DOUBLE_EQ(wide.y, 50 + (800 - 450) / 2.0);
    PictureFit tall = fitPicture(0, 0, 1000, 450, 1920, 1080); // bars left and right
    EXPECT_DOUBLE_EQ(tall.y, 0);
    EXPECT_DOUBLE_EQ(tall.x, (1000 - 800) / 2.0);
}
