#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/command_line.h"

using namespace vdt;

TEST(CommandLine, HelpListsEveryOptionOnALineOfItsOwn) {
    std::string help = helpText();
    for (const auto& option : commandLineOptions()) {
        std::string line = std::string("  ") + option.text + option.value;
        EXPECT_NE(help.find("\n" + line + " "), std::string::npos) << option.text;
    }
    EXPECT_EQ(versionText().rfind("Verdanta ", 0), 0u);
}

TEST(CommandLine, ArgumentsThatAreNoOptionAreReported) {
    struct Case {
        std::vector<std::string> arguments;
        std::vector<std::string> unknown;
    } cases[] = {
        {{"--demo", "--field"}, {}},
        {{"--demo", "--feild"}, {"--feild"}},
        {{"--copies=3", "-x", "stray"}, {"-x", "stray"}},
        {{"--open=/home/op/My", "Setups/final.vdt"}, {}}, // the path runs to the end of the line
        {{"--from-ndi=", "--ndi"}, {}},
        {{"--from-ndi=Camera", "extra"}, {"extra"}}, // the name ends at the space
        {{"x--demo"}, {}},                           // options are found anywhere in the text
    };
    for (const Case& c : cases)
        EXPECT_EQ(unknownArguments(c.arguments), c.unknown) << c.arguments[0];
}
