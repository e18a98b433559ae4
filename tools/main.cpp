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
int runTrack(const Options& options);
int runOutput(const Options& options);
}

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const vdt::tool::Options&);
    const char* usage;
};

const Subcommand subcommands[] = {
    {"engine", vdt::tool::runEngine,
     "engine --input demo|file:PATH|stream:URL|device:LINK[#MODE] [--seconds S] [--size WxH] [--readback]\n"
     "       [--srt-listen PORT] [--srt URL] [--rtsp-server PORT] [--rtsp-push URL] [--bitrate MBPS] [--latency MS]\n"
     "    runs the engine headless on an input and reports its frame rate and delays;\n"
     "    --readback reads every finished picture back as NV12, as for network outputs;\n"
     "    the network outputs run as started from the Output panel and report their delays"},
    {"arrange", vdt::tool::runArrange,
     "arrange --input demo [--seconds S] [--true-angle]\n"
     "    arranges graphics over the demo's penalty area and reports the draw items and the camera height error"},
    {"track", vdt::tool::runTrack,
     "track --input demo|file:PATH|stream:URL|device:LINK[#MODE] [--seconds S] [--size WxH] [--dump PATH] [--threads N]\n"
     "    tracks every frame of an input; on the demo pitch also the error against its true camera"},
    {"output", vdt::tool::runOutput,
     "output [--input demo] [--size WxH] [--seconds S] [--bitrate MBPS] [--rate FPS] [--latency MS]\n"
     "       [--srt-listen PORT] [--srt URL] [--rtsp-server PORT] [--rtsp-push URL]\n"
     "    feeds the network outputs with the input's frames and reports what they sent and their delays;\n"
     "    the RTSP server's receivers log in as verdanta with the password in VDT_RTSP_PASSWORD"},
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
