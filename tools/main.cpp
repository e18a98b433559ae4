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
int runArrange(const Options& options);
int runKey(const Options& options);
} // namespace vdt::tool

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const vdt::tool::Options&);
    const char* usage;
};

const Subcommand subcommands[] = {
    {"engine", vdt::tool::runEngine,
     "engine --input demo|file:PATH|stream:URL|device:LINK[#MODE] [--seconds S] [--size WxH] [--readback] [--graphic]\n"
     "    runs the engine headless on an input and reports its frame rate and delays;\n"
     "    --readback reads every finished picture back as NV12, as for network outputs;\n"
     "    --graphic draws the sample logo on the screen over every frame, keyed against the grass"},
    {"arrange", vdt::tool::runArrange,
     "arrange --input demo [--seconds S] [--true-angle]\n"
     "    arranges graphics over the demo's penalty area and reports the draw items and the camera height error"},
    {"key", vdt::tool::runKey,
     "key --input demo [--frames N] [--size WxH] [--save PATH]\n"
     "    composites the default flat graphic under the demo's players and reports the player key's\n"
     "    precision, recall and F1 and the times of the layer and of a plain copy; --save keeps one frame"},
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
            auto options = vdt::tool::parseOptions(std::vector<std::string>(argv + 2, argv + argc));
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
