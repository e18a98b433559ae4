// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The program remembers its window's place and the setup it opened in a
// temporary XDG_CONFIG_HOME, and the next run opens the window there.
#include <gtest/gtest.h>

#include "tests/app/program_window.h"
#include "tests/shared_helpers.h"

using namespace program_test;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Without a window manager, and with openbox, which puts the window into a
// frame of its own and places the frame where a window asks to be.
class RememberingWindow : public OperatorWindow, public ::testing::WithParamInterface<bool> {
protected:
    RememberingWindow() {
        std::filesystem::remove_all(config);
        std::filesystem::create_directories(config);
        vdt::Setup saved; // the scene holds one graphic
        vdt::GraphicContent logo;
        logo.name = "Remembered logo";
        logo.picture = cv::Mat(20, 30, CV_8UC4, cv::Scalar(1, 2, 3, 255));
        saved.contents.push_back(logo);
        EXPECT_EQ(vdt::writeSetupFile(saved, setup), "");
        environment = {"XDG_CONFIG_HOME=" + config};
        arguments = {"--demo", "--open=" + setup};
    }
    void TearDown() override {
        OperatorWindow::TearDown();
        if (manager > 0)
            stopProgram(manager, SIGKILL);
    }

    bool managed() {
        Atom wmState = XInternAtom(display, "WM_STATE", False);
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool has = XGetWindowProperty(display, window.window, wmState, 0, 2, False, wmState, &type, &format, &count,
                                      &after, &data) == Success &&
                   type == wmState && count > 0;
        if (data)
            XFree(data);
        return has;
    }

    // The window as it is once `accept` takes it and two frames went by, a minute at most.
    std::optional<Found> windowWhen(const std::function<bool(const Found&)>& accept) {
        for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
            auto found = findWindow(display, DefaultRootWindow(display), "Verdanta");
            if (found && accept(*found)) {
                window = *found;
                waitForTwoFrames();
                return findWindow(display, DefaultRootWindow(display), "Verdanta");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    }

    std::string config = std::string(VDT_BUILD_DIR) + "/" + testFileName() + "-config";
    std::string setup = config + "/Final match.vdt";
    std::string remembered = config + "/verdanta/remembered";
    pid_t manager = -1;
};

bool sameSize(const Found& a, int width, int height) {
    return a.width == width && a.height == height;
}

TEST_P(RememberingWindow, TheNextRunOpensWhereTheWindowWasLeft) {
    if (GetParam()) {
        manager = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + x.name}, nullptr);
        ASSERT_GT(manager, 0);
        ASSERT_TRUE(vdt::test::eventually([&] { return managed(); }, 30)) << "openbox did not take the window over";
    }
    XMoveResizeWindow(display, window.window, 120, 60, 1100, 700);
    XSync(display, False);
    std::optional<Found> left = windowWhen([](const Found& f) { return sameSize(f, 1100, 700) && f.x >= 120; });
    ASSERT_TRUE(left) << "the window did not move";
    // The opened setup is written as soon as it is taken, not only at quit.
    ASSERT_TRUE(
        vdt::test::eventually([&] { return fileText(remembered).find("recent-setup") != std::string::npos; }, 60))
        << fileText(remembered);
    expectCleanEnd(SIGTERM);
    std::string text = fileText(remembered);
    EXPECT_NE(text.find("recent-setup " + setup + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("window 120 60 1100 700\n"), std::string::npos) << text;

    program = startProgram({"DISPLAY=" + x.name, "MESA_SHADER_CACHE_DIR=" + std::string(VDT_BUILD_DIR) + "/mesa-cache",
                            "XDG_CONFIG_HOME=" + config},
                           testFileName() + "-again.log");
    ASSERT_GT(program, 0);
    std::optional<Found> again = windowWhen([](const Found& f) { return f.width > 600; });
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, left->x);
    EXPECT_EQ(again->y, left->y);
    EXPECT_EQ(again->width, 1100);
    EXPECT_EQ(again->height, 700);
    expectCleanEnd(SIGTERM);
}

INSTANTIATE_TEST_SUITE_P(WindowManager, RememberingWindow, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "UnderOpenbox" : "WithoutOne"; });

} // namespace
