// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Starts the real program on the demo pitch under a private X server, looks at
// what it shows and ends it with SIGTERM.
#include <gtest/gtest.h>

#include "tests/app/program_window.h"

using namespace program_test;

// The measures of the layout at 96 DPI: the preview starts at 468, 24 and ends
// 16 from the right and 64 from the bottom; the status bar's "Speed" value
// sits 110 right of the preview's left edge.
TEST_F(OperatorWindow, ShowsTheDemoPitchAndEndsCleanlyOnSigterm) {
    EXPECT_EQ(window.width, 1360);
    EXPECT_EQ(window.height, 820);
    int w = window.width, h = window.height;
    cv::Rect speed(468 + 110, h - 44, 110, 28), preview(468, 24, w - 468 - 16, h - 88);
    cv::Mat shot = grabUntil(
        [&](const cv::Mat& picture) { return textWidth(picture, speed) > 30 && grassShare(picture, preview) > 0.2; });
    ASSERT_FALSE(shot.empty());
    cv::imwrite(std::string(VDT_BUILD_DIR) + "/operator-window.png", shot);
    EXPECT_GT(textWidth(shot, speed), 30) << "the status bar shows no frame rate (only \"-\")";
    EXPECT_GT(grassShare(shot, preview), 0.2) << "the preview does not show the demo pitch";
    cv::Scalar mean, deviation;
    cv::meanStdDev(shot(preview), mean, deviation);
    EXPECT_GT(deviation[1], 5) << "the preview is one flat colour";
    expectCleanEnd(SIGTERM);
}

TEST_F(OperatorWindow, AWindowDestroyedFromOutsideEndsTheProgramCleanly) {
    ASSERT_FALSE(grabUntil([](const cv::Mat&) { return true; }).empty());
    XDestroyWindow(display, window.window); // as `xdotool windowclose` does
    XSync(display, False);
    std::optional<int> status = waitFor(program, std::chrono::seconds(30));
    if (status)
        program = -1;
    ASSERT_TRUE(status) << "the program went on after its window was destroyed";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0) << "the shut-down order did not finish";
}

TEST_F(OperatorWindow, OnAirButtonF1AndTabs) {
    int w = window.width, h = window.height;
    cv::Point button(w - 16 - 190 + 20, h - 10 - 44 + 6); // inside the button, clear of its label
    cv::Point fieldTab(10 + 5, 82 + 78 + 5);              // inside tab 2, clear of its text
    auto colourAt = [&](cv::Point at, uint32_t rgb) {
        return [=](const cv::Mat& shot) { return near(shot.at<cv::Vec3b>(at), rgb); };
    };
    cv::Mat shot = grabUntil(colourAt(button, 0xE84848));
    EXPECT_TRUE(near(shot.at<cv::Vec3b>(button), 0xE84848)) << "on air at start: red";

    tapKey(XK_F1);
    shot = grabUntil(colourAt(button, 0x343A42));
    EXPECT_TRUE(near(shot.at<cv::Vec3b>(button), 0x343A42)) << "F1 takes the graphic off: grey";

    // The pointer leaves only once the click has been taken: a release off the
    // button, within the same slow frame as the press, is no click.
    click(button.x, button.y);
    grabUntil([&](const cv::Mat& picture) {
        return near(picture.at<cv::Vec3b>(button), 0xE84848) || near(picture.at<cv::Vec3b>(button), 0xF26060);
    });
    XTestFakeMotionEvent(display, -1, window.x + w / 2, window.y + h / 2, CurrentTime); // off the button's hover
    shot = grabUntil(colourAt(button, 0xE84848));
    EXPECT_TRUE(near(shot.at<cv::Vec3b>(button), 0xE84848)) << "a click puts it on again";

    click(fieldTab.x, fieldTab.y);
    grabUntil(colourAt(fieldTab, 0x242A30));
    XTestFakeMotionEvent(display, -1, window.x + w / 2, window.y + h / 2, CurrentTime);
    cv::Point inputTab(15, 87);
    shot = grabUntil([&](const cv::Mat& picture) {
        return near(picture.at<cv::Vec3b>(fieldTab), 0x242A30) && !near(picture.at<cv::Vec3b>(inputTab), 0x242A30);
    });
    EXPECT_TRUE(near(shot.at<cv::Vec3b>(fieldTab), 0x242A30)) << "the Field tab is selected";
    EXPECT_FALSE(near(shot.at<cv::Vec3b>(inputTab), 0x242A30)) << "the Input tab is not";
    expectCleanEnd(SIGINT);
}

TEST(OperatorWindowStart, WithoutADesktopItSaysSoAndExitsWithOne) {
    pid_t program = startProgram({"DISPLAY=:9999"}, "operator-window-nodisplay.log");
    ASSERT_GT(program, 0);
    std::optional<int> status = waitFor(program, std::chrono::seconds(60));
    if (!status)
        kill(program, SIGKILL);
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    FILE* log = std::fopen((std::string(VDT_BUILD_DIR) + "/operator-window-nodisplay.log").c_str(), "r");
    ASSERT_TRUE(log);
    char text[512] = {};
    size_t got = std::fread(text, 1, sizeof text - 1, log);
    std::fclose(log);
    EXPECT_NE(std::string(text, got).find("Verdanta: Could not reach the desktop"), std::string::npos) << text;
}

