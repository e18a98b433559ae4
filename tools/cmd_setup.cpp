// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// verdanta-tool setup: reads a setup file as the opener does and summarises
// it; with --save, scans the demo pitch and saves the whole setup as the
// operator's "Save setup" does; with --run, opens it in this process as the
// operator's "Open setup" does and reports whether the field is found again.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "graphics/graphic_list.h"
#include "inputs/demo.h"
#include "session/graphic_operations.h"
#include "session/input_choices.h"
#include "session/operator_session.h"
#include "session/setup_actions.h"
#include "setup/open_save.h"
#include "tools/options.h"

namespace vdt::tool {

namespace {

// The tests run in order and the first match wins, so content with both moving data and a moving
// file path counts as "moving in memory", and "picture" is what remains when no test holds.
std::string kindOf(const GraphicContent& content) {
    if (content.isBoard)
        return "scoreboard";
    if (content.model)
        return "model";
    if (content.movingData)
        return "moving in memory";
    if (!content.movingFile.empty())
        return "moving by path";
    return "picture";
}

// The view count comes in as an argument because the caller takes it from the rebuilt tracker, not
// from the setup.
JsonLine summary(const Setup& setup, size_t views) {
    std::string kinds;
    bool selfContained = true;
    for (const GraphicContent& content : setup.contents) {
        if (!kinds.empty())
            kinds += ',';
        kinds += kindOf(content);
        // Moving content without its data in memory still depends on a file elsewhere. One such
        // item turns the flag off for the whole setup, and later items cannot turn it on again.
        selfContained = selfContained && !(content.isMoving() && !content.movingData);
    }
    const OutputSettings& o = setup.outputSettings;
    JsonLine line;
    line.add("graphics", double(setup.contents.size()))
        .add("kinds", kinds)
        .add("views", double(views))
        .add("inputKind", std::string(inputKindName(setup.inputChoice.kind)))
        .add("inputMode", setup.inputChoice.mode)
        .add("srtMode", int(o.srtMode))
        .add("srtPort", o.srtPort)
        .add("srtLatency", o.srtLatency)
        .add("rtspMode", int(o.rtspMode))
        .add("rtspPort", o.rtspPort)
        .add("ndiName", o.ndiName)
        .add("bitrate", o.bitrate)
        .add("selfContained", selfContained ? 1 : 0);
    return line;
}

// Drops the line's opening brace and puts its own in front, so {"openMs":5} becomes
// {"ok":true,"openMs":5}. The line needs at least one field, or a comma would stand right before
// the closing brace.
std::string withOk(bool ok, const JsonLine& line) {
    return std::string("{\"ok\":") + (ok ? "true" : "false") + "," + line.str().substr(1);
}

// Polls the engine's count without stepping the session. The deadline is looked at only while the
// count is still short, so reaching it late in the last wait still succeeds.
void waitForFrames(OperatorSession& app, uint64_t frames, double seconds) {
    double giveUp = nowMs() + seconds * 1000;
    while (app.engine().readStatus().processedFrames < frames) {
        if (nowMs() > giveUp)
            throw std::runtime_error("No video came from the demo pitch in time.");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int saveFromDemo(const Options& options, const std::string& path) {
    InputChoice choice = parseInput(options.text("input", "demo"));
    if (choice.kind != InputKind::Demo)
        throw std::runtime_error("The setup command scans the demo pitch only.");
    double seconds = options.seconds(20);
    OperatorSession app;
    // A penalty area in metres: 16.5 deep and 40.32 wide, which is 7.32 between the posts plus
    // 16.5 on each side. It must agree with the ground rectangle whose corners are set below.
    app.setFieldSizeLeavingGraphics(16.5f, 40.32f);
    if (options.has("picture")) {
        std::string picture = options.text("picture", "");
        if (!app.addGraphicFromFile(picture))
            throw std::runtime_error("The picture " + picture +
                                     " could not be added: " + app.graphics().graphicMessage);
        // The graphic just added is taken to be the last in the scene: its settings are copied
        // from the back, and the changed copy is handed in under index size - 1.
        GraphicSettings added = app.scene().graphics.back();
        added.x = 4;
        app.changeGraphic(app.scene().graphics.size() - 1, added);
    }
    // Pushed before the input starts, so that the engine has the field size and graphics before
    // the first frame.
    app.engine().pushSettings(app.scene());
    app.startInput(choice);
    if (!app.source())
        throw std::runtime_error("The demo pitch could not be started.");
    waitForFrames(app, 1, 30);
    app.step(); // the new scan's corners, which the operator then drags onto the penalty area
    FramePtr first = app.engine().latest(); // the reference picture: the scan's first frame
    // Frame numbers count from 1 at 30 a second, so number 1 gives 0 s and number 31 gives 1 s on
    // the demo's clock. Without a frame, 0 s is used.
    app.setCorners(demoPenaltyArea(DemoScene{}, first ? double(first->number - 1) / 30.0 : 0));
    // The scan time starts only here, so the wait for the first frame does not shorten it.
    double end = nowMs() + seconds * 1000;
    while (nowMs() < end) {
        app.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    // Read before the save begins, so the reported view count belongs to the end of the scan.
    EngineStatus before = app.engine().readStatus();
    double start = nowMs();
    app.saveSetup(path);
    // The session is stepped throughout the save. The short sleep, 1 ms instead of the scan's 16,
    // keeps the measured save time fine-grained.
    while (app.saving()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        app.step();
    }
    double saveMs = nowMs() - start;
    // From here an empty message means success: it decides the byte count, the "ok" field and the
    // exit code. The comparison needs the session's exact wording.
    std::string message = app.message() == "Setup saved" ? std::string() : app.message();
    std::error_code ignored;
    // With an error code passed in, a missing file does not throw, so a failed save still gets its
    // message printed.
    double bytes = double(std::filesystem::file_size(path, ignored));
    JsonLine line;
    line.add("saveMs", saveMs)
        .add("bytes", message.empty() ? bytes : 0)
        .add("views", before.tracking.viewCount)
        .add("graphics", double(app.graphics().contents.size()))
        .add("scanSeconds", seconds)
        .add("cores", std::thread::hardware_concurrency())
        .add("message", message);
    std::printf("%s\n", withOk(message.empty(), line).c_str());
    return message.empty() ? 0 : 1;
}

// Opens the setup as the operator does, on the demo pitch, and follows the
// engine until the field is tracked again from the saved views.
int openAndRun(const Options& options, const std::string& path) {
    double seconds = options.number("run", 10);
    OperatorSession app;
    app.startInput(demoChoice());
    waitForFrames(app, 1, 30);
    // Taken once frames are flowing, so the reported times leave out the input's start but include
    // reading the setup.
    double start = nowMs();
    app.openSetup(path);
    // In the printed line, -1 means that the event never happened during the run.
    double appliedMs = -1, foundMs = -1;
    bool installed = false, otherSize = false;
    uint64_t frames = 0, tracked = 0, lastFrame = 0;
    std::string message;
    double end = start + seconds * 1000;
    while (nowMs() < end) {
        // The opening ends inside step(), so it is noticed by comparing the state before and
        // after. If time runs out first, the message stays empty and the run fails.
        bool wasOpening = app.opening();
        app.step();
        if (wasOpening && !app.opening()) {
            appliedMs = nowMs() - start;
            message = app.message();
            if (message != "Setup opened")
                break;
        }
        const EngineStatus& status = app.status();
        // Both flags stay set once seen, even if a later status no longer shows them.
        installed = installed || status.restoredViews;
        otherSize = otherSize || status.otherPictureSize;
        // Counts changes seen between polls, not the engine's frames: processedFrames read as 100,
        // 100, 103 adds two at most.
        if (appliedMs >= 0 && !app.openedWaiting() && status.processedFrames != lastFrame) {
            lastFrame = status.processedFrames;
            frames++;
            // A tracked field counts only if the status carries the scene's current generation,
            // which keeps out results from before the opened setup.
            bool usable = status.tracking.tracked && status.generation == app.scene().generationSeen;
            tracked += usable ? 1 : 0;
            // Set once, and only after the saved views were reported installed, so tracking
            // without them is not taken for finding the field again.
            if (usable && foundMs < 0 && installed)
                foundMs = nowMs() - start;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    JsonLine line;
    line.add("message", message)
        .add("openAndApplyMs", appliedMs)
        .add("viewsInstalled", installed ? 1 : 0)
        .add("otherPictureSize", otherSize ? 1 : 0)
        .add("foundAgainMs", foundMs)
        .add("framesAfterOpen", double(frames))
        .add("trackedShare", frames ? double(tracked) / double(frames) : 0)
        .add("graphics", double(app.graphics().contents.size()))
        .add("views", app.status().tracking.viewCount);
    bool ok = message == "Setup opened" && foundMs >= 0;
    std::printf("%s\n", withOk(ok, line).c_str());
    return ok ? 0 : 1;
}

int readOnly(const std::string& path) {
    double start = nowMs();
    OpenedSetup opened = openSetup(path);
    double openMs = nowMs() - start;
    // A reader's message is a result here, not an exception: it is printed as JSON with "ok"
    // false, and the exit code is 1.
    if (!opened.message.empty()) {
        std::printf("%s\n", withOk(false, JsonLine().add("message", opened.message)).c_str());
        return 1;
    }
    // A setup may come without a rebuilt tracker, which counts as no views.
    size_t views = opened.rebuiltTracker ? size_t(opened.rebuiltTracker->viewCount()) : 0;
    JsonLine line = summary(opened.setup, views);
    line.add("openMs", openMs);
    std::printf("%s\n", withOk(true, line).c_str());
    return 0;
}

int runSetup(const Options& options) {
    // --save is tested first, so a path or --run given beside it has no effect.
    if (options.has("save")) {
        std::string path = options.text("save", "");
        if (path.empty())
            throw std::runtime_error("The setup command's --save needs the path of the file to write.");
        return saveFromDemo(options, path);
    }
    std::string path = options.text("path", "");
    if (path.empty())
        throw std::runtime_error("The setup command needs the path of a setup file.");
    if (options.has("run"))
        return openAndRun(options, path);
    return readOnly(path);
}

} // namespace

// The options setup takes: "name=" with a value, "name?" with or without one.
const char* const setupOptions[] = {
    // clang-format off
    "path=",
    "run=",
    "save=",
    "input=",
    "seconds=",
    "picture=",
    // clang-format on
};

// A const object at namespace scope is private to its source file by default; extern lets other
// files refer to it.
extern const Subcommand setupCommand = {
    "setup", runSetup, setupOptions,
    "setup PATH [--run S]\n"
    "    reads a setup file as the opener does and summarises it, or the reader's message; with --run, opens it\n"
    "    on the demo pitch as the operator does and reports how soon the field is found again from its views\n"
    "  setup --save PATH --input demo [--seconds S] [--picture FILE]\n"
    "    scans the demo for S seconds (20) with the sample logo (and FILE) and saves the whole setup, with the\n"
    "    save's time and the file's size"};

} // namespace vdt::tool
