// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// FFmpeg's own log through the program's: warnings and errors reach standard
// error and the log file with their secrets hidden, FFmpeg's chatter does not.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include "frame/log.h"
#include "outputs/ffmpeg_log.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

// Standard error and the program's log go to files of the test's own, and
// FFmpeg's log through ours, while one lives.
class RoutedLog {
public:
    RoutedLog() {
        std::fflush(stderr);
        savedError = dup(STDERR_FILENO);
        FILE* file = std::fopen(errorFile.c_str(), "w");
        dup2(fileno(file), STDERR_FILENO);
        std::fclose(file);
        setLogFile(logFile, true);
        routeFfmpegLog();
    }
    ~RoutedLog() {
        av_log_set_callback(av_log_default_callback);
        setLogFile("");
        std::fflush(stderr);
        dup2(savedError, STDERR_FILENO);
        close(savedError);
    }

    std::string standardError() const {
        std::fflush(stderr);
        return test::fileText(errorFile);
    }
    std::string log() const { return test::fileText(logFile); }

    test::TempFolder folder{"ffmpeg-log"};
    const std::string errorFile = folder.pathOf("stderr.txt"), logFile = folder.pathOf("verdanta.log");

private:
    int savedError = -1;
};

TEST(FfmpegLog, AFailedSrtConnectionNamesItsAddressWithoutThePassphrase) {
    int port = test::freePort(true);
    RoutedLog routed;
    // As an SRT input does, with the passphrase in the address.
    std::string address = "srt://127.0.0.1:" + std::to_string(port) + "?connect_timeout=500&passphrase=";
    AVIOContext* io = nullptr;
    EXPECT_LT(avio_open2(&io, (address + "hidden-words-4711").c_str(), AVIO_FLAG_READ, nullptr, nullptr), 0);
    avio_closep(&io);
    std::string expected = "Connection to " + address + "*** failed";
    for (const std::string& text : {routed.standardError(), routed.log()}) {
        EXPECT_NE(text.find("[ffmpeg] [srt @ "), std::string::npos) << text;
        EXPECT_NE(text.find(expected), std::string::npos) << text;
        EXPECT_EQ(text.find("hidden-words-4711"), std::string::npos) << text;
    }
}

TEST(FfmpegLog, KeepsWarningsAndErrorsWholeAndHidesSecrets) {
    struct Case {
        int level;
        std::vector<const char*> parts; // one line, in as many calls
        const char* logged;             // empty: nothing
    } cases[] = {
        {AV_LOG_INFO, {"Stream #0:0: Video: h264\n"}, ""},
        {AV_LOG_VERBOSE, {"probing\n"}, ""},
        {AV_LOG_WARNING, {"max delay reached. need to consume packet\n"}, "max delay reached. need to consume packet"},
        {AV_LOG_ERROR, {"method DESCRIBE failed: ", "401 Unauthorized\n"}, "method DESCRIBE failed: 401 Unauthorized"},
        {AV_LOG_ERROR,
         {"Could not open rtsp://verdanta:touch%20line@10.0.0.5/live\n"},
         "Could not open rtsp://***@10.0.0.5/live"},
        {AV_LOG_FATAL, {"title \x1b]0;owned\x07 read\r\n"}, "title ?]0;owned? read"},
    };
    for (const Case& c : cases) {
        RoutedLog routed;
        for (const char* part : c.parts)
            av_log(nullptr, c.level, "%s", part);
        std::string text = routed.log();
        if (*c.logged == '\0') {
            EXPECT_EQ(text, "") << c.parts[0];
            continue;
        }
        EXPECT_NE(text.find(std::string("[ffmpeg] ") + c.logged + "\n"), std::string::npos) << text;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(routed.standardError(), text);
    }
}

} // namespace
} // namespace vdt
