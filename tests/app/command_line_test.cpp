// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/command_line.h"

using namespace vdt;

// Checks how the text of a command line becomes a start request. Tables of cases hand a whole line
// to parseCommandLine and compare fields of the request it returns, or hand separate arguments to
// unknownArguments, which must give back those that belong to no option. The last test chains the
// steps: withPlainPathOpened rewrites the arguments, joinArguments makes one line of them, and the
// parser reads that line.
TEST(CommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
    std::string help = helpText();
    for (const auto& option : commandLineOptions()) {
        std::string line = std::string("  ") + option.text + option.value;
        // The line break in front and the space behind pin the match to a whole option at the
        // start of a line. A mention inside another option's description, or a longer option that
        // begins alike, does not count.
        EXPECT_NE(help.find("\n" + line + " "), std::string::npos) << option.text;
    }
    // With 0 as its last position, rfind tries the very start of the text and nothing further on,
    // so this asks for a prefix.
    EXPECT_EQ(versionText().rfind("Verdanta ", 0), 0u);
}

// The arguments arrive as the shell split them, so a value with a space comes in two pieces. The
// second piece belongs to the path after --open= and --remote-folder=, but is reported after
// --from-ndi=Camera.
TEST(CommandLine, ArgumentsThatAreNoOptionAreReported) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> unknown;
    } cases[] = {
        {{"--demo", "--field"}, {}},
        {{"--demo", "--feild"}, {"--feild"}},
        {{"--copies=3", "-x", "stray"}, {"-x", "stray"}},
        {{"--open=/home/op/My", "Setups/final.vdt"}, {}}, // the path runs to the end of the line
        {{"--remote-folder=/home/op/My", "Setups"}, {}},
        {{"--from-ndi=", "--ndi"}, {}},
        {{"--from-ndi=Camera", "extra"}, {"extra"}}, // the name ends at the space
        {{"x--demo"}, {}},                           // options are found anywhere in the text
    };
    // The message reads the first argument, so a row here needs at least one. The empty list is
    // tried in the last test, which prints the joined line instead.
    for (const Case& c : cases)
        EXPECT_EQ(unknownArguments(c.arguments), c.unknown) << c.arguments[0];
}

TEST(CommandLine, OptionsAskForWhatTheyName) {
    struct Case {
        const char* line;
        // The rows pin a range: 20 comes out as 7, while -3 and the text x both come out as 0, the
        // same as when the option is absent.
        int copies;
        bool demo;
        const char* open;
        // Empty when no option in the line picks a tab, which is different from picking the first
        // one.
        std::optional<Tab> tab;
    } cases[] = {
        {"--copies=20", 7, false, "", std::nullopt},
        {"--copies=0", 0, false, "", std::nullopt},
        {"--copies=-3", 0, false, "", std::nullopt},
        {"--copies=x", 0, false, "", std::nullopt},
        {"--copies=3 --demo", 3, true, "", Tab::Graphic},
        {"--demo --field", 0, true, "", Tab::Field}, // a later tab choice wins
        {"--field --demo", 0, true, "", Tab::Field}, // later in the table's order, not the line's
        {"--open=\"/media/op/My match.vdt\" --streams", 0, false, "/media/op/My match.vdt", Tab::Output},
        {"--open=\"/media/op/final.vdt\" ", 0, false, "/media/op/final.vdt", Tab::Graphic},
        {"--open=/media/--demo/a.mp4", 0, false, "/media/--demo/a.mp4", Tab::Graphic}, // a path is no option
        {"--output", 0, false, "", Tab::Output},
        {"--streams --ndi", 0, false, "", Tab::Output},
        {"", 0, false, "", std::nullopt},
    };
    for (const Case& c : cases) {
        StartRequest request = parseCommandLine(c.line);
        EXPECT_EQ(request.copies, c.copies) << c.line;
        EXPECT_EQ(request.demo, c.demo) << c.line;
        EXPECT_EQ(request.open, c.open) << c.line;
        EXPECT_EQ(request.tab, c.tab) << c.line;
    }
    StartRequest all = parseCommandLine("--board --stand --output --ndi --selftest");
    EXPECT_TRUE(all.board && all.stand && all.fullScreen && all.ndi && all.selftest);
    // --ndi alone must leave the name of an NDI input unset, although both options contain the
    // same letters.
    EXPECT_FALSE(all.fromNdi);
    // --streams leads to the same Output tab as --output, but must not ask for the full-screen
    // window.
    EXPECT_FALSE(parseCommandLine("--streams").fullScreen);
}

