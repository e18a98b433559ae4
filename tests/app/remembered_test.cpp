// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the program remembers between runs, in a temporary XDG_CONFIG_HOME:
// one session uses a stream with a password, other output ports and a setup;
// the next finds them offered, without the password. A broken file gives
// what it still holds; a folder that cannot be written is said once; a
// remembered window comes back on a display that is there.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "session/operator_session.h"
#include "session/remembered.h"
#include "setup/setup_file.h"
#include "tests/graphics/test_folder.h"

namespace vdt {

void PrintTo(const WindowPlace& p, std::ostream* out) {
    *out << p.width << "x" << p.height << " at " << p.x << "," << p.y;
}

namespace {

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool stepUntil(OperatorSession& app, const std::function<bool()>& done, double timeoutMs = 20000) {
    double end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        app.step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class Remembering : public TestFolder {
protected:
    void SetUp() override {
        const char* before = std::getenv("XDG_CONFIG_HOME");
        saved = before ? std::optional<std::string>(before) : std::nullopt;
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    void TearDown() override {
        if (saved)
            setenv("XDG_CONFIG_HOME", saved->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
    }
    std::string file() const { return folder.string() + "/verdanta/remembered"; }
    std::optional<std::string> saved;
};

TEST_F(Remembering, TheNextRunIsOfferedTheStreamThePortsAndTheSetupWithoutSecrets) {
    ASSERT_EQ(rememberedFolder(), folder.string() + "/verdanta");
    std::string setup = pathOf("Match.vdt");
    {
        OperatorSession app;
        app.startRemembering(rememberedFolder());
        // Nothing listens there: the sources keep trying, on loopback. The
        // first one's secret is an option of its own, so it is not kept at all.
        app.startInput({InputKind::Stream, "Network stream", "http://127.0.0.1:9/live?password=hidden", 0});
        app.step();
        app.startInput({InputKind::Stream, "Network stream", "rtsp://camera:s3cret@127.0.0.1:9/field", 0});
        ASSERT_TRUE(app.source());
        OutputSettings outputs = app.outputPanel().settings;
        outputs.srtPort = 9123;
        outputs.rtspPort = 8777;
        outputs.rtspPassword = "receivers-secret";
        app.changeOutputSettings(outputs);
        app.saveSetup(setup);
        ASSERT_TRUE(stepUntil(app, [&] { return !app.saving() && std::filesystem::exists(file()); }));
        ASSERT_TRUE(stepUntil(app, [&] { return fileText(file()).find("recent-setup") != std::string::npos; }));
        app.stopForShutdown();
    }
    std::string text = fileText(file());
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    EXPECT_EQ(text.find("receivers-secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("hidden"), std::string::npos) << text;
    EXPECT_NE(text.find("stream-address rtsp://127.0.0.1:9/field"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(file() + ".part"));

    OperatorSession next;
    next.startRemembering(rememberedFolder());
    EXPECT_STREQ(next.streamAddress().data(), "rtsp://127.0.0.1:9/field");
    EXPECT_EQ(next.outputPanel().settings.srtPort, 9123);
    EXPECT_EQ(next.outputPanel().settings.rtspPort, 8777);
    EXPECT_EQ(next.outputPanel().settings.rtspPassword, "");
    EXPECT_EQ(next.recentSetups(), std::vector<std::string>{setup});
    std::filesystem::remove(setup);
    EXPECT_TRUE(next.recentSetups().empty()) << "a setup that is gone is not offered";
}

TEST_F(Remembering, ABrokenFileGivesWhatItStillHolds) {
    std::filesystem::create_directories(folder / "verdanta");
    std::ofstream(file()) << "recent-setup /shows/Final.vdt\n"
                             "srt-port 70000\n"
                             "rtsp-port eight\n"
                             "window 10 20 -5 700\n"
                             "stream-address srt://192.0.2.3:9000?passphrase=written-by-hand&latency=200\n"
                             "stream-address http://192.0.2.4/live?password=also-by-hand\n"
                             "something-new 1 2 3\n"
                             "\n"
                             "recent-setup /shows/Final.vdt\n"
                             "srt-port 9001 9002\n"
                             "recent-setup /shows/Semi";
    Remembered read = readRemembered(rememberedFolder());
    EXPECT_EQ(read.recentSetups, (std::vector<std::string>{"/shows/Final.vdt", "/shows/Semi"}));
    EXPECT_EQ(read.streamAddresses,
              (std::vector<std::string>{"srt://192.0.2.3:9000?latency=200", "http://192.0.2.4/live"}));
    EXPECT_EQ(read.srtPort, 0);
    EXPECT_EQ(read.rtspPort, 0);
    EXPECT_TRUE(read.window.empty());
}

TEST_F(Remembering, AFolderThatCannotBeWrittenIsSaidOnceAndNothingIsLost) {
    std::ofstream(folder / "not-a-folder") << "a file where the folder would go";
    OperatorSession app;
    app.startRemembering((folder / "not-a-folder" / "verdanta").string());
    for (int port : {9301, 9302}) {
        OutputSettings outputs = app.outputPanel().settings;
        outputs.srtPort = port;
        app.changeOutputSettings(outputs);
        app.showMessage("Before");
        stepUntil(
            app, [&] { return app.message() != "Before"; }, 1500);
        if (port == 9301)
            EXPECT_EQ(app.message(), "Verdanta could not keep its settings for the next run: the folder " +
                                         (folder / "not-a-folder" / "verdanta").string() + " could not be made.");
        else
            EXPECT_EQ(app.message(), "Before") << "said once";
        EXPECT_EQ(app.remembered().srtPort, port);
    }
}

TEST(RememberedWindow, ComesBackOnADisplayThatIsThere) {
    const std::vector<WindowPlace> two = {{0, 0, 1920, 1050}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        WindowPlace remembered;
        WindowPlace placed;
    } cases[] = {
        {"inside the first display", {100, 50, 1100, 700}, {100, 50, 1100, 700}},
        {"on the second display", {2000, 100, 1100, 700}, {2000, 100, 1100, 700}},
        {"half off the right edge", {3000, 100, 1100, 700}, {2100, 100, 1100, 700}},
        {"on a display that is gone", {-3000, -2000, 1100, 700}, {0, 0, 1100, 700}},
        {"larger than its display", {1900, 0, 1500, 1200}, {1920, 0, 1280, 1024}},
        {"smaller than the least size", {10, 10, 300, 200}, {10, 10, 1024, 640}},
        {"nothing remembered", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeOnScreen(c.remembered, two, 1024, 640), c.placed) << c.what;
}

} // namespace
} // namespace vdt
