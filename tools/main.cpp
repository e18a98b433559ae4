// verdanta-tool: drives the program's parts from a script. Each subcommand
// prints what it measured as one JSON object on its last line.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "inputs/ndi.h"
#include "tools/options.h"

namespace vdt::tool {
// One line each, so that new subcommands merge cleanly.
extern const Subcommand engineCommand;
extern const Subcommand arrangeCommand;
extern const Subcommand trackCommand;
extern const Subcommand outputCommand;
extern const Subcommand keyCommand;
extern const Subcommand modelCommand;
extern const Subcommand movingCommand;
extern const Subcommand boardCommand;
extern const Subcommand setupCommand;
extern const Subcommand relocateCommand;
extern const Subcommand lensCommand;
} // namespace vdt::tool

namespace {

using vdt::tool::Subcommand;

const Subcommand* const subcommands[] = {
    // clang-format off
    &vdt::tool::engineCommand,
    &vdt::tool::arrangeCommand,
    &vdt::tool::trackCommand,
    &vdt::tool::outputCommand,
    &vdt::tool::keyCommand,
    &vdt::tool::modelCommand,
    &vdt::tool::movingCommand,
    &vdt::tool::boardCommand,
    &vdt::tool::setupCommand,
    &vdt::tool::relocateCommand,
    &vdt::tool::lensCommand,
    // clang-format on
};

void printUsage() {
    std::fprintf(stderr, "Usage: verdanta-tool SUBCOMMAND [OPTIONS]\n\n");
    for (auto* subcommand : subcommands)
        std::fprintf(stderr, "  %s\n", subcommand->usage);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        printUsage();
        return argc < 2 ? 2 : 0;
    }
    for (auto* subcommand : subcommands) {
        if (std::strcmp(argv[1], subcommand->name) != 0)
            continue;
        try {
            std::vector<std::string> arguments(argv + 2, argv + argc);
            // A first word that is no option is the subcommand's path.
            if (!arguments.empty() && arguments[0].rfind("--", 0) != 0)
                arguments[0] = "--path=" + arguments[0];
            auto options = vdt::tool::parseOptions(arguments);
            int code = subcommand->run(options);
            vdt::shutdownNdi(); // once every NDI input and output of the subcommand has gone
            return code;
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "%s\n", failure.what());
            std::printf("%s\n", vdt::tool::JsonLine().add("error", failure.what()).str().c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "verdanta-tool has no subcommand \"%s\".\n\n", argv[1]);
    printUsage();
    return 2;
}
