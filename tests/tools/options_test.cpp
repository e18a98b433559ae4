// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tools/options.h"

using namespace vdt::tool;

namespace {

// The end of a name tells the parser what may follow the option: "=" asks for a value, "?" allows
// one, and a bare name takes none. The tests below rely on each of the three kinds.
const char* const accepted[] = {"input=", "seconds=", "readback", "ndi-output?"};

} // namespace

TEST(ToolOptions, TakesWhatTheSubcommandAccepts) {
    // Both spellings of a value are covered, as the next argument and after an equals sign.
    // --ndi-output comes last, so it has nothing to take as its optional value.
    Options options = parseOptions({"--input", "demo", "--seconds=2", "--readback", "--ndi-output"}, accepted);
    EXPECT_EQ(options.text("input", ""), "demo");
    EXPECT_EQ(options.number("seconds", 0), 2);
    EXPECT_TRUE(options.has("readback"));
    // The fallback is "x" so that the empty answer proves the option was given without a value; a
    // missing option would answer "x".
    EXPECT_EQ(options.text("ndi-output", "x"), "");
    EXPECT_EQ(parseOptions({"--ndi-output", "Studio"}, accepted).text("ndi-output", ""), "Studio");
}

TEST(ToolOptions, InterlacedNamesTheDemosModeAndRefusesOtherRatesAndInputs) {
    // The shared list has no --interlaced, so this test parses with a list of its own.
    const char* const takes[] = {"input=", "interlaced?"};
    vdt::InputChoice demo = parseInput("demo");
    struct Case {
        std::vector<std::string> arguments;
        const char* mode;
    } cases[] = {
        {{}, ""},
        {{"--interlaced"}, "1080i25"},
        {{"--interlaced", "25"}, "1080i25"},
        {{"--interlaced=29.97"}, "1080i29.97"},
    };
    // Without the option the mode is empty, and the bare option means the same as 25.
    for (const Case& c : cases)
        EXPECT_EQ(interlacedDemoMode(parseOptions(c.arguments, takes), demo), c.mode);
    // The whole sentence is compared, which EXPECT_THROW cannot do; reaching ADD_FAILURE means
    // that nothing was thrown.
    try {
        interlacedDemoMode(parseOptions({"--interlaced", "50"}, takes), demo);
        ADD_FAILURE() << "a rate the demo has no mode for";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "The option --interlaced takes 25 or 29.97 frames a second, not \"50\".");
    }
    // The bare option is valid with the demo, so this refusal can come only from the file input.
    EXPECT_THROW(interlacedDemoMode(parseOptions({"--interlaced"}, takes), parseInput("file:a.mp4")),
                 std::runtime_error);
}

TEST(ToolOptions, RefusesWhatItDoesNotKnowWithASentenceNamingIt) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--input", "demo", "--bogus"}, "There is no option --bogus."},
        {{"--bogus=3"}, "There is no option --bogus."},
        {{"--input"}, "The option --input needs a value."},
        {{"--input", "--readback"}, "The option --input needs a value."},
        {{"--input="}, "The option --input needs a value."},
        {{"--readback=yes"}, "The option --readback takes no value."},
        {{"--readback", "stray"}, "\"stray\" is not an option; options begin with --."},
        {{"--"}, "\"--\" is not an option; options begin with --."},
    };
    // An exception other than UsageError leaves the loop and fails the test. The row "--input
    // --readback" shows that an argument beginning with dashes is not taken as the value before
    // it.
    for (const Case& c : cases) {
        try {
            parseOptions(c.arguments, accepted);
            ADD_FAILURE() << c.message;
        } catch (const UsageError& refused) {
            EXPECT_STREQ(refused.what(), c.message);
        }
    }
}

