// verdanta-tool engine: the engine on one input, without a window.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>

#include "app/app.h"
#include "app/window_system.h"
#include "graphics/load.h"
#include "inputs/demo.h"
#include "inputs/ndi_source.h"
#include "tools/options.h"
#include "tools/output_report.h"

namespace vdt::tool {

namespace {

void copyInto(std::array<char, panel::addressBufferSize>& buffer, const std::string& text, const char* what) {
    if (text.size() >= buffer.size())
        throw std::runtime_error(std::string("The ") + what + " is too long.");
    std::strcpy(buffer.data(), text.c_str());
}

// The network outputs the options name, set up as the Output panel would set them.
std::vector<StreamOutputIndex> chooseStreamOutputs(const Options& options, OutputPanelState& panel) {
    OutputSettings& settings = panel.settings;
    settings.bitrate = int(options.number("bitrate", settings.bitrate));
    settings.srtLatency = int(options.number("latency", settings.srtLatency));
    std::vector<StreamOutputIndex> chosen;
    if (options.has("srt-listen") || options.has("srt")) {
        settings.srtMode = options.has("srt") ? SrtMode::Caller : SrtMode::Listener;
        settings.srtPort = int(options.number("srt-listen", settings.srtPort));
        copyInto(panel.srtAddress, options.text("srt", ""), "SRT address");
        chosen.push_back(srtOutput);
    }
    if (options.has("rtsp-server") || options.has("rtsp-push")) {
        settings.rtspMode = options.has("rtsp-push") ? RtspMode::Push : RtspMode::Server;
        settings.rtspPort = int(options.number("rtsp-server", settings.rtspPort));
        copyInto(panel.rtspAddress, options.text("rtsp-push", ""), "RTSP address");
        if (settings.rtspMode == RtspMode::Server) {
            std::string password = receiverPassword();
            if (password.size() >= panel.rtspPassword.size())
                throw std::runtime_error("The password for receivers is too long.");
            std::strcpy(panel.rtspPassword.data(), password.c_str());
        }
        chosen.push_back(rtspOutput);
    }
    return chosen;
}

// --ndi-output NAME: the name goes into the NDI section's field.
bool chooseNdiOutput(const Options& options, OutputPanelState& panel) {
    if (!options.has("ndi-output"))
        return false;
    std::string name = options.text("ndi-output", "");
    if (name.empty())
        throw std::runtime_error("The option --ndi-output needs the name to send under.");
    if (name.size() >= panel.ndiName.size())
        throw std::runtime_error("The NDI name is too long.");
    std::strcpy(panel.ndiName.data(), name.c_str());
    return true;
}

// The time from the sender's frame time to the frame's arrival here, while
// the input is an NDI source.
struct TransitReport {
    NdiSource* source = nullptr;
    double sum = 0, longest = 0;
    int samples = 0;

    void sample() {
        double transit = source ? source->transitMs() : -1;
        if (transit < 0)
            return;
        sum += transit;
        longest = std::max(longest, transit);
        samples++;
    }
    void addTo(JsonLine& line) const {
        if (!source)
            return;
        line.add("ndiTransitMs", samples ? sum / samples : -1.0).add("ndiLongestTransitMs", longest);
    }
};

} // namespace

int runEngine(const Options& options) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    double seconds = options.seconds(5);

    // --full-screen: the display output on the first display, as from the
    // Output panel. The desktop comes before the engine's context.
    std::optional<WindowSystem> desktop;
    if (options.has("full-screen")) {
        desktop.emplace();
        useX11Display(desktop->nativeDisplay());
    }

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

    // --graphic: the sample logo drawn over every frame. Ground graphics need
    // tracking, so it is fixed on the screen, keyed against a measured grass.
    if (options.has("graphic")) {
        GraphicSettings& logo = app.scene.graphics.at(0);
        logo.onScreen = true;
        logo.screenY = 0.6f;
        logo.screenWidth = 0.5f;
        app.scene.colourMeasured = 1;
        app.scene.fieldColour = {0.23f, 0.45f, 0.21f};
        app.pipeline.postContent(logo.id, samplePicture());
    }

    // --readback: a slot that stands for a network output, so that the engine
    // converts and reads back every frame; the frames are counted and dropped.
    std::shared_ptr<FrameSlot> readBack;
    uint64_t readBackTaken = 0;
    if (options.has("readback")) {
        readBack = std::make_shared<FrameSlot>();
        app.pipeline.setOutputs({readBack});
    }

