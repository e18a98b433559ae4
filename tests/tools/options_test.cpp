#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <vector>

#include <gtest/gtest.h>

#include "tools/options.h"

using namespace vdt::tool;

namespace {

const char* const accepted[] = {"input=", "seconds=", "readback", "ndi-output?"};

} // namespace

TEST(ToolOptions, TakesWhatTheSubcommandAccepts) {
    Options options = parseOptions({"--input", "demo", "--seconds=2", "--readback", "--ndi-output"}, accepted);
    EXPECT_EQ(options.text("input", ""), "demo");
    EXPECT_EQ(options.number("seconds", 0), 2);
    EXPECT_TRUE(options.has("readback"));
    EXPECT_EQ(options.text("ndi-output", "x"), "");
    EXPECT_EQ(parseOptions({"--ndi-output", "Studio"}, accepted).text("ndi-output", ""), "Studio");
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

struct Ran {
    int code = -1;
    std::string output; // standard error and output together
};

Ran runTool(const std::string& arguments) {
    Ran ran;
    FILE* pipe = popen((std::string(VDT_TOOL) + " " + arguments + " 2>&1").c_str(), "r");
    if (!pipe)
        return ran;
    char buffer[4096];
    while (size_t read = fread(buffer, 1, sizeof buffer, pipe))
        ran.output.append(buffer, read);
    int status = pclose(pipe);
    ran.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ran;
}

} // namespace

TEST(ToolOptions, EverySubcommandRefusesAnUnknownOptionWithItsUsage) {
    for (const char* name : {"engine", "arrange", "track", "output", "key", "model", "moving", "board", "setup"}) {
        Ran ran = runTool(std::string(name) + " --bogus");
        EXPECT_EQ(ran.code, 2) << name;
        std::string first = ran.output.substr(0, ran.output.find('\n'));
        EXPECT_EQ(first, std::string("verdanta-tool ") + name + ": There is no option --bogus.");
        EXPECT_NE(ran.output.find(std::string("\nUsage: verdanta-tool ") + name + " "), std::string::npos) << name;

        Ran help = runTool(std::string("help ") + name);
        EXPECT_EQ(help.code, 0) << name;
        EXPECT_NE(help.output.find("\nOptions:\n"), std::string::npos) << name;
    }
    Ran missing = runTool("engine --input");
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.output.rfind("verdanta-tool engine: The option --input needs a value.\n", 0), 0u);
    EXPECT_EQ(runTool("help nothing").code, 2);
}
