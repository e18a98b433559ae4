// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The real program ended by SIGTERM and by SIGINT in each state where
// something could hold its end up: outputs sending to receivers, the tracker
// scanning the field again, a file dialog open as a child process, corners in
// a shape that once stalled the GPU. Each time it must end on its own with
// exit code 0, well within the hang bound; how long it took is printed.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tests/app/program_window.h"
#include "tests/shared_helpers.h"
#include "tests/test_files.h"
#include "tracking/field.h"

using namespace program_test;

namespace {

// Far above the end's own time, far below a program that ignores the signal.
constexpr auto hangBound = std::chrono::seconds(20);

struct StopCase {
    const char* state;
    int signal;
};

void PrintTo(const StopCase& c, std::ostream* out) {
    *out << c.state << (c.signal == SIGTERM ? " with SIGTERM" : " with SIGINT");
}

std::string caseName(const ::testing::TestParamInfo<StopCase>& info) {
    return std::string(info.param.state) + (info.param.signal == SIGTERM ? "Sigterm" : "Sigint");
}

// A program run beside the one under test, ended by the fixture.
struct Helper {
    pid_t pid = -1;
    std::string log;
};

class StopSignal : public OperatorWindow, public ::testing::WithParamInterface<StopCase> {
protected:
    void SetUp() override {
        folder = std::string(VDT_BUILD_DIR) + "/stop-signal-" + testFileName();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        std::string state = GetParam().state;
        vdt::Setup setup;
        setup.inputChoice = {vdt::InputKind::Demo, "Demo pitch", "", 0};
        setup.scene.corners = vdt::defaultCorners(1280, 720); // the demo's picture
        vdt::GraphicContent content;
        content.name = "Red and yellow";
        content.picture = cv::Mat(256, 512, CV_8UC4, cv::Scalar(40, 60, 220, 255));
        cv::rectangle(content.picture, cv::Rect(0, 0, 256, 256), cv::Scalar(220, 200, 30, 255), cv::FILLED);
        setup.contents = {content};
        if (state == "Sending") {
            srtPort = vdt::test::freePort(true);
            rtspPort = vdt::test::freePort(false);
            remotePort = vdt::test::freePort(false);
            setup.outputSettings.srtMode = vdt::SrtMode::Listener;
            setup.outputSettings.srtPort = srtPort;
            setup.outputSettings.rtspMode = vdt::RtspMode::Push;
            setup.outputSettings.rtspAddress = "rtsp://127.0.0.1:" + std::to_string(rtspPort) + "/live";
            // The RTSP receiver listens before the output starts pushing to it.
            startHelper({"ffmpeg", "-nostdin", "-loglevel", "info", "-rtsp_flags", "listen", "-i",
                         setup.outputSettings.rtspAddress, "-f", "null", "-"},
                        "rtsp-receiver");
        }
        if (state == "BadCorners") {
            // The far side far wider than the picture, the horizon inside it,
            // as dragged on the demo's 1280 x 720 picture.
            setup.scene.corners = {cv::Point2f(-4000, 200), cv::Point2f(5280, 200), cv::Point2f(660, 700),
                                   cv::Point2f(620, 700)};
            setup.scene.graphics[0].bend = 1;
            setup.scene.graphics[0].look.playersInFront = true;
        }
        if (state == "Dialog") {
            // A dialog that stays open until it is ended.
            std::ofstream script(folder + "/zenity");
            script << "#!/bin/sh\necho $$ > \"" << folder << "/dialog.pid\"\nexec sleep 600\n";
            script.close();
            std::filesystem::permissions(folder + "/zenity", std::filesystem::perms::owner_all);
            const char* path = std::getenv("PATH");
            environment = {"PATH=" + folder + ":" + (path ? path : "/usr/bin:/bin")};
        }
        std::string setupPath = folder + "/start.vdt";
        ASSERT_EQ(vdt::writeSetupFile(setup, setupPath), "");
        arguments = {"--demo", "--open=\"" + setupPath + "\""};
        if (state == "Scanning" || state == "BadCorners")
            arguments.push_back("--field");
        if (remotePort > 0)
            arguments.push_back("--remote=" + std::to_string(remotePort));
        OperatorWindow::SetUp();
    }

    void TearDown() override {
        for (Helper& helper : helpers)
            if (helper.pid > 0)
                stopProgram(helper.pid, SIGKILL);
        OperatorWindow::TearDown();
    }

    pid_t startHelper(const std::vector<std::string>& command, const std::string& name) {
        Helper helper;
        helper.log = folder + "/" + name + ".log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, helper.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        helper.pid = spawn(command, {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        helpers.push_back(helper);
        return helper.pid;
    }

    // Waits up to a minute for `done`.
    static bool within(const std::function<bool()>& done) { return vdt::test::eventually(done, 60); }

