// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fnmatch.h>
#include <fstream>
#include <sys/stat.h>
#include <thread>

#include "graphics/graphics_panel.h"
#include "platform/sizing.h"
#include "platform/window_system.h"
#include "session/input_choices.h"
#include "session/setup_actions.h"
#include "tests/test_files.h"

using namespace vdt;

// The place is worked out from the scale and the work area alone, so the cases need no display.
// Only the origin of the work area tells a second display from the first.
TEST(Sizing, WindowFitsTheWorkAreaAndIsCentred) {
    struct Case {
        float scale;
        ScreenRect work;
        ScreenRect expected;
    };
    // The wanted size is 1360 x 820 times the scale, cut to the work area on each axis by itself
    // and then centred. At scale 1.5 it is 2040 x 1230, so a work area of 2560 x 1400 leaves (2560
    // - 2040) / 2 = 260 at the left and 85 at the top.
    const Case cases[] = {
        {1.0f, {0, 0, 1366, 728}, {3, 0, 1360, 728}},
        {1.5f, {0, 0, 2560, 1400}, {260, 85, 2040, 1230}},
        {1.0f, {0, 0, 1920, 1040}, {280, 110, 1360, 820}},
        {1.0f, {1920, 30, 1280, 690}, {1920, 30, 1280, 690}}, // a second display, smaller than the window
    };
    for (const Case& c : cases)
        EXPECT_EQ(operatorWindowPlace(c.scale, c.work), c.expected) << c.scale << " " << c.work.width;
}

// Both sides grow by the same factor: 1024 x 640 at scale 1.5 is 1536 x 960.
TEST(Sizing, MinimumSizeFollowsTheScale) {
    EXPECT_EQ(minimumWindowSize(1.0f), (WindowSize{1024, 640}));
    EXPECT_EQ(minimumWindowSize(1.5f), (WindowSize{1536, 960}));
}

namespace {

// A folder of stand-in programs for PATH.
class ProgramFolder : public ::testing::Test {
protected:
    vdt::test::TempFolder programs{"programs"};
    // A reference into `programs`, which therefore has to stay declared before it: members are
    // built in the order of their declaration.
    const std::filesystem::path& folder = programs.path;
    void addProgram(const std::string& name) {
        // The unnamed stream is closed at the end of this statement, so the script is fully
        // written before its mode changes.
        std::ofstream(folder / name) << "#!/bin/sh\nexit 0\n";
        // A file made by a stream has no execute permission, and without it the script could not
        // stand in for a program.
        chmod((folder / name).c_str(), 0755);
    }
};

} // namespace

// The steps build on each other: the folder is empty, then holds kdialog, then both. As kdialog is
// still there when zenity arrives, the last step shows which one is preferred and not just which
// one is present.
TEST_F(ProgramFolder, DialogPrefersZenityThenKdialogThenNothing) {
    FileDialog open{"Open a video file", "Video", "*.mp4;*.mov", {}, false};
    // The search path is handed in and not taken from PATH, so dialogs installed on the machine
    // cannot change the result.
    EXPECT_FALSE(dialogCommand(open, folder.string()));

    addProgram("kdialog");
    // The first entry of the search path does not exist, which must not end the search before the
    // folder is reached.
    auto kde = dialogCommand(open, "/nonexistent:" + folder.string());
    ASSERT_TRUE(kde);
    EXPECT_EQ(kde->program, "kdialog");
    // Each letter of a pattern becomes a pair such as [mM], while the 4 stays as it is, and the
    // semicolons between patterns become spaces. With no name suggested, "." stands where the file
    // name would.
    EXPECT_EQ(kde->arguments, (std::vector<std::string>{"--title", "Open a video file", "--getopenfilename", ".",
                                                        "Video (*.[mM][pP]4 *.[mM][oO][vV])\nAll files (*)"}));

    addProgram("zenity");
    auto gnome = dialogCommand(open, folder.string());
    ASSERT_TRUE(gnome);
    EXPECT_EQ(gnome->program, "zenity");
    EXPECT_EQ(gnome->arguments,
              (std::vector<std::string>{"--file-selection", "--title", "Open a video file", "--file-filter",
                                        "Video | *.[mM][pP]4 *.[mM][oO][vV]", "--file-filter", "All files | *"}));

    FileDialog save{"Save the setup", "Verdanta setup", "*.vdt", "match.vdt", true};
    // zenity is still in the folder from the step above, so there is a command to read here.
    EXPECT_EQ(dialogCommand(save, folder.string())->arguments,
              (std::vector<std::string>{"--file-selection", "--title", "Save the setup", "--save",
                                        "--confirm-overwrite", "--filename", "match.vdt", "--file-filter",
                                        "Verdanta setup | *.[vV][dD][tT]", "--file-filter", "All files | *"}));
}

