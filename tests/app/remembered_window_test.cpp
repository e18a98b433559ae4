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

class RememberingWindow : public OperatorWindow {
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

    // Until the window has `place` and two frames went by, a minute at most.
    bool windowAt(const Found& place) {
        for (auto until = Clock::now() + std::chrono::seconds(60); Clock::now() < until;) {
            auto found = findWindow(display, DefaultRootWindow(display), "Verdanta");
            if (found && found->x == place.x && found->y == place.y && found->width == place.width &&
                found->height == place.height) {
                window = *found;
                waitForTwoFrames();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string config = std::string(VDT_BUILD_DIR) + "/remembered-window-config";
    std::string setup = config + "/Final match.vdt";
    std::string remembered = config + "/verdanta/remembered";
};

TEST_F(RememberingWindow, TheNextRunOpensWhereTheWindowWasLeft) {
    const Found moved{0, 120, 60, 1100, 700};
    XMoveResizeWindow(display, window.window, moved.x, moved.y, unsigned(moved.width), unsigned(moved.height));
    XSync(display, False);
    ASSERT_TRUE(windowAt(moved));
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
    EXPECT_TRUE(windowAt(moved)) << "the window opened elsewhere";
    expectCleanEnd(SIGTERM);
}

} // namespace
