// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "frame/log.h"
#include "tests/captured_log.h"

using namespace vdt;

TEST(Log, WritesTopicAndTextToTheFile) {
    test::CapturedLog log;
    logLine("input", "avformat_open_input: Connection refused");
    std::string text = log.text();
    EXPECT_NE(text.find("[input] avformat_open_input: Connection refused\n"), std::string::npos) << text;
}

TEST(Log, DefaultsToTheStateFolder) {
    test::TempFolder state("state");
    std::string folder = state.path.string();
    const char* before = std::getenv("XDG_STATE_HOME");
    std::string saved = before ? before : "";
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    EXPECT_EQ(logFilePath(), folder + "/verdanta/verdanta.log");
    EXPECT_TRUE(std::filesystem::is_directory(folder + "/verdanta"));
    if (before)
        setenv("XDG_STATE_HOME", saved.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

TEST(Log, RotatesAtTenMegabytes) {
    test::CapturedLog log;
    std::string line(1000, 'x');
    for (int i = 0; i < 10 * 1024 + 100; i++)
        logLine("test", line);
    ASSERT_TRUE(std::filesystem::exists(log.file + ".1"));
    EXPECT_GE(std::filesystem::file_size(log.file + ".1"), 10u * 1024 * 1024);
    EXPECT_LT(std::filesystem::file_size(log.file), 1024u * 1024);
}

TEST(Log, SecretsAreTakenOutOfAddresses) {
    struct Case {
        const char* text;
        const char* clean;
    } cases[] = {
        {"srt://host:9000?mode=caller&passphrase=hunter22secret&latency=120",
         "srt://host:9000?mode=caller&passphrase=***&latency=120"},
        {"rtsp://verdanta:topsecret@10.0.0.1:8554/live failed", "rtsp://***@10.0.0.1:8554/live failed"},
        {"Password=abc and PASSPHRASE=def", "Password=*** and PASSPHRASE=***"},
        {"rtsp://host:8554/live", "rtsp://host:8554/live"},
        {"no address here", "no address here"},
        {"avformat_open_input(srt://127.0.0.1:19412?passphrase=hunter22secret): Input/output error",
         "avformat_open_input(srt://127.0.0.1:19412?passphrase=***): Input/output error"},
        {"Lost or could not reach srt://h:1?passphrase=a)b:c)d", "Lost or could not reach srt://h:1?passphrase=***"},
        {"(srt://h:1?passphrase=a)b)c): refused", "(srt://h:1?passphrase=***): refused"},
        {"srt://h:1?pw=abc: refused", "srt://h:1?pw=***: refused"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutSecrets(c.text), c.clean) << c.text;
}