namespace {

// The code stays -1 when no pipe could be opened, which no expected exit code equals.
struct Ran {
    int code = -1;
    std::string output; // standard error and output together
};

// The command goes through the shell, which splits `arguments` at spaces, so a value with spaces
// would need quotes.
Ran runTool(const std::string& arguments) {
    Ran ran;
    FILE* pipe = popen((std::string(VDT_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return ran;
    char buffer[4096];
    // Reads until fread answers 0 at the end of the output. Draining the pipe before pclose keeps
    // a tool with much to say from blocking on a full pipe.
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe))
        ran.output.append(buffer, read);
    int status = pclose(pipe);
    // pclose answers a wait status, not the exit code itself; a tool ended by a signal gives -1.
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

} // namespace

TEST(ToolOptions, EverySubcommandRefusesAnUnknownOptionWithItsUsage) {
    for (const char* name :
         {"engine", "arrange", "track", "output", "key", "model", "moving", "board", "setup", "lens", "relocate"}) {
        Ran ran = runTool(std::string(name) + " --bogus");
        EXPECT_EQ(ran.code, 2) << name;
        std::string first = ran.output.substr(0, ran.output.find('\n'));
        EXPECT_EQ(first, std::string("verdanta-tool ") + name + ": There is no option --bogus.");
        // The newline in front demands that the usage starts a line after the message, and the
        // space behind the name keeps a longer name from matching.
        EXPECT_NE(ran.output.find(std::string("\nUsage: verdanta-tool ") + name + " "), std::string::npos) << name;

        Ran help = runTool(std::string("help ") + name);
        EXPECT_EQ(help.code, 0) << name;
        EXPECT_NE(help.output.find("\nOptions:\n"), std::string::npos) << name;
    }
    Ran missing = runTool("engine --input");
    EXPECT_EQ(missing.code, 2);
    // Searching backwards from position 0 can match only at the very start, so 0 means the output
    // begins with this sentence.
    EXPECT_EQ(missing.output.rfind("verdanta-tool engine: The option --input needs a value.\n", 0), 0u);
    EXPECT_EQ(runTool("help nothing").code, 2);
}

// An option a subcommand reads but does not list would be refused before it
// runs: every name read in a cmd_*.cpp must be in that file's list.
TEST(ToolOptions, EveryOptionASubcommandReadsIsInItsList) {
    // Group 2 holds the option's name. The backslash before the last quote also keeps the raw
    // string from ending there.
    std::regex read(R"(options\.(has|text|number)\("([a-z0-9-]+)\")");
    // An entry counts only with a comma behind it, so the last entry of a list needs one too. The
    // suffix is left out of the group: "input=", gives input.
    std::regex listed(R"re("([a-z0-9-]+)[=?]?",)re");
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VDT_TOOLS_SOURCE)) {
        std::string name = entry.path().filename().string();
        if (!name.starts_with("cmd_") || entry.path().extension() != ".cpp")
            continue;
        files++;
        std::string text = vdt::test::fileText(entry.path());
        // Finds the first array whose name ends in Options. The ASSERT ends the test here, since
        // the substr below would throw without a starting position.
        size_t begin = text.find("Options[] = {");
        ASSERT_NE(begin, std::string::npos) << name << " has no list of its options";
        std::string list = text.substr(begin, text.find("};", begin) - begin);
        std::set<std::string> accepted;
        for (std::sregex_iterator it(list.begin(), list.end(), listed), end; it != end; ++it)
            accepted.insert((*it)[1]);
        std::set<std::string> used;
        for (std::sregex_iterator it(text.begin(), text.end(), read), end; it != end; ++it)
            used.insert((*it)[2]);
        // This call does not spell out the option's name as a string, so the pattern cannot see it
        // and the name is added by hand.
        if (text.find("options.seconds(") != std::string::npos)
            used.insert("seconds");
        for (const std::string& option : used)
            EXPECT_TRUE(accepted.count(option)) << name << " reads --" << option << " but does not list it";
    }
    // Without this check a wrong folder would pass with nothing read. Eleven is the number of
    // subcommands named in the test above.
    EXPECT_GE(files, 11);
}