    // A request to the remote control; true when it answered 200.
    bool remoteStep(const std::string& path) {
        std::string answer = folder + "/answer.txt";
        pid_t curl = startHelper({"curl", "-s", "-o", answer, "-w", "%{http_code}", "-X", "POST", "-H",
                                  "Content-Type: application/json", "-d", "{}",
                                  "http://127.0.0.1:" + std::to_string(remotePort) + path},
                                 "curl");
        std::optional<int> status = waitFor(curl, std::chrono::seconds(60));
        helpers.back().pid = -1;
        return status && WIFEXITED(*status) && vdt::test::fileText(helpers.back().log) == "200";
    }

    // The program's first green button on the Field panel: "Scan the field from this picture".
    std::optional<cv::Point> scanButton() {
        std::optional<cv::Point> found;
        grabUntil([&](const cv::Mat& shot) {
            for (int y = 0; y < shot.rows && !found; y++)
                if (near(shot.at<cv::Vec3b>(y, 112 + 170), 0x2EC48E))
                    found = cv::Point(112 + 170, y + 4);
            return found.has_value();
        });
        return found;
    }

    void enterState() {
        cv::Rect preview(468, 24, window.width - 468 - 16, window.height - 88);
        ASSERT_GT(grassShare(grabUntil([&](const cv::Mat& shot) { return grassShare(shot, preview) > 0.2; }), preview),
                  0.2)
            << "the demo pitch is not shown";
        std::string state = GetParam().state;
        if (state == "Sending") {
            ASSERT_TRUE(remoteStep("/api/outputs/rtsp/start")) << "the RTSP output did not start";
            ASSERT_TRUE(remoteStep("/api/outputs/srt/start")) << "the SRT output did not start";
            // The SRT receiver calls the listening output; a call made before
            // the listener was ready fails, and is made again.
            std::vector<std::string> srtReceiver = {
                "ffmpeg", "-nostdin", "-loglevel",
                "info",   "-i",       "srt://127.0.0.1:" + std::to_string(srtPort) + "?mode=caller",
                "-f",     "null",     "-"};
            startHelper(srtReceiver, "srt-receiver");
            size_t srt = helpers.size() - 1;
            auto received = [&](size_t i) {
                return vdt::test::fileText(helpers[i].log).find("frame=") != std::string::npos;
            };
            EXPECT_TRUE(within([&] {
                if (received(srt))
                    return true;
                int status = 0;
                if (waitpid(helpers[srt].pid, &status, WNOHANG) == helpers[srt].pid) {
                    helpers[srt].pid = -1;
                    startHelper(srtReceiver, "srt-receiver");
                    srt = helpers.size() - 1;
                }
                return false;
            })) << "the SRT receiver got no picture";
            EXPECT_TRUE(within([&] { return received(0); })) << "the RTSP receiver got no picture";
        } else if (state == "Scanning") {
            std::optional<cv::Point> scan = scanButton();
            ASSERT_TRUE(scan) << "no \"Scan the field from this picture\" button";
            click(scan->x, scan->y);
        } else if (state == "Dialog") {
            click(56, window.height - 74); // "Open setup"
            ASSERT_TRUE(within([&] { return std::filesystem::exists(folder + "/dialog.pid"); }))
                << "the file dialog did not open";
            dialog = std::stoi(vdt::test::fileText(folder + "/dialog.pid"));
        } else if (state == "BadCorners") {
            waitForTwoFrames(); // the engine draws with the corners opened
        }
    }

    std::string folder;
    int srtPort = -1, rtspPort = -1, remotePort = -1;
    pid_t dialog = -1;
    std::vector<Helper> helpers;
};

TEST_P(StopSignal, EndsTheProgramCleanly) {
    enterState();
    if (HasFatalFailure())
        return;
    auto sent = Clock::now();
    kill(program, GetParam().signal);
    std::optional<int> status = waitFor(program, hangBound);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (!status) {
        stopProgram(program, SIGKILL);
        program = -1;
        FAIL() << "the program went on for " << hangBound.count() << " s after the signal";
    }
    program = -1;
    std::printf("%s: the program ended %.0f ms after %s\n", GetParam().state, ms,
                GetParam().signal == SIGTERM ? "SIGTERM" : "SIGINT");
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the shut-down order did not finish";
    if (dialog > 0) {
        EXPECT_TRUE(within([&] { return kill(dialog, 0) != 0; })) << "the file dialog outlived the program";
    }
}

const StopCase stopCases[] = {
    {"OnTheDemo", SIGTERM},  {"OnTheDemo", SIGINT},  {"Sending", SIGTERM}, {"Sending", SIGINT},
    {"Scanning", SIGTERM},   {"Scanning", SIGINT},   {"Dialog", SIGTERM},  {"Dialog", SIGINT},
    {"BadCorners", SIGTERM}, {"BadCorners", SIGINT},
};

INSTANTIATE_TEST_SUITE_P(EveryState, StopSignal, ::testing::ValuesIn(stopCases), caseName);

} // namespace
