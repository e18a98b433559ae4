// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The real program on the demo pitch under a private X server: starting it,
// finding its window, reading what it shows, giving it pointer and keys
// through XTest and ending it with a signal.
#pragma once

#include <gtest/gtest.h>

// OpenCV before X11, whose headers define macros such as COUNT.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "setup/setup_file.h"

extern char** environ;

namespace program_test {

using Clock = std::chrono::steady_clock;

inline pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& extraEnvironment,
                   posix_spawn_file_actions_t* actions) {
    std::vector<std::string> environment(extraEnvironment);
    for (char** entry = environ; *entry; entry++) {
        std::string text = *entry;
        bool replaced = false;
        for (auto& extra : extraEnvironment)
            replaced = replaced || text.starts_with(extra.substr(0, extra.find('=') + 1));
        if (!replaced)
            environment.push_back(text);
    }
    std::vector<char*> argv, envp;
    for (auto& part : command)
        argv.push_back(const_cast<char*>(part.c_str()));
    argv.push_back(nullptr);
    for (auto& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], actions, nullptr, argv.data(), envp.data()) != 0)
        return -1;
    return child;
}

// Waits for a child to end; the exit status, or nothing if it outlived `limit`.
inline std::optional<int> waitFor(pid_t child, std::chrono::seconds limit) {
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
}

// A private X server at 96 DPI, so that the window's measures are known.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const char* screen = "1600x900x24") {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, ends[0]);
        server = spawn(
            {"Xvfb", "-displayfd", std::to_string(ends[1]), "-screen", "0", screen, "-dpi", "96", "-nolisten", "tcp"},
            {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        std::string number;
        char c;
        while (server > 0 && read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(ends[0]);
        if (!number.empty())
            name = ":" + number;
    }
    ~PrivateDisplay() { end(); }
    // Ends the server, as a desktop's end would.
    void end() {
        if (server > 0) {
            kill(server, SIGTERM);
            if (!waitFor(server, std::chrono::seconds(10))) {
                kill(server, SIGKILL);
                waitFor(server, std::chrono::seconds(10));
            }
        }
        server = -1;
    }
    std::string name;

private:
    pid_t server = -1;
};

struct Found {
    ::Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

inline std::optional<Found> findWindow(Display* display, ::Window under, const char* title) {
    ::Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, under, &root, &parent, &children, &count))
        return std::nullopt;
    std::optional<Found> found;
    for (unsigned i = 0; i < count && !found; i++) {
        char* name = nullptr;
        XWindowAttributes attributes;
        if (XFetchName(display, children[i], &name) && name && std::strcmp(name, title) == 0 &&
            XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable) {
            Found here{children[i], 0, 0, attributes.width, attributes.height};
            ::Window child;
            XTranslateCoordinates(display, children[i], root, 0, 0, &here.x, &here.y, &child);
            found = here;
        }
        if (name)
            XFree(name);
        if (!found)
            found = findWindow(display, children[i], title);
    }
    if (children)
        XFree(children);
    return found;
}

