// verdanta-tool engine: the engine on one input, without a window.
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <thread>

#include "app/app.h"
#include "inputs/demo.h"
#include "tools/options.h"

namespace vdt::tool {

int runEngine(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    double seconds = options.number("seconds", 5);
    if (seconds <= 0 || seconds > 86400)
        throw std::runtime_error("The option --seconds needs a time between 0 and 86400 seconds.");

    App app;
    if (options.has("size")) {
        if (choice.kind != "demo")
            throw std::runtime_error("The option --size is only for the demo pitch.");
        int width, height;
        parseSize(options.text("size", ""), &width, &height);
        app.source = std::make_unique<DemoSource>(&app.pipeline.input, width, height);
        app.inputText = choice.name;
        app.currentInput = choice;
    } else {
        app.startInput(choice);
        if (!app.source)
            throw std::runtime_error("There is no input of the kind \"" + choice.kind + "\" in this build.");
    }

    // --readback: a slot that stands for a network output, so that the engine
    // converts and reads back every frame; the frames are counted and dropped.
    std::shared_ptr<FrameSlot> readBack;
    uint64_t readBackTaken = 0;
    if (options.has("readback")) {
        readBack = std::make_shared<FrameSlot>();
        app.pipeline.setOutputs({readBack});
    }

    // Time runs from the first frame, so that preparing the input is not counted.
    double end = 0;
    double giveUp = nowMs() + 30000;
    EngineStatus status;
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app.pipeline.pushSettings(app.scene);
        status = app.pipeline.readStatus();
        if (readBack && readBack->take(nowMs()))
            readBackTaken++;
        if (!status.error.empty())
            break;
        if (end == 0 && status.processedFrames > 0)
            end = nowMs() + seconds * 1000;
        if (end != 0 && nowMs() >= end)
            break;
        if (end == 0 && nowMs() > giveUp) {
            status.error = "No video came from the input in 30 seconds. " + app.source->statusText();
            break;
        }
    }
    std::fprintf(stderr, "input status: %s\n", app.source->statusText().c_str());
    std::printf("%s\n", JsonLine()
                            .add("frames", double(status.processedFrames))
                            .add("width", status.frameWidth)
                            .add("height", status.frameHeight)
                            .add("fps", status.framesPerSecond)
                            .add("averageDelayMs", status.averageDelay)
                            .add("longestDelayMs", status.longestDelay)
                            .add("replaced", double(status.replacedFrames))
                            .add("readBack", readBack ? double(readBackTaken + readBack->replacedCount()) : 0.0)
                            .add("error", status.error)
                            .str()
                            .c_str());
    return status.error.empty() ? 0 : 1;
}

} // namespace vdt::tool
