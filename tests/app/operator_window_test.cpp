// Starts the real program on the demo pitch under a private X server, looks at
// what it shows and ends it with SIGTERM.
#include <gtest/gtest.h>

// OpenCV before X11, whose headers define macros such as COUNT.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(const std::vector<std::string>& command, const std::vector<std::string>& extraEnvironment,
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
std::optional<int> waitFor(pid_t child, std::chrono::seconds limit) {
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
    ~PrivateDisplay() {
        if (server > 0) {
            kill(server, SIGTERM);
            if (!waitFor(server, std::chrono::seconds(10))) {
                kill(server, SIGKILL);
                waitFor(server, std::chrono::seconds(10));
            }
        }
    }
    std::string name;

private:
    pid_t server = -1;
};

struct Found {
    ::Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Found> findWindow(Display* display, ::Window under, const char* title) {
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

cv::Mat grab(Display* display, const Found& window) {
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
int textWidth(const cv::Mat& picture, cv::Rect box) {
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
double grassShare(const cv::Mat& picture, cv::Rect box) {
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
pid_t startProgram(const std::vector<std::string>& environment, const std::string& logName,
                   const std::vector<std::string>& arguments = {"--demo"}) {
    std::string log = std::string(VDT_BUILD_DIR) + "/" + logName;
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
std::optional<int> stopProgram(pid_t program, int signal) {
    kill(program, signal);
    std::optional<int> status = waitFor(program, std::chrono::seconds(60));
    if (!status) {
        kill(program, SIGKILL);
        waitFor(program, std::chrono::seconds(10));
    }
    return status;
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
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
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

bool near(cv::Vec3b pixel, uint32_t rgb) {
    return std::abs(pixel[2] - int(rgb >> 16)) < 6 && std::abs(pixel[1] - int((rgb >> 8) & 0xFF)) < 6 &&
           std::abs(pixel[0] - int(rgb & 0xFF)) < 6;
}

} // namespace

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

namespace {

// The program started with "--open=" on a setup whose one graphic is a
// magenta picture fixed on the screen, so that it shows whatever tracking does.
// One file a test, as tests of the program run side by side.
std::string openedSetupPath() {
    return std::string(VDT_BUILD_DIR) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".vdt";
}

class OperatorWindowWithSetup : public OperatorWindow {
protected:
    void SetUp() override {
        path = openedSetupPath();
        vdt::Setup setup;
        setup.inputChoice = {"demo", "Demo pitch", "", 0};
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

double magentaShare(const cv::Mat& picture, cv::Rect box) {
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

} // namespace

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
    EXPECT_EQ(saved.inputChoice.kind, "demo");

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