    // The network outputs start once video comes, at the engine's measured
    // rate, as from the Output panel.
    std::vector<StreamOutputIndex> outputs = chooseStreamOutputs(options, app.outputPanel);
    bool ndiOutput = chooseNdiOutput(options, app.outputPanel);
    size_t outputCount = outputs.size() + (ndiOutput ? 1 : 0);
    std::vector<OutputReport> reports;
    TransitReport transit{dynamic_cast<NdiSource*>(app.source.get())};
    double nextSample = 0;

    // Time runs from the first frame, so that preparing the input is not counted.
    double firstFrame = 0, end = 0;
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
        if (end == 0 && status.processedFrames > 0) {
            firstFrame = nowMs();
            end = firstFrame + seconds * 1000;
        }
        // Two seconds of frames give the rate; the outputs then run for the whole time asked.
        if (reports.empty() && outputCount > 0 && firstFrame != 0 && nowMs() > firstFrame + 2000) {
            app.statusCopy = status;
            for (StreamOutputIndex which : outputs) {
                startStreamOutput(app, which);
                reports.emplace_back(which == srtOutput ? "srt" : "rtsp", app.streamOutputs[which].get());
            }
            if (ndiOutput) {
                startNdiOutputFromPanel(app);
                reports.emplace_back("ndi", app.ndiOutput.get());
            }
            end = nowMs() + seconds * 1000;
        }
        if (desktop && !app.fullScreen.outputWindow && firstFrame != 0) {
            app.fullScreen.refreshDisplays();
            app.fullScreen.open();
        }
        if (nowMs() >= nextSample) {
            nextSample = nowMs() + 20;
            for (auto& report : reports)
                report.sample();
            if (firstFrame != 0)
                transit.sample();
        }
        if (end != 0 && nowMs() >= end && (outputCount == 0 || !reports.empty()))
            break;
        if (end == 0 && nowMs() > giveUp) {
            status.error = "No video came from the input in 30 seconds. " + app.source->statusText();
            break;
        }
    }
    if (app.fullScreen.outputWindow) {
        app.fullScreen.close();
        for (double stop = nowMs() + 2000; app.pipeline.readStatus().outputWindow && nowMs() < stop;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.fullScreen.finishClose(NativeWindow{});
    }
    std::fprintf(stderr, "input status: %s\n", app.source->statusText().c_str());
    JsonLine line;
    line.add("frames", double(status.processedFrames))
        .add("width", status.frameWidth)
        .add("height", status.frameHeight)
        .add("fps", status.framesPerSecond)
        .add("averageDelayMs", status.averageDelay)
        .add("longestDelayMs", status.longestDelay)
        .add("replaced", double(status.replacedFrames))
        .add("readBack", readBack ? double(readBackTaken + readBack->replacedCount()) : 0.0);
    for (auto& report : reports)
        report.addTo(line);
    transit.addTo(line);
    line.add("cores", double(std::thread::hardware_concurrency()));
    line.add("error", status.error);
    std::printf("%s\n", line.str().c_str());
    return status.error.empty() ? 0 : 1;
}

extern const Subcommand engineCommand = {
    "engine", runEngine,
    "engine --input demo|file:PATH|stream:URL|device:LINK[#MODE]|ndi:NAME [--seconds S] [--size WxH] [--readback]\n"
    "       [--graphic] [--full-screen] [--srt-listen PORT] [--srt URL] [--rtsp-server PORT] [--rtsp-push URL]\n"
    "       [--bitrate MBPS] [--latency MS] [--ndi-output NAME]\n"
    "    runs the engine headless on an input and reports its frame rate and delays;\n"
    "    --readback reads every finished picture back as NV12, as for network outputs;\n"
    "    --graphic draws the sample logo on the screen over every frame, keyed against the grass;\n"
    "    --full-screen shows the output full screen on the first display;\n"
    "    the network outputs run as started from the Output panel and report their delays;\n"
    "    an NDI input is named in full, as listed: \"COMPUTER (NAME)\", and reports the time from\n"
    "    the sender's frame time to its arrival (ndiTransitMs)\n"
    "    (the RTSP server's receivers log in as verdanta with the password in VDT_RTSP_PASSWORD)"};

} // namespace vdt::tool