// --interlaced brings the demo with it and takes 25 when no rate is given, so it yields 1080i25,
// while --interlaced=29.97 yields 1080i29.97. Plain --demo leaves the mode empty.
TEST(CommandLine, InterlacedOpensTheDemoInItsInterlacedMode) {
    struct Case {
        const char* line;
        bool demo;
        const char* mode;
    } cases[] = {
        {"--demo", true, ""},
        {"--interlaced", true, "1080i25"},
        {"--demo --interlaced=29.97", true, "1080i29.97"},
        {"--interlaced=25", true, "1080i25"},
        {"--field", false, ""},
    };
    for (const Case& c : cases) {
        StartRequest request = parseCommandLine(c.line);
        EXPECT_EQ(request.demo, c.demo) << c.line;
        EXPECT_EQ(request.demoMode, c.mode) << c.line;
    }
    // The parser and the check for unknown arguments are separate calls, so the form with a value
    // is tried on both.
    EXPECT_TRUE(unknownArguments({"--interlaced=29.97"}).empty());
}

// Spaces belong to the path, which ends where the next option begins, and surrounding quotes are
// dropped. --remote=8750 begins alike but must not set the folder.
TEST(CommandLine, RemoteFolderTakesAPathToTheNextOption) {
    struct Case {
        const char* line;
        const char* folder;
    } cases[] = {
        {"--remote-folder=/srv/My setups --demo", "/srv/My setups"},
        {"--demo --remote-folder=\"/srv/My setups\" ", "/srv/My setups"},
        {"--remote=8750", ""},
        {"--open=/srv/--remote-folder=/tmp/a.vdt", ""}, // a path is no option
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseCommandLine(c.line).remoteFolder, c.folder) << c.line;
}

TEST(CommandLine, FromNdiTakesTheNameToTheNextSpaceAndIsNoNdiOutput) {
    struct Case {
        const char* line;
        // Tells three cases apart: nullopt when the option is absent, an empty string when it is
        // given without a name, and the name itself.
        std::optional<std::string> name;
        bool ndiOutput;
    } cases[] = {
        {"--from-ndi=", std::string(), false},
        {"--from-ndi= --demo", std::string(), false},
        {"--from-ndi=CAMERA 2 --field", std::string("CAMERA"), false},
        {"--from-ndi=Studio --ndi", std::string("Studio"), true},
        {"--ndi", std::nullopt, true},
    };
    for (const Case& c : cases) {
        StartRequest request = parseCommandLine(c.line);
        EXPECT_EQ(request.fromNdi, c.name) << c.line;
        EXPECT_EQ(request.ndi, c.ndiOutput) << c.line;
    }
}

// A path without --open= must end up in the request's open field, even when the shell split it at
// a space, and must not swallow options before or after it.
TEST(CommandLine, AFileGivenAloneIsOpened) {
    struct Case {
        std::vector<std::string> arguments;
        std::string open; // what the program then opens
        std::vector<std::string> unknown;
    } cases[] = {
        {{"match.vdt"}, "match.vdt", {}},
        {{"--demo", "/home/op/final.vdt"}, "/home/op/final.vdt", {}},
        {{"/home/op/final.vdt", "--field"}, "/home/op/final.vdt", {}},
        {{"/home/op/My", "Setups/final.vdt"}, "/home/op/My Setups/final.vdt", {}}, // split by the shell
        {{"--open=a.vdt", "b.vdt"}, "a.vdt b.vdt", {}},                            // --open= keeps the whole path
        {{"-x", "a.vdt"}, "a.vdt", {"-x"}},
        {{"--feild"}, "", {"--feild"}},
        {{}, "", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = withPlainPathOpened(c.arguments);
        std::string line = joinArguments(arguments);
        EXPECT_EQ(parseCommandLine(line).open, c.open) << line;
        // This takes the rewritten list, not the original one, so a path that was accepted as the
        // file to open no longer counts as unknown, while -x still does.
        EXPECT_EQ(unknownArguments(arguments), c.unknown) << line;
    }
}