TEST(OperatorWindowStart, DesktopDpiScalesTheWindowAndItsMinimumSize) {
    PrivateDisplay x("2560x1440x24");
    ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(x.name.c_str());
    ASSERT_NE(display, nullptr);
    // The desktop's font DPI, as xrdb would set it; Xvfb gives SDL no DPI of its own.
    const char resources[] = "Xft.dpi:\t144\n";
    XChangeProperty(display, DefaultRootWindow(display), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(resources), int(sizeof resources - 1));
    XSync(display, False);
    std::string cache = std::string(VDT_BUILD_DIR) + "/mesa-cache";
    pid_t program = startProgram({"DISPLAY=" + x.name, "MESA_SHADER_CACHE_DIR=" + cache, "GDK_SCALE="}, "dpi.log");
    ASSERT_GT(program, 0);
    std::optional<Found> window;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && !window) {
        window = findWindow(display, DefaultRootWindow(display), "Verdanta");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (window) {
        EXPECT_EQ(window->width, 2040);
        EXPECT_EQ(window->height, 1230);
        XSizeHints hints{};
        long supplied = 0;
        ASSERT_TRUE(XGetWMNormalHints(display, window->window, &hints, &supplied));
        EXPECT_TRUE(hints.flags & PMinSize);
        EXPECT_EQ(hints.min_width, 1536);
        EXPECT_EQ(hints.min_height, 960);
    }
    XCloseDisplay(display);
    std::optional<int> status = stopProgram(program, SIGTERM);
    ASSERT_TRUE(window) << "no window titled Verdanta";
    ASSERT_TRUE(status && WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

TEST_F(OperatorWindow, FullScreenOutputShowsThePictureAndEscClosesIt) {
    // The demo pitch in the preview first: the window is drawing before the Output tab is clicked.
    cv::Rect preview(468, 24, window.width - 468 - 16, window.height - 88);
    grabUntil([&](const cv::Mat& picture) { return grassShare(picture, preview) > 0.2; });
    click(10 + 5, 82 + 78 * 3 + 5); // the Output tab
    XTestFakeMotionEvent(display, -1, window.x + window.width / 2, window.y + window.height / 2, CurrentTime);
    // The display section comes first, so its Start button is the panel's first green one.
    std::optional<cv::Point> start;
    grabUntil([&](const cv::Mat& shot) {
        for (int y = 0; y < shot.rows && !start; y++)
            if (near(shot.at<cv::Vec3b>(y, 112 + 170), 0x2EC48E))
                start = cv::Point(112 + 170, y + 4);
        return start.has_value();
    });
    ASSERT_TRUE(start) << "no Start full-screen output button";
    click(start->x, start->y);

    std::optional<Found> output;
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < deadline && !output) {
        output = findWindow(display, DefaultRootWindow(display), "Verdanta output");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(output) << "no window titled Verdanta output";
    EXPECT_EQ(output->x, 0);
    EXPECT_EQ(output->y, 0);
    EXPECT_EQ(output->width, 1600);
    EXPECT_EQ(output->height, 900);
    // The picture fills the window (16:9 into 16:9), out to where the operator
    // window does not reach: the bottom rows show the pitch.
    cv::Rect bottom(0, output->height - 20, output->width, 20);
    cv::Mat shot;
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
        shot = grab(display, *output);
        if (!shot.empty() && grassShare(shot, bottom) > 0.5)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    cv::imwrite(std::string(VDT_BUILD_DIR) + "/full-screen-output.png", shot);
    EXPECT_GT(grassShare(shot, bottom), 0.5) << "the full-screen window does not show the demo pitch";

    XSetInputFocus(display, output->window, RevertToParent, CurrentTime);
    XSync(display, False);
    tapKey(XK_Escape);
    bool gone = false;
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until && !gone;) {
        gone = !findWindow(display, DefaultRootWindow(display), "Verdanta output");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(gone) << "Esc did not close the full-screen window";
    expectCleanEnd(SIGTERM);
}

// "Save setup" and "Open setup" through the file dialog: a stand-in for
// zenity answers the save dialog with one path and the open dialog with the
// setup made by the fixture.
class OperatorWindowWithDialogs : public OperatorWindowWithSetup {
protected:
    void SetUp() override {
        folder = std::string(VDT_BUILD_DIR) + "/operator-window-dialogs";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        savePath = folder + "/saved from the window.vdt";
        std::filesystem::remove(savePath);
        std::string opened = openedSetupPath();
        {
            std::ofstream script(folder + "/zenity");
            script << "#!/bin/sh\ncase \"$*\" in *--save*) echo \"" << savePath << "\" ;; *) echo \"" << opened
                   << "\" ;; esac\n";
        }
        std::filesystem::permissions(folder + "/zenity", std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        environment = {"PATH=" + folder + ":" + (path ? path : "/usr/bin:/bin")};
        openOnStart = false;
        OperatorWindowWithSetup::SetUp();
    }
    std::string folder, savePath;
};

TEST_F(OperatorWindowWithSetup, OpensTheSetupOfTheCommandLineAndSavesItAgainWithCtrlS) {
    int w = window.width, h = window.height;
    cv::Rect preview(468, 24, w - 468 - 16, h - 88);
    cv::Mat shot = grabUntil([&](const cv::Mat& picture) { return magentaShare(picture, preview) > 0.05; });
    EXPECT_GT(magentaShare(shot, preview), 0.05) << "the opened graphic is not in the preview";
    EXPECT_GT(grassShare(shot, preview), 0.1) << "the demo pitch stopped";

    // Ctrl+S saves again under the same name, without a dialog.
    std::filesystem::remove(path);
    KeyCode control = XKeysymToKeycode(display, XK_Control_L), s = XKeysymToKeycode(display, XK_s);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, s, True, CurrentTime);
    XTestFakeKeyEvent(display, s, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
    for (auto until = Clock::now() + std::chrono::seconds(30); Clock::now() < until && !std::filesystem::exists(path);)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    vdt::Setup saved;
    ASSERT_EQ(vdt::readSetupFile(path, saved), "") << "Ctrl+S did not save the opened setup again";
    ASSERT_EQ(saved.contents.size(), 1u);
    EXPECT_EQ(saved.contents[0].name, "Magenta");
    EXPECT_TRUE(saved.scene.graphics[0].onScreen);
    expectCleanEnd(SIGTERM);
}

TEST_F(OperatorWindowWithDialogs, SaveSetupAndOpenSetupGoThroughTheDialog) {
    int w = window.width, h = window.height;
    cv::Rect preview(468, 24, w - 468 - 16, h - 88);
    grabUntil([&](const cv::Mat& picture) { return grassShare(picture, preview) > 0.2; });
    // The pointer stays on each button until its click has had its effect: a
    // release off the button within the press's slow frame is no click.
    click(56, h - 30); // "Save setup"
    for (auto until = Clock::now() + std::chrono::seconds(30);
         Clock::now() < until && !std::filesystem::exists(savePath);)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    XTestFakeMotionEvent(display, -1, window.x + w / 2, window.y + h / 2, CurrentTime);
    XSync(display, False);
    vdt::Setup saved;
    ASSERT_EQ(vdt::readSetupFile(savePath, saved), "") << "\"Save setup\" wrote no setup";
    ASSERT_EQ(saved.contents.size(), 1u);
    EXPECT_EQ(saved.contents[0].name, "Sample logo");
    EXPECT_EQ(saved.inputChoice.kind, vdt::InputKind::Demo);

    click(56, h - 74); // "Open setup"
    cv::Mat shot = grabUntil([&](const cv::Mat& picture) { return magentaShare(picture, preview) > 0.05; });
    EXPECT_GT(magentaShare(shot, preview), 0.05) << "the opened graphic is not in the preview";
    expectCleanEnd(SIGTERM);
}

// On a desktop of the smallest size the window accepts, the status bar closes
// up before the on-air button: nothing of its text reaches the button.
TEST(OperatorWindowStart, AtTheSmallestSizeTheStatusBarStopsBeforeTheOnAirButton) {
    PrivateDisplay x("1024x640x24");
    ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
    Display* display = XOpenDisplay(x.name.c_str());
    ASSERT_NE(display, nullptr);
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    std::string cache = std::string(VDT_BUILD_DIR) + "/mesa-cache";
    pid_t program = startProgram({"DISPLAY=" + x.name, "MESA_SHADER_CACHE_DIR=" + cache}, "smallest.log");
    ASSERT_GT(program, 0);
    std::optional<Found> window;
    cv::Mat shot;
    int w = 1024, h = 640;
    cv::Rect output(468 + 270, h - 44, 60, 28);      // where the closed-up "Output" value stands
    cv::Rect gap(w - 16 - 190 - 12, h - 60, 12, 50); // between the status bar and the button
    for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
        if (!window)
            window = findWindow(display, DefaultRootWindow(display), "Verdanta");
        if (window && window->width == w) {
            shot = grab(display, *window);
            if (!shot.empty() && textWidth(shot, output) > 10)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    XCloseDisplay(display);
    std::optional<int> status = stopProgram(program, SIGTERM);
    ASSERT_TRUE(window) << "no window titled Verdanta";
    EXPECT_EQ(window->width, w);
    EXPECT_EQ(window->height, h);
    ASSERT_FALSE(shot.empty());
    cv::imwrite(std::string(VDT_BUILD_DIR) + "/operator-window-smallest.png", shot);
    EXPECT_GT(textWidth(shot, output), 10) << "the \"Output\" value is not where the closed-up status bar puts it";
    EXPECT_EQ(textWidth(shot, gap), 0) << "the status bar runs into the on-air button";
    ASSERT_TRUE(status && WIFEXITED(*status));
}
