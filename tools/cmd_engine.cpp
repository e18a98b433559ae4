// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool engine: the engine on one input, without a window.
//
// Map: the network and NDI outputs as the Output panel sets them up; the NDI
// transit report; runSolidScene (--model, --standing-picture: solids on the
// demo's penalty spot); runEngine (the input, the outputs, the full-screen
// output, the periodic and final JSON lines); the options and the help text.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <thread>

#include <cmath>
#include <cstdlib>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "graphics/graphic_list.h"
#include "graphics/load.h"
#include "inputs/demo.h"
#include "inputs/ndi_source.h"
#include "platform/x11_output_window.h"
#include "session/operator_session.h"
#include "tools/demo_field.h"
#include "tools/options.h"
#include "tools/output_report.h"

namespace vdt::tool {

namespace {

// `text` when it fits the panel's field of `capacity` bytes with its end.
std::string fitting(const std::string& text, size_t capacity, const char* what) {
    if (text.size() >= capacity)
        throw std::runtime_error(std::string("The ") + what + " is too long.");
    return text;
}

// The network outputs the options name, set up as the Output panel would set them.
std::vector<StreamOutputIndex> chooseStreamOutputs(const Options& options, OutputSettings& settings) {
    settings.bitrate = int(options.number("bitrate", settings.bitrate));
    settings.srtLatency = int(options.number("latency", settings.srtLatency));
    std::vector<StreamOutputIndex> chosen;
    if (options.has("srt-listen") || options.has("srt")) {
        settings.srtMode = options.has("srt") ? SrtMode::Caller : SrtMode::Listener;
        settings.srtPort = int(options.number("srt-listen", settings.srtPort));
        settings.srtAddress = fitting(options.text("srt", ""), panel::addressBufferSize, "SRT address");
        chosen.push_back(srtOutput);
    }
    if (options.has("rtsp-server") || options.has("rtsp-push")) {
        settings.rtspMode = options.has("rtsp-push") ? RtspMode::Push : RtspMode::Server;
        settings.rtspPort = int(options.number("rtsp-server", settings.rtspPort));
        settings.rtspAddress = fitting(options.text("rtsp-push", ""), panel::addressBufferSize, "RTSP address");
        if (settings.rtspMode == RtspMode::Server)
            settings.rtspPassword = fitting(receiverPassword(), panel::passwordBufferSize, "password for receivers");
        chosen.push_back(rtspOutput);
    }
    return chosen;
}

// --ndi-output NAME: the name goes into the NDI section's field.
bool chooseNdiOutput(const Options& options, OutputSettings& settings) {
    if (!options.has("ndi-output"))
        return false;
    std::string name = options.text("ndi-output", "");
    if (name.empty())
        throw std::runtime_error("The option --ndi-output needs the name to send under.");
    settings.ndiName = fitting(name, panel::ndiNameBufferSize, "NDI name");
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

// The full-screen output on a bare X11 desktop: the tool runs without the
// operator window's toolkit.
class X11FullScreen : public FullScreenWindows {
public:
    std::vector<Monitor> monitors() override { return desktop.monitors(); }
    std::unique_ptr<FullScreenWindow> open(const DisplayArea& area) override {
        return std::make_unique<Shown>(desktop, area);
    }
    NativeDisplay nativeDisplay() const { return desktop.nativeDisplay(); }

private:
    class Shown : public FullScreenWindow {
    public:
        Shown(const X11Desktop& desktop, const DisplayArea& area) : window(desktop, area) {}
        NativeWindow nativeWindow() const override { return window.nativeWindow(); }

    private:
        X11OutputWindow window;
    };
    X11Desktop desktop;
};

// Turns a standing picture about the vertical so that its face looks at the eye.
float facingTurn(const GraphicSettings& graphic, const std::array<double, 3>& eye) {
    double dx = eye[0] - graphic.x, dy = eye[1] - graphic.y;
    return float(std::atan2(-dx, dy) * 180 / M_PI);
}

// The finished picture, read back as for the network outputs, as BGR.
cv::Mat finishedPicture(OperatorSession& app) {
    auto slot = std::make_shared<FrameSlot>();
    app.engine().setOutputs({slot});
    FramePtr frame;
    for (int i = 0; i < 3 && (frame = slot->take(nowMs() + 3000)); ++i) {
    } // the first read-back may still be of an older frame
    app.engine().setOutputs({});
    if (!frame)
        throw std::runtime_error("No finished picture came from the engine in 3 seconds.");
    cv::Mat nv12(frame->height * 3 / 2, frame->width, CV_8U, const_cast<uint8_t*>(frame->planes[0]),
                 size_t(frame->strides[0]));
    cv::Mat bgr;
    cv::cvtColor(nv12, bgr, cv::COLOR_YUV2BGR_NV12);
    return bgr;
}

// --model and --standing-picture: solids standing on the demo's penalty area,
// with the field set to its true corners and the pass times measured.
int runSolidScene(const Options& options) {
    if (parseInput(options.text("input", "demo")).kind != InputKind::Demo)
        throw std::runtime_error(
            "The options --model and --standing-picture need the demo pitch, whose field is known.");
    double seconds = options.seconds(10);
    std::string modelPath = options.text("model", "");
    std::string picturePath = options.text("standing-picture", "");
    std::string savePath = options.text("save-frame", "");
    float thickness = float(options.number("thickness", 0.3));
    if (!(thickness >= 0 && thickness <= 20))
        throw std::runtime_error("The thickness must be between 0 and 20 metres.");
    setenv("VDT_TIMES", "1", 1); // the compositor keeps its pass times

    // The session's pass does not run here: the scene and its graphics are
    // this command's own, handed to the engine as the pass would hand them.
    auto app = std::make_unique<OperatorSession>();
    SceneSettings scene = app->scene();
    FieldSize field{penaltyAreaWidth, penaltyAreaLength};
    scene.fieldWidth = field.width;
    scene.fieldLength = field.length;
    GraphicList list;
    GraphicHooks hooks;
    hooks.postContent = [&app](uint64_t id, const GraphicContent& content) { app->engine().postContent(id, content); };
    startGraphics(list, scene.graphics, hooks);
    if (!picturePath.empty() && !replaceGraphicFromFile(list, scene.graphics, picturePath, hooks))
        throw std::runtime_error(list.graphicMessage.empty() ? std::string(generalLoadMessage) : list.graphicMessage);
    if (!modelPath.empty() && !addGraphicFromFile(list, scene.graphics, modelPath, field, hooks))
        throw std::runtime_error(list.graphicMessage.empty() ? std::string(generalLoadMessage) : list.graphicMessage);

    // The picture (the sample logo unless one is named) stands beside the spot; the model on it.
    auto& graphics = scene.graphics;
    GraphicSettings& picture = graphics[0];
    bool standingPicture = !picturePath.empty() || options.has("thickness") || modelPath.empty();
    picture.shown = standingPicture;
    bool wasFlat = liesFlat(picture, false);
    choosePlacement(picture, Placement::Standing);
    strengthFollowsKind(picture, wasFlat, false);
    picture.thickness = thickness;
    picture.width = float(options.number("picture-width", 5));
    picture.x = penaltySpotX + 1;
    picture.y = penaltySpotY + 6;
    if (!modelPath.empty()) {
        GraphicSettings& model = graphics.back();
        model.x = penaltySpotX;
        model.y = penaltySpotY;
        model.width = float(options.number("model-width", 3));
    }
    app->engine().pushSettings(scene);
    app->startInput(parseInput("demo"));
    if (!app->source())
        throw std::runtime_error("The demo pitch could not be started.");

    double giveUp = nowMs() + 30000;
    EngineStatus status;
    while ((status = app->engine().readStatus()).processedFrames == 0) {
        if (nowMs() > giveUp)
            throw std::runtime_error("No video came from the demo pitch in 30 seconds.");
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    FramePtr first = app->engine().latest();
    DemoScene camera; // only its picture size is used, for the demo camera's formulas
    scene.corners = demoPenaltyArea(camera, double(first->number - 1) / 30.0);

    double end = nowMs() + seconds * 1000;
    uint64_t lastFrame = 0, frames = 0;
    double counts[4] = {0, 0, 0, 0};
    bool turned = false;
    while (nowMs() < end) {
        scene.generationSeen = status.generation;
        app->engine().pushSettings(scene);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        status = app->engine().readStatus();
        if (!status.error.empty())
            break;
        if (!turned && status.camera.valid) {
            picture.turn = facingTurn(picture, status.camera.eye);
            turned = true;
        }
        if (status.processedFrames == lastFrame)
            continue;
        lastFrame = status.processedFrames;
        frames++;
        for (int i = 0; i < 4; i++)
            counts[i] += status.drawItems[i];
    }
    cv::Mat finished;
    if (!savePath.empty() && status.error.empty()) {
        finished = finishedPicture(*app);
        if (!cv::imwrite(savePath, finished))
            throw std::runtime_error("The frame could not be saved to " + savePath + ".");
    }
    std::string inputText = app->source()->statusText();
    app.reset(); // prints the timing report
    std::fprintf(stderr, "input status: %s\n", inputText.c_str());

    double perFrame = frames > 0 ? 1.0 / double(frames) : 0;
    JsonLine line;
    line.add("frames", double(status.processedFrames))
        .add("width", status.frameWidth)
        .add("height", status.frameHeight)
        .add("fps", status.framesPerSecond)
        .add("averageDelayMs", status.averageDelay)
        .add("replaced", double(status.replacedFrames))
        .add("flatPerFrame", counts[0] * perFrame)
        .add("shadowPerFrame", counts[1] * perFrame)
        .add("standingPerFrame", counts[2] * perFrame)
        .add("screenPerFrame", counts[3] * perFrame)
        .add("shadowDraws", double(status.shadowDraws))
        .add("shadowCacheHits", double(status.shadowCacheHits));
    for (auto& [label, ms] : status.passTimes)
        if (label.rfind("gpu ", 0) == 0)
            line.add(label, ms);
    line.add("cores", double(std::thread::hardware_concurrency()));
    line.add("error", status.error);
    std::printf("%s\n", line.str().c_str());
    return status.error.empty() ? 0 : 1;
}

} // namespace

int runEngine(const Options& options) {
    if (options.has("model") || options.has("standing-picture"))
        return runSolidScene(options);
    InputChoice choice = parseInput(options.text("input", "demo"));
    std::string demoMode = interlacedDemoMode(options, choice);
    if (!demoMode.empty())
        choice = {InputKind::Demo, "Demo pitch, " + demoMode, demoMode, 0};
    double seconds = options.seconds(5);

    // --full-screen: the display output on the first display, as from the
    // Output panel. The desktop comes before the engine's context.
    std::optional<X11FullScreen> desktop;
    if (options.has("full-screen")) {
        desktop.emplace();
        useX11Display(desktop->nativeDisplay());
    }

    OperatorSession app(desktop ? &*desktop : nullptr);
    if (options.has("size")) {
        if (choice.kind != InputKind::Demo)
            throw std::runtime_error("The option --size is only for the demo pitch.");
        int width, height;
        parseSize(options.text("size", ""), &width, &height);
        DemoMode mode = demoModeNamed(demoMode).value_or(DemoMode{});
        mode.width = width;
        mode.height = height;
        app.useSource(std::make_unique<DemoSource>(&app.engine().input, mode), choice);
    } else {
        app.startInput(choice);
        if (!app.source())
            throw std::runtime_error(std::string("There is no input of the kind \"") + inputKindName(choice.kind) +
                                     "\" in this build.");
    }

    // --graphic: the sample logo drawn over every frame. Ground graphics need
    // tracking, so it is fixed on the screen, keyed against a measured grass.
    if (options.has("graphic")) {
        GraphicSettings logo = app.scene().graphics.at(0);
        logo.onScreen = true;
        logo.screenY = 0.6f;
        logo.screenWidth = 0.5f;
        app.changeGraphic(0, logo);
        app.setFieldColour({0.23f, 0.45f, 0.21f}, true);
        app.engine().postContent(logo.id, samplePicture());
    }

    // --readback: a slot that stands for a network output, so that the engine
    // converts and reads back every frame; the frames are counted and dropped.
    std::shared_ptr<FrameSlot> readBack;
    uint64_t readBackTaken = 0;
    if (options.has("readback")) {
        readBack = std::make_shared<FrameSlot>();
        app.engine().setOutputs({readBack});
    }

    // The network outputs start once video comes, at the engine's measured
    // rate, as from the Output panel.
    OutputSettings outputSettings = typedOutputSettings(app.outputPanel());
    std::vector<StreamOutputIndex> outputs = chooseStreamOutputs(options, outputSettings);
    bool ndiOutput = chooseNdiOutput(options, outputSettings);
    app.changeOutputSettings(outputSettings);
    size_t outputCount = outputs.size() + (ndiOutput ? 1 : 0);
    std::vector<OutputReport> reports;
    TransitReport transit{dynamic_cast<NdiSource*>(app.source())};
    double nextSample = 0;

    // Time runs from the first frame, so that preparing the input is not counted.
    double firstFrame = 0, end = 0;
    double giveUp = nowMs() + 30000;
    EngineStatus status;
    std::optional<AgeFigures> displayAges;
    if (desktop)
        displayAges.emplace("display", &app.engine().displayAges);

    // --report-every S: a line every S seconds from the start of the outputs
    // (or of the video without them), with the ages of the frames that went
    // out in that time.
    double reportEvery = options.number("report-every", 0) * 1000;
    if (!(reportEvery >= 0 && reportEvery <= 86400e3))
        throw std::runtime_error("The option --report-every needs a time between 0 and 86400 seconds.");
    double periodsFrom = 0, nextReport = 0;
    auto report = [&](double now) {
        JsonLine line;
        line.add("seconds", std::round((now - periodsFrom) / 1000))
            .add("fps", status.framesPerSecond)
            .add("averageDelayMs", status.averageDelay)
            .add("longestDelayMs", status.longestDelay)
            .add("views", status.tracking.viewCount);
        for (auto& output : reports)
            output.addPeriodTo(line);
        if (displayAges)
            displayAges->addPeriodTo(line);
        std::printf("%s\n", line.str().c_str());
        std::fflush(stdout);
    };
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        app.step();
        status = app.status();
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
            for (StreamOutputIndex which : outputs) {
                app.startStreamOutput(which);
                reports.emplace_back(which == srtOutput ? "srt" : "rtsp", app.streamOutput(which));
            }
            if (ndiOutput) {
                app.startNdiOutput();
                reports.emplace_back("ndi", app.ndiOutput());
            }
            end = nowMs() + seconds * 1000;
        }
        if (desktop && !app.fullScreen().outputWindow && firstFrame != 0) {
            app.refreshDisplays();
            app.openFullScreen();
        }
        bool periodsStart = outputCount > 0 ? !reports.empty() : firstFrame != 0;
        if (reportEvery > 0 && periodsStart && periodsFrom == 0) {
            periodsFrom = nowMs();
            nextReport = periodsFrom + reportEvery;
        }
        if (periodsFrom != 0 && nowMs() >= nextReport) {
            report(nowMs());
            nextReport += reportEvery;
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
        if (end == 0 && app.source()->gaveUp()) {
            status.error = app.source()->statusText();
            break;
        }
        if (end == 0 && nowMs() > giveUp) {
            status.error = "No video came from the input in 30 seconds. " + app.source()->statusText();
            break;
        }
    }
    if (app.fullScreen().outputWindow) {
        app.closeFullScreen();
        for (double stop = nowMs() + 2000; app.engine().readStatus().outputWindow && nowMs() < stop;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        app.step(); // the window goes once the engine has let go of it
    }
    if (std::string text = app.source()->statusText(); !text.empty())
        std::fprintf(stderr, "input status: %s\n", text.c_str());
    JsonLine line;
    line.add("frames", double(status.processedFrames))
        .add("width", status.frameWidth)
        .add("height", status.frameHeight)
        .add("fieldByField", status.field != 0 ? 1 : 0)
        .add("fps", status.framesPerSecond)
        .add("averageDelayMs", status.averageDelay)
        .add("longestDelayMs", status.longestDelay)
        .add("replaced", double(status.replacedFrames))
        .add("readBack", readBack ? double(readBackTaken + readBack->replacedCount()) : 0.0);
    for (auto& output : reports)
        output.addTo(line);
    if (displayAges)
        displayAges->addTotalTo(line);
    transit.addTo(line);
    line.add("cores", double(std::thread::hardware_concurrency()));
    line.add("error", status.error);
    std::printf("%s\n", line.str().c_str());
    return status.error.empty() ? 0 : 1;
}

// The options engine takes: "name=" with a value, "name?" with or without one.
const char* const engineOptions[] = {
    // clang-format off
    "input=",
    "seconds=",
    "size=",
    "readback",
    "graphic",
    "full-screen",
    "srt-listen=",
    "srt=",
    "rtsp-server=",
    "rtsp-push=",
    "bitrate=",
    "latency=",
    "report-every=",
    "model=",
    "model-width=",
    "picture-width=",
    "ndi-output=",
    "standing-picture?",
    "thickness=",
    "save-frame=",
    "interlaced?",
    // clang-format on
};

extern const Subcommand engineCommand = {
    "engine", runEngine, engineOptions,
    "engine --input demo|file:PATH|stream:URL|device:LINK[#MODE]|ndi:NAME [--seconds S] [--size WxH] [--readback]\n"
    "       [--interlaced [25|29.97]] [--graphic] [--full-screen] [--srt-listen PORT] [--srt URL] [--rtsp-server PORT] "
    "[--rtsp-push URL]\n"
    "       [--bitrate MBPS] [--latency MS] [--ndi-output NAME] [--report-every S]\n"
    "    runs the engine headless on an input and reports its frame rate and delays;\n"
    "    --readback reads every finished picture back as NV12, as for network outputs;\n"
    "    --interlaced makes the demo 1080i, taken and drawn field by field (\"frames\" counts fields);\n"
    "    --graphic draws the sample logo on the screen over every frame, keyed against the grass;\n"
    "    --full-screen shows the output full screen on the first display;\n"
    "    the network outputs run as started from the Output panel and report their delays;\n"
    "    every output reports the ages of the frames it sent, from their arrival to going out\n"
    "    (<name>AgeMs, the mean, and <name>OldestAgeMs; \"display\" is the full-screen output);\n"
    "    --report-every prints a line with them every S seconds, besides the summary at the end;\n"
    "    an NDI input is named in full, as listed: \"COMPUTER (NAME)\", and reports the time from\n"
    "    the sender's frame time to its arrival (ndiTransitMs)\n"
    "    (the RTSP server's receivers log in as verdanta with the password in VDT_RTSP_PASSWORD)\n"
    "engine --input demo --model PATH [--standing-picture PATH] [--thickness M] [--seconds S] [--save-frame OUT.png]\n"
    "       [--model-width M] [--picture-width M]\n"
    "    stands a 3D model on the demo's penalty spot and a picture with thickness beside it (the sample logo\n"
    "    unless named), and reports the frame rate, the draw items, the shadow cache and the GPU pass times;\n"
    "    --save-frame keeps one finished frame"};

} // namespace vdt::tool