// The dialogs match names as shell patterns do, case and all; the loaders
// take any case. Each filter the panels give must show the names the
// loaders take, whatever their case, and nothing else.
TEST_F(ProgramFolder, DialogFiltersShowNamesOfAnyCase) {
    // Only zenity is put in the folder, because the code below takes its "name | patterns" form of
    // filter apart.
    addProgram("zenity");
    struct Case {
        const char* patterns;
        std::vector<const char*> shown, hidden;
    };
    const Case cases[] = {
        {graphicFilterPatterns,
         {"LOGO.PNG", "logo.png", "Ball.GLB", "crest.Jpeg", "board.WebP"},
         {"LOGO.PNG.txt", "notes.txt"}},
        {videoFilePatterns, {"CLIP0001.MOV", "clip.mp4", "Match.MKV", "a.Ts"}, {"CLIP0001.MOV.xml", "cover.png"}},
        {setupFilterPatterns, {"Match.VDT", "match.vdt", "Final.Vdt"}, {"match.vdt.part", "match.vd"}},
    };
    for (const Case& c : cases) {
        auto command = dialogCommand({"Open", "Files", c.patterns, {}, false}, folder.string());
        ASSERT_TRUE(command);
        const std::vector<std::string>& arguments = command->arguments;
        // Finds the first filter, the one made from the patterns; its value is the argument after
        // it. The filter for all files comes later and is checked at the end.
        auto filter = std::find(arguments.begin(), arguments.end(), "--file-filter");
        ASSERT_NE(filter, arguments.end());
        ASSERT_NE(filter + 1, arguments.end());
        // The 3 skips the separator " | ", leaving just the patterns with spaces between them.
        std::string patterns = (filter + 1)->substr((filter + 1)->find(" | ") + 3);
        std::vector<std::string> each;
        for (size_t start = 0; start < patterns.size();) {
            // After the last pattern `find` gives npos, which `min` turns into the end of the
            // string; `start` then lands past the end and the loop stops.
            size_t end = std::min(patterns.find(' ', start), patterns.size());
            each.push_back(patterns.substr(start, end - start));
            start = end + 1;
        }
        // With no flags fnmatch minds case and must match the whole name, so a pattern ending in
        // .png in any case does not take "LOGO.PNG.txt".
        auto shows = [&](const char* name) {
            return std::any_of(each.begin(), each.end(),
                               [&](const std::string& pattern) { return fnmatch(pattern.c_str(), name, 0) == 0; });
        };
        for (const char* name : c.shown)
            EXPECT_TRUE(shows(name)) << name << " is hidden by " << patterns;
        for (const char* name : c.hidden)
            EXPECT_FALSE(shows(name)) << name << " is shown by " << patterns;
        EXPECT_NE(std::find(arguments.begin(), arguments.end(), "All files | *"), arguments.end())
            << "no \"All files\" choice";
    }
}

TEST_F(ProgramFolder, NoDialogProgramIsReportedAsUnavailable) {
    const char* old = std::getenv("PATH");
    // Copied at once, since the pointer from getenv may no longer hold once setenv changes the
    // variable.
    std::string saved = old ? old : "";
    setenv("PATH", folder.c_str(), 1);
    bool unavailable = false;
    // An empty result alone would not tell a missing dialog program from a cancelled dialog; the
    // flag does.
    auto chosen = chooseFile({"Open a setup", "Verdanta setup", "*.vdt", {}, false}, &unavailable);
    setenv("PATH", saved.c_str(), 1);
    EXPECT_FALSE(chosen);
    EXPECT_TRUE(unavailable);
}

