// verdanta-tool: drives the program's parts from a script. Each subcommand
// prints what it measured as one JSON object on its last line.
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/options.h"

namespace vdt::tool {
int runEngine(const Options& options);
int runModel(const Options& options);
}

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const vdt::tool::Options&);
    const char* usage;
};

const Subcommand subcommands[] = {
    {"engine", vdt::tool::runEngine,
     "engine --input demo|file:PATH|stream:URL|device:LINK[#MODE] [--seconds S] [--size WxH]\n"
     "    runs the engine headless on an input and reports its frame rate and delays"},
    {"model", vdt::tool::runModel,
     "model PATH\n"
     "    loads a glTF, GLB or OBJ model as the program does and reports its size or the operator's message"},
};

void printUsage() {
    std::fprintf(stderr, "Usage: verdanta-tool SUBCOMMAND [OPTIONS]\n\n");
    for (auto& subcommand : subcommands)
        std::fprintf(stderr, "  %s\n", subcommand.usage);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
        printUsage();
        return argc < 2 ? 2 : 0;
    }
    for (auto& subcommand : subcommands) {
        if (std::strcmp(argv[1], subcommand.name) != 0)
            continue;
        try {
            std::vector<std::string> arguments(argv + 2, argv + argc);
            // A first word that is no option is the subcommand's path.
            if (!arguments.empty() && arguments[0].rfind("--", 0) != 0)
                arguments[0] = "--path=" + arguments[0];
            auto options = vdt::tool::parseOptions(arguments);
            return subcommand.run(options);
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
