// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/session_state.h"

#include "engine/measure.h"
#include "frame/log.h"
#include "inputs/capture_devices.h"
#include "session/graphic_operations.h"
#include "session/input_choices.h"
#include "session/remote_control.h"
#include "session/setup_actions.h"

namespace vdt {

namespace {

// The longest a new input waits for the ground graphics to fade out on the
// current one (the engine fades them in 300 ms).
constexpr double longestGroundFadeMs = 1000;

} // namespace

SessionState::SessionState(FullScreenWindows* windows)
    : fullScreen(windows, [this](NativeWindow window) { pipeline.setOutputWindow(window); }) {
    startGraphics(graphics, scene.graphics, graphicHooks(*this));
}

SessionState::~SessionState() {
    streamOutputs = {};
    ndiOutput.reset();
    trial.reset();
    source.reset();
}

void SessionState::startInput(const InputChoice& choice) {
    trial.reset();
    inputNote.clear();
    // A camera streams to one handle at a time: another mode of the running
    // one can only be opened once it has closed.
    bool sameDevice = choice.kind == InputKind::Device && currentInput.kind == InputKind::Device &&
                      sameCaptureDevice(choice.value, currentInput.value);
    if (source && statusCopy.hasVideo && !sameDevice) {
        auto slot = std::make_unique<FrameSlot>();
        auto made = makeSource(choice, slot.get());
        if (!made)
            return;
        trial.slot = std::move(slot);
        trial.source = std::move(made);
        trial.choice = choice;
        trial.until = nowMs() + 10000;
        return;
    }
    closeInput(); // the old source's thread has ended before the new one starts
    auto made = makeSource(choice, &pipeline.input);
    if (!made)
        return;
    source = std::move(made);
    inputText = choice.name;
    currentInput = choice;
}

// A tried input that sent a picture takes over once the ground graphics have
// faded out on the current one, so that they never jump onto the new
// pictures; of the same picture size it keeps the scan and the corners, and
// the ground graphics come back once its field is found.
void SessionState::followTrialInput() {
    if (!trial.source) {
        if (std::exchange(groundFadedForTrial, false))
            pipeline.fadeGroundOut(false); // the trial went: the current input stays
        return;
    }
    if (FramePtr newer = trial.slot->take(0))
        trial.newest = std::move(newer);
    if (!trial.newest) {
        if (nowMs() > trial.until) {
            logLine("input", "No picture from " +
                                 withoutSecrets(trial.choice.value.empty() ? trial.choice.name : trial.choice.value) +
                                 " within 10 s; the current input stays.");
            trial.reset();
            inputNote = "That source sent no picture, so the current input was kept.";
        }
        return;
    }
    if (trial.fadeStarted == 0) {
        trial.fadeStarted = nowMs();
        trial.framesAtFade = statusCopy.processedFrames;
        pipeline.fadeGroundOut(true);
        groundFadedForTrial = true;
    }
    const auto& items = statusCopy.drawItems;
    bool groundGone = statusCopy.processedFrames > trial.framesAtFade + 1 && items[0] + items[1] + items[2] == 0;
    if (!groundGone && nowMs() < trial.fadeStarted + longestGroundFadeMs)
        return;
    TrialInput taking = std::move(trial);
    trial.reset();
    groundFadedForTrial = false;
    scene.holdPicture = false;
    bool sameSize = taking.newest->width == statusCopy.frameWidth && taking.newest->height == statusCopy.frameHeight;
    if (sameSize) {
        // The old source's thread ends before the new one feeds the engine.
        source.reset();
        sourceSlot.reset();
        pipeline.changeInput();
    } else {
        closeInput();
        pipeline.fadeGroundOut(false);
    }
    taking.slot->forwardTo(&pipeline.input);
    pipeline.input.put(std::move(taking.newest));
    sourceSlot = std::move(taking.slot);
    source = std::move(taking.source);
    inputText = taking.choice.name;
    currentInput = taking.choice;
}

void SessionState::closeInput() {
    trial.reset();
    source.reset();
    sourceSlot.reset();
    scene.holdPicture = false;
    inputText.clear();
    currentInput = InputChoice{};
    if (!openedWaiting)
        scene.lensCurve = 0;
    pipeline.closeInput();
}

void SessionState::showMessage(const std::string& text) {
    message = text;
    messageUntil = nowMs() + 7000;
}

bool SessionState::openFile(const std::string& path) {
    switch (routeForFile(path, tab, source != nullptr, scene.graphics.size())) {
    case FileRoute::Input:
        startInput(fileChoice(path));
        break;
    case FileRoute::Setup:
        openSetupFile(*this, path);
        break;
    case FileRoute::Graphic:
        return addGraphicFromFile(graphics, scene.graphics, path, {scene.fieldWidth, scene.fieldLength},
                                  graphicHooks(*this));
    }
    return false;
}

bool SessionState::measureFieldColourNow() {
    FramePtr frame = pipeline.latest();
    return frame && measureInsideRectangle(*frame, statusCopy, scene);
}

int SessionState::outputsRunning() const {
    return (fullScreen.outputWindow ? 1 : 0) + (streamOutputs[0] ? 1 : 0) + (streamOutputs[1] ? 1 : 0) +
           (ndiOutput ? 1 : 0);
}

void SessionState::step(const WindowPass& window) {
    statusCopy = pipeline.readStatus();
    takeSetupResults(*this);
    followTrialInput();
    if (window.followDialog)
        window.followDialog();
    capture.poll();
    ndiSources.take();
    followOpenedViews(*this);
    // The corners of an opened setup wait for the engine's verdict on its views.
    if (!openedWaiting && followNewScan(scene, statusCopy))
        measureColourPending = true;
    followLensFit(scene, statusCopy, measureLensOn, lensFitsSeen);
    if (measureColourPending && source && statusCopy.hasVideo && statusCopy.tracking.tracked && measureFieldColourNow())
        measureColourPending = false;
    // The full-screen window goes once the engine no longer draws into it.
    fullScreen.finishClose(statusCopy.outputWindow);
    takeRemoteCommands(*this);
    for (int n = window.keys.undo; n > 0; n--)
        history.undo(*this);
    for (int n = window.keys.redo; n > 0; n--)
        history.redo(*this);
    if (window.keys.tab)
        tab = *window.keys.tab;
    if (window.keys.hold % 2 == 1)
        scene.holdPicture = !scene.holdPicture;
    if (!source)
        scene.holdPicture = false;
    Corners before = scene.corners;
    bool settling = window.drawPanels && window.drawPanels();
    // A frame in flight may still be registered against the old corners.
    if (scene.corners != before)
        registeredNeeded = statusCopy.registeredFrames + 2;
    history.follow(*this, settling);
    scene.measureLens = measureLensOn && tab == Tab::Field;
    pipeline.pushSettings(scene);
    publishRemote(*this);
    followRemembered(*this);
}

bool SessionState::outputRunning() const {
    return fullScreen.outputWindow || streamOutputs[0] || streamOutputs[1] || ndiOutput;
}

} // namespace vdt