TEST_F(ProgramFolder, WebPagesGoToXdgOpenUnchanged) {
    std::filesystem::path record = folder / "opened.txt";
    std::ofstream(folder / "xdg-open") << "#!/bin/sh\nprintf %s \"$1\" > '" << record.string() << "'\n";
    chmod((folder / "xdg-open").c_str(), 0755);
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", (folder.string() + ":/usr/bin:/bin").c_str(), 1);
    // A shell would act on the &, the $(id) and the semicolon, so an address that arrives whole
    // has not passed through one unquoted.
    const std::string address = "https://example.org/ndi?a=1&b=$(id);x";
    bool started = openWebPage(address);
    // Put back before the assertion, which leaves the test on failure and would hand the changed
    // PATH to later tests.
    setenv("PATH", saved.c_str(), 1);
    ASSERT_TRUE(started);
    std::string opened;
    for (int tries = 0; tries < 500 && opened.empty(); tries++) { // the page opener is not waited for
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // A record that is missing or still empty leaves `opened` empty, and the loop tries again,
        // for about five seconds at most.
        std::ifstream(record) >> opened;
    }
    EXPECT_EQ(opened, address);
}

TEST(Programs, ArgumentsReachTheProgramUnchangedWithoutAShell) {
    std::string output;
    const std::string tricky = "a b; rm -rf / $(id) `x` \"q\" 'p' *";
    // The tricky text is a single argument with spaces, quotes and a star in it. printf puts it
    // before the bar, so splitting or expanding it would change the output.
    EXPECT_EQ(runProgram("printf", {"%s|%s", tricky, "*.vdt"}, &output), 0);
    EXPECT_EQ(output, tricky + "|*.vdt");
}

TEST(Programs, ExitCodesAndMissingPrograms) {
    std::string output;
    EXPECT_EQ(runProgram("false", {}, &output), 1) << "a cancelled dialog exits with 1";
    // A program that cannot be started gives -1, apart from the 1 of a program that ran and
    // failed.
    EXPECT_EQ(runProgram("vdt-no-such-program", {}, &output), -1);
}

TEST(Drops, OnlyTheFirstFileOfADropIsOpened) {
    auto event = [](Uint32 type, const char* file) {
        SDL_Event e{};
        e.type = type;
        // SDL declares the name as a plain char pointer, hence the cast. The names here are string
        // literals, which must be neither written to nor freed.
        e.drop.file = const_cast<char*>(file);
        return e;
    };
    DropFilter filter;
    std::vector<std::string> opened;
    auto feed = [&](const SDL_Event& e) {
        WindowEvent result = filter.translate(e, 1);
        if (result.kind == WindowEvent::Dropped)
            opened.push_back(result.path);
    };
    // Both drops go through the same filter, so the second one shows that it takes a first file
    // again after a drop has ended.
    for (int drop = 0; drop < 2; drop++) {
        feed(event(SDL_DROPBEGIN, nullptr));
        feed(event(SDL_DROPFILE, drop == 0 ? "/v/a.mp4" : "/v/d.vdt"));
        feed(event(SDL_DROPFILE, "/v/b.png"));
        feed(event(SDL_DROPFILE, "/v/c.png"));
        feed(event(SDL_DROPCOMPLETE, nullptr));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"/v/a.mp4", "/v/d.vdt"}));
}

TEST(Drops, ClosingTheMainWindowQuits) {
    DropFilter filter;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = 7;
    // The second argument is the main window's number: the same close event from window 7 quits
    // when 7 is the main window and does nothing when 8 is.
    EXPECT_EQ(filter.translate(e, 7).kind, WindowEvent::Quit);
    EXPECT_EQ(filter.translate(e, 8).kind, WindowEvent::Nothing) << "another window's close";
}
