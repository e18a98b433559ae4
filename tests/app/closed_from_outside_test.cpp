// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The real program's window closed from outside, as a desktop can: the window
// destroyed (`xdotool windowclose`), the program's X connection killed
// (`xdotool windowkill`) and the X server ending, each with and without a
// window manager (openbox) holding the window, and with the full-screen
// output open, which the engine draws into. Each time the program must end on
// its own with exit code 0 within 2 s; how long it took is printed.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/app/program_window.h"
#include "tests/shared_helpers.h"

using namespace program_test;

namespace {

enum class Closing { WindowDestroyed, ConnectionKilled, ServerEnded };

struct ClosingCase {
    const char* name;
    Closing closing;
    bool windowManager;
    bool fullScreen = false;
};

void PrintTo(const ClosingCase& c, std::ostream* out) {
    *out << c.name;
}

std::string caseName(const ::testing::TestParamInfo<ClosingCase>& info) {
    return info.param.name;
}

constexpr auto endBound = std::chrono::seconds(2);

class ClosedFromOutside : public OperatorWindow, public ::testing::WithParamInterface<ClosingCase> {
protected:
    void SetUp() override {
        if (GetParam().fullScreen)
            arguments = {"--demo", "--output"};
        OperatorWindow::SetUp();
    }
    void TearDown() override {
        OperatorWindow::TearDown();
        if (manager > 0)
            stopProgram(manager, SIGKILL);
    }

    // True once openbox has taken the window over (it sets WM_STATE on it).
    bool manageWithOpenbox() {
        manager = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + x.name}, nullptr);
        if (manager <= 0)
            return false;
        Atom wmState = XInternAtom(display, "WM_STATE", False);
        return vdt::test::eventually(
            [&] {
                Atom type = None;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* data = nullptr;
                bool managed = XGetWindowProperty(display, window.window, wmState, 0, 2, False, wmState, &type, &format,
                                                  &count, &after, &data) == Success &&
                               type == wmState && count > 0;
                if (data)
                    XFree(data);
                return managed;
            },
            30);
    }

    // Runs xdotool on the program's window; true when it succeeded.
    bool xdotool(const char* command) {
        pid_t tool = spawn({"xdotool", command, std::to_string(window.window)}, {"DISPLAY=" + x.name}, nullptr);
        if (tool <= 0)
            return false;
        std::optional<int> status = waitFor(tool, std::chrono::seconds(30));
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    pid_t manager = -1;
};

TEST_P(ClosedFromOutside, EndsTheProgramCleanly) {
    cv::Rect preview(468, 24, window.width - 468 - 16, window.height - 88);
    ASSERT_GT(grassShare(grabUntil([&](const cv::Mat& shot) { return grassShare(shot, preview) > 0.2; }), preview), 0.2)
        << "the demo pitch is not shown";
    if (GetParam().windowManager) {
        ASSERT_TRUE(manageWithOpenbox()) << "openbox did not take the window over";
    }
    waitForTwoFrames(); // drawing goes on under the window manager

    auto sent = Clock::now();
    switch (GetParam().closing) {
    case Closing::WindowDestroyed:
        ASSERT_TRUE(xdotool("windowclose")) << "xdotool could not destroy the window";
        break;
    case Closing::ConnectionKilled:
        ASSERT_TRUE(xdotool("windowkill")) << "xdotool could not kill the program's connection";
        break;
    case Closing::ServerEnded:
        XCloseDisplay(display); // this test's own connection goes first
        display = nullptr;
        x.end();
        break;
    }
    std::optional<int> status = waitFor(program, endBound);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - sent).count();
    if (!status) {
        stopProgram(program, SIGKILL);
        program = -1;
        FAIL() << "the program went on for " << endBound.count() << " s";
    }
    program = -1;
    std::printf("%s: the program ended %.0f ms after\n", GetParam().name, ms);
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the shut-down order did not finish";
}

const ClosingCase closingCases[] = {
    {"WindowDestroyed", Closing::WindowDestroyed, false},
    {"WindowDestroyedUnderOpenbox", Closing::WindowDestroyed, true},
    {"ConnectionKilled", Closing::ConnectionKilled, false},
    {"ConnectionKilledUnderOpenbox", Closing::ConnectionKilled, true},
    {"ServerEnded", Closing::ServerEnded, false},
    {"ServerEndedUnderOpenbox", Closing::ServerEnded, true},
    {"WindowDestroyedWithTheFullScreenOutput", Closing::WindowDestroyed, false, true},
    {"ConnectionKilledWithTheFullScreenOutput", Closing::ConnectionKilled, false, true},
    {"ServerEndedWithTheFullScreenOutputUnderOpenbox", Closing::ServerEnded, true, true},
};

INSTANTIATE_TEST_SUITE_P(EveryWay, ClosedFromOutside, ::testing::ValuesIn(closingCases), caseName);

} // namespace