inline cv::Mat grab(Display* display, const Found& window) {
    XImage* image = XGetImage(display, DefaultRootWindow(display), window.x, window.y, unsigned(window.width),
                              unsigned(window.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    cv::Mat picture(window.height, window.width, CV_8UC3);
    for (int y = 0; y < window.height; y++) {
        for (int x = 0; x < window.width; x++) {
            unsigned long pixel = XGetPixel(image, x, y);
            picture.at<cv::Vec3b>(y, x) = cv::Vec3b(pixel & 0xFF, (pixel >> 8) & 0xFF, (pixel >> 16) & 0xFF);
        }
    }
    XDestroyImage(image);
    return picture;
}

// How wide the light text inside a box is, in pixels.
inline int textWidth(const cv::Mat& picture, cv::Rect box) {
    int first = -1, last = -1;
    for (int x = box.x; x < box.x + box.width; x++) {
        for (int y = box.y; y < box.y + box.height; y++) {
            cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
            if (p[0] > 180 && p[1] > 180 && p[2] > 180) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    return first < 0 ? 0 : last - first + 1;
}

// The share of the box that shows the demo's grass.
inline double grassShare(const cv::Mat& picture, cv::Rect box) {
    int grass = 0;
    for (int y = box.y; y < box.y + box.height; y++) {
        for (int x = box.x; x < box.x + box.width; x++) {
            cv::Vec3b p = picture.at<cv::Vec3b>(y, x); // blue, green, red
            if (p[1] > p[2] + 25 && p[1] > p[0] + 25)
                grass++;
        }
    }
    return double(grass) / double(box.area());
}

// Runs the program with `environment` and its output into the build folder.
// What it remembers goes to an empty folder of its own unless `environment`
// names one, so that no run follows another's.
inline pid_t startProgram(std::vector<std::string> environment, const std::string& logName,
                          const std::vector<std::string>& arguments = {"--demo"}) {
    std::string log = std::string(VDT_BUILD_DIR) + "/" + logName;
    if (std::none_of(environment.begin(), environment.end(),
                     [](const std::string& v) { return v.starts_with("XDG_CONFIG_HOME="); })) {
        std::string config = log + ".config";
        std::filesystem::remove_all(config);
        environment.push_back("XDG_CONFIG_HOME=" + config);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<std::string> command = {VDT_PROGRAM};
    command.insert(command.end(), arguments.begin(), arguments.end());
    pid_t program = spawn(command, environment, &actions);
    posix_spawn_file_actions_destroy(&actions);
    return program;
}

// Sends `signal` and waits for the program to end; its exit status.
inline std::optional<int> stopProgram(pid_t program, int signal) {
    kill(program, signal);
    std::optional<int> status = waitFor(program, std::chrono::seconds(60));
    if (!status) {
        kill(program, SIGKILL);
        waitFor(program, std::chrono::seconds(10));
    }
    return status;
}

// The running test's name as a file name: without the slashes of parameterised tests.
inline std::string testFileName() {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
        if (c == '/')
            c = '-';
    return name;
}

// The program on the demo pitch under a private X server, with its window found.
class OperatorWindow : public ::testing::Test {
protected:
    PrivateDisplay x;
    Display* display = nullptr;
    pid_t program = -1;
    Found window;
    std::vector<std::string> arguments = {"--demo"}; // the program's command line
    std::vector<std::string> environment;            // beside the display and the shader cache

    void SetUp() override {
        ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
        std::string cache = std::string(VDT_BUILD_DIR) + "/mesa-cache";
        std::filesystem::create_directories(cache);
        std::string name = testFileName();
        std::vector<std::string> variables = {"DISPLAY=" + x.name, "MESA_SHADER_CACHE_DIR=" + cache};
        variables.insert(variables.end(), environment.begin(), environment.end());
        program = startProgram(variables, name + ".log", arguments);
        ASSERT_GT(program, 0);
        display = XOpenDisplay(x.name.c_str());
        ASSERT_NE(display, nullptr);
        // A window can go between listing it and asking for its name (SDL's
        // hidden probe window does at start); Xlib's own handler would end
        // this process over it and leave the X server running.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            auto found = findWindow(display, DefaultRootWindow(display), "Verdanta");
            if (found && found->width > 600) {
                window = *found;
                // No window manager hands out the focus here; the toolkit
                // reads the pointer only while its window has it.
                XSetInputFocus(display, window.window, RevertToParent, CurrentTime);
                XSync(display, False);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        FAIL() << "no window titled Verdanta";
    }
    void TearDown() override {
        if (display)
            XCloseDisplay(display);
        if (program > 0)
            stopProgram(program, SIGKILL);
    }
    // Grabs the window until `done` accepts it or a minute has passed.
    template <typename Accept> cv::Mat grabUntil(Accept done) {
        cv::Mat shot;
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            shot = grab(display, window);
            if (!shot.empty() && done(shot))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (!shot.empty())
            cv::imwrite(std::string(VDT_BUILD_DIR) + "/operator-window-last.png", shot);
        return shot;
    }
    void expectCleanEnd(int signal) {
        std::optional<int> status = stopProgram(program, signal);
        program = -1;
        ASSERT_TRUE(status) << "the program did not end after signal " << signal;
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << "the shut-down order did not finish";
    }
    // Waits until the window has shown two new pictures of the demo's moving
    // camera: the frame that drew the second began after the first was on
    // screen, so it has taken every event sent before this call. On a loaded
    // machine a frame can take far longer than any fixed pause. Without a
    // moving picture (no demo) it waits a few seconds.
    void waitForTwoFrames() {
        cv::Rect preview(468, 24, window.width - 468 - 16, window.height - 88);
        cv::Mat last = grab(display, window);
        int changes = 0;
        for (auto until = Clock::now() + std::chrono::seconds(60); changes < 2 && Clock::now() < until;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            cv::Mat now = grab(display, window);
            if (now.empty() || last.empty() || cv::norm(now(preview), last(preview), cv::NORM_INF) == 0) {
                if (changes == 0 && Clock::now() > until - std::chrono::seconds(57))
                    break; // nothing moves in this window
                continue;
            }
            last = now;
            changes++;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Each step gets frames of its own: the toolkit takes a click only when
    // the pointer is still over the button in the frame that sees the release.
    void click(int x, int y) {
        XTestFakeMotionEvent(display, -1, window.x + x, window.y + y, CurrentTime);
        XSync(display, False);
        waitForTwoFrames();
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XSync(display, False);
        waitForTwoFrames();
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        waitForTwoFrames();
    }
    // A quick tap: press and release reach the program together, inside one
    // frame, as they can from an operator on a busy machine.
    void tapKey(KeySym key) {
        KeyCode code = XKeysymToKeycode(display, key);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
};

inline bool near(cv::Vec3b pixel, uint32_t rgb) {
    return std::abs(pixel[2] - int(rgb >> 16)) < 6 && std::abs(pixel[1] - int((rgb >> 8) & 0xFF)) < 6 &&
           std::abs(pixel[0] - int(rgb & 0xFF)) < 6;
}

// The program started with "--open=" on a setup whose one graphic is a
// magenta picture fixed on the screen, so that it shows whatever tracking does.
// One file a test, as tests of the program run side by side.
inline std::string openedSetupPath() {
    return std::string(VDT_BUILD_DIR) + "/" + testFileName() + ".vdt";
}

class OperatorWindowWithSetup : public OperatorWindow {
protected:
    void SetUp() override {
        path = openedSetupPath();
        vdt::Setup setup;
        setup.inputChoice = {vdt::InputKind::Demo, "Demo pitch", "", 0};
        vdt::GraphicSettings graphic;
        graphic.onScreen = true;
        graphic.screenWidth = 0.5f;
        setup.scene.graphics = {graphic};
        vdt::GraphicContent content;
        content.name = "Magenta";
        content.picture = cv::Mat(200, 400, CV_8UC4, cv::Scalar(255, 0, 255, 255));
        setup.contents = {content};
        ASSERT_EQ(vdt::writeSetupFile(setup, path), "");
        if (openOnStart)
            arguments = {"--demo", "--open=\"" + path + "\""};
        OperatorWindow::SetUp();
    }
    void TearDown() override {
        OperatorWindow::TearDown();
        std::filesystem::remove(path);
    }
    std::string path;
    bool openOnStart = true;
};

inline double magentaShare(const cv::Mat& picture, cv::Rect box) {
    int found = 0;
    for (int y = box.y; y < box.y + box.height; y++) {
        for (int x = box.x; x < box.x + box.width; x++) {
            cv::Vec3b p = picture.at<cv::Vec3b>(y, x); // blue, green, red
            if (p[0] > 150 && p[2] > 150 && p[1] < 100)
                found++;
        }
    }
    return double(found) / double(box.area());
}

} // namespace program_test
