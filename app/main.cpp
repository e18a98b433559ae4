// verdanta: the operator's program. Until the operator window exists it runs
// the engine on the chosen input without a window and reports once a second.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/app.h"

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void onSignal(int) { stopRequested = 1; }

} // namespace

int main(int argc, char** argv) {
    bool demo = false;
    for (int i = 1; i < argc; i++) {
        if (std::strcmp(argv[i], "--demo") == 0) {
            demo = true;
        } else {
            std::fprintf(stderr, "Verdanta does not know the option \"%s\".\n", argv[i]);
            return 1;
        }
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);

    vdt::App app;
    if (demo)
        app.startInput({"demo", "Demo pitch", "", 0});
    std::printf("Verdanta is running without a window; press Ctrl+C to stop.\n");
    while (!stopRequested) {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        app.pipeline.pushSettings(app.scene);
        vdt::EngineStatus status = app.pipeline.readStatus();
        std::string input = app.source ? app.source->statusText() : std::string();
        if (!status.error.empty()) {
            std::printf("%s\n", status.error.c_str());
            break;
        }
        if (status.hasVideo)
            std::printf("%dx%d  %.1f fps  delay %.1f ms (longest %.1f)  replaced %llu\n", status.frameWidth,
                        status.frameHeight, status.framesPerSecond, status.averageDelay, status.longestDelay,
                        (unsigned long long)status.replacedFrames);
        else
            std::printf("%s\n", input.empty() ? "No video." : input.c_str());
        std::fflush(stdout);
    }
    return 0;
}
