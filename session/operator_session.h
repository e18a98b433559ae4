// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator's session apart from its window: the engine, the inputs, the
// operator's own copy of the scene, the graphics, the outputs, the setup
// tasks, the edit history and the remote control, and the one pass that
// follows them all. Its state is private: readers get it as const, and
// changes are the operations below; a panel edits a copy and hands the
// change to one of them, and the edit history follows the result once a
// pass. Only the engine and the running inputs and outputs are handed out
// as they are, for what watches their frames and status. The operator
// window (panels/), verdanta-tool and the tests drive it alike; everything
// here runs on the operator's thread.
//
// Map: the pass; readers; the input; the scene; the graphics; setups; the
// outputs; the remote control; remembered between runs; the rest.
#pragma once

#include <string>

#include "session/session_state.h"

namespace vdt {

class OperatorSession {
public:
    // `windows`: where the full-screen output opens; null for none.
    explicit OperatorSession(FullScreenWindows* windows = nullptr) : in(windows) {}

    // One pass, on every pass of the window (drawn or minimised), of the
    // tools and of the tests: the engine's news, the background tasks, the
    // remote control, the window's layout and the settings back to the
    // engine, always in this order.
    void step(const WindowPass& window = {}) { in.step(window); }

    // --- Readers ---------------------------------------------------------
    const SceneSettings& scene() const { return in.scene; }
    const GraphicList& graphics() const { return in.graphics; }
    const EngineStatus& status() const { return in.statusCopy; } // read once a pass
    Source* source() const { return in.source.get(); }           // its status text changes on its thread
    Source* trialSource() const { return in.trial.source.get(); }
    const InputChoice& trialChoice() const { return in.trial.choice; }
    const std::string& inputText() const { return in.inputText; }
    const InputChoice& currentInput() const { return in.currentInput; }
    const std::string& inputNote() const { return in.inputNote; }
    bool openedWaiting() const { return in.openedWaiting; }
    // A new scan's field colour waits for the first tracked picture.
    bool colourMeasurePending() const { return in.measureColourPending; }
    uint64_t registeredNeeded() const { return in.registeredNeeded; }
    Tab tab() const { return in.tab; }
    bool measuringLens() const { return in.measureLensOn; }
    const OutputPanelState& outputPanel() const { return in.outputPanel; }
    Output* streamOutput(StreamOutputIndex which) const { return in.streamOutputs[which].get(); }
    NdiOutput* ndiOutput() const { return in.ndiOutput.get(); }
    const FullScreenOutput& fullScreen() const { return in.fullScreen; }
    const RemoteControlState& remote() const { return in.remote; }
    const EditHistory& history() const { return in.history; }
    const std::string& setupPath() const { return in.setupPath; }
    bool setupBusy() const { return vdt::setupBusy(in); }
    bool saving() const { return in.saving.valid(); }
    bool opening() const { return in.opening.valid(); }
    const std::string& replaceQuestion() const { return in.replaceQuestion; }
    const std::string& message() const { return in.message; }
    double messageUntil() const { return in.messageUntil; } // ms on the steady clock
    const std::array<char, 512>& streamAddress() const { return in.streamAddress; }
    bool outputRunning() const { return in.outputRunning(); }
    int outputsRunning() const { return in.outputsRunning(); }
    // The engine itself, for what watches it: its input slot, slots beside
    // the outputs', its newest frame and timing.
    Pipeline& engine() { return in.pipeline; }
    nlohmann::json remoteState() { return vdt::remoteState(in); }
    nlohmann::json remoteStatus() { return vdt::remoteStatus(in); }

    // --- The input -------------------------------------------------------
    // While an input is live a new one is tried beside it and takes over
    // once it delivers a picture (make before break); otherwise the old one
    // goes first.
    void startInput(const InputChoice& choice) { in.startInput(choice); }
    // A source made elsewhere and already feeding `engine().input`, such as
    // the demo at a chosen size, as the input.
    void useSource(std::unique_ptr<Source> source, const InputChoice& choice);
    void closeInput() { in.closeInput(); }
    void stopTrialInput() { in.trial.reset(); }
    // "--from-ndi=": see connectFirstNdiSource in input_choices.h.
    bool connectFirstNdiSource(const std::string& part, const NdiChooser::Lister& list, int tries = 10,
                               double apartMs = 300) {
        return vdt::connectFirstNdiSource(in, part, list, tries, apartMs);
    }
    // The Input panel's device lists, made in the background.
    const CaptureChooser& capture() const { return in.capture; }
    void chooseCaptureDevice(int position) { in.capture.chooseDevice(position); }
    void chooseCaptureMode(int position) { in.capture.chooseMode(position); }
    void refreshCaptureDevices() { in.capture.refresh(); }
    // Cameras listed by `devices` and `modes` instead of this computer's, listed anew.
    void listCaptureDevicesWith(CaptureChooser::DeviceLister devices, CaptureChooser::ModeLister modes) {
        in.capture = CaptureChooser(std::move(devices), std::move(modes));
    }
    const NdiChooser& ndiSources() const { return in.ndiSources; }
    void refreshNdiSourcesIfDue(double nowMs) { in.ndiSources.refreshIfDue(nowMs); }
    // The window's own NDI output, left out of the list; empty for none.
    void hideOwnNdiOutput(const std::string& networkName) { in.ndiSources.hideOwnOutput(networkName); }
    void chooseNdiSource(int position) { in.ndiSources.choose(position); }
    // The Input panel's stream address as typed; what does not fit is cut off.
    void setStreamAddress(const std::string& text);

    // --- The scene -------------------------------------------------------
    void setOnAir(bool on) { in.scene.onAir = on; }
    void setLearning(bool on) { in.scene.learning = on; }
    // How the input's lines were taken, when its own flags are wrong.
    void setFieldOrder(FieldSetting setting) { in.scene.fieldOrder = setting; }
    // The rectangle's size; ground graphics keep their places on it.
    void setFieldSize(float width, float length);
    // The same with the graphics left where they are in metres, as a script
    // sets the rectangle up before it places them.
    void setFieldSizeLeavingGraphics(float width, float length) {
        in.scene.fieldWidth = width;
        in.scene.fieldLength = length;
    }
    void setCorners(const Corners& corners) { in.scene.corners = corners; }
    // The corners, the uprights and the rectangle as a new scan starts them.
    void resetCorners();
    void setLensCurve(double curve) { in.scene.lensCurve = curve; }
    void setUpright(float postHeight, float postLean);
    void setViewAngle(float degrees) { in.scene.viewAngle = degrees; } // -1: worked out
    void setHoldPicture(bool held) { in.scene.holdPicture = held; }
    void showTab(Tab tab) { in.tab = tab; }
    void setMeasuringLens(bool on) { in.measureLensOn = on; }
    void measureLensAgain();
    void rescan() { in.pipeline.requestRestart(Restart::Rescan); }
    void previewShown(int32_t index) { in.pipeline.previewShown(index); }
    bool measureFieldColourNow() { return in.measureFieldColourNow(); }
    // The grass colour the ground graphics are keyed against, as if measured
    // or not.
    void setFieldColour(const std::array<float, 3>& colour, bool measured) {
        in.scene.fieldColour = colour;
        in.scene.colourMeasured = measured ? 1 : 0;
    }

    // --- The graphics ----------------------------------------------------
    GraphicHooks graphicHooks() { return vdt::graphicHooks(in); }
    void selectGraphic(size_t index) { in.graphics.selected = index; }
    // A graphic's settings, its id kept; nothing when there is no such graphic.
    void changeGraphic(size_t index, const GraphicSettings& settings);
    // The Graphics panel's list: each true when it did something (a file
    // that cannot be read says why in the graphic message).
    bool addGraphicFromFile(const std::string& path);
    bool replaceSelectedFromFile(const std::string& path);
    bool copySelected(); // the copy takes the first number no other graphic has, and is selected
    bool moveSelectedToFront();
    bool removeSelected();
    bool tipSelectedOver();
    void setLight(float from, float height); // where the shadows' light comes from
    void addBoard(bool startClockNow = false) { vdt::addBoard(in, startClockNow); }
    void showGraphic(size_t index, bool shown) { vdt::showGraphic(in, index, shown); }
    void editBoard(size_t index, const BoardSettings& board) { vdt::editBoard(in, index, board); }
    // Whether the Graphics panel offers a thickness for this content: not for a
    // moving picture one can see through.
    bool thicknessOffered(const GraphicContent& content) { return in.seeThrough.thicknessOffered(content); }
    // Whether a moving graphic starts again at its end; nothing when there is
    // no such graphic.
    void setAnimationRepeat(size_t index, bool repeat);
    // A file chosen in a dialog, dropped on the window or named on the
    // command line, opened by what its extension says it is; true when it
    // became a new graphic, which the window then places in view.
    bool openFile(const std::string& path) { return in.openFile(path); }

    // --- Setups ----------------------------------------------------------
    void openSetup(const std::string& path) { openSetupFile(in, path); }
    void saveSetup(const std::string& path) { vdt::saveSetup(in, path); }
    bool saveSetupAgain() { return vdt::saveSetupAgain(in); }
    void saveChosenPath(const std::string& chosen) { vdt::saveChosenPath(in, chosen); }
    void answerReplaceQuestion(bool replace) { vdt::answerReplaceQuestion(in, replace); }

    // --- The outputs -----------------------------------------------------
    // The Output panel's settings with the text of its fields, which an
    // output starts with.
    void changeOutputSettings(const OutputSettings& settings) { setOutputSettings(in.outputPanel, settings); }
    void showOutputPassword(bool shown) { in.outputPanel.showPassword = shown; }
    // This computer's address for the hints, once the background look-up is in.
    const std::string& hostAddress() { return in.outputPanel.host.text(); }
    // Whether the NDI runtime is there (asked again now and then while it is not).
    bool ndiOutputAvailable(double nowMs) { return in.outputPanel.ndi.available(nowMs); }
    void startStreamOutput(StreamOutputIndex which) { vdt::startStreamOutput(in, which); }
    void stopStreamOutput(StreamOutputIndex which) { vdt::stopStreamOutput(in, which); }
    void startNdiOutput() { startNdiOutputFromPanel(in); }
    void stopNdiOutput() { vdt::stopNdiOutput(in); }
    // The full-screen output: throws the operator's sentence when its window
    // cannot be made.
    void openFullScreen() { in.fullScreen.open(); }
    void closeFullScreen() { in.fullScreen.close(); }
    void chooseDisplay(int display) { in.fullScreen.display = display; }
    void refreshDisplays() { in.fullScreen.refreshDisplays(); }

    // --- The remote control ----------------------------------------------
    // The settings the server starts with; a running server keeps its own.
    void setRemoteAccess(int port, RemoteReach reach);
    // Starts the server with the settings (a running one first stops); a
    // failure is shown in the section and as a message.
    void startRemote() { vdt::startRemote(in); }
    void stopRemote() { vdt::stopRemote(in); }
    void renewRemoteKey() { vdt::renewRemoteKey(in); }
    void showRemoteKey(bool shown) { in.remote.keyShown = shown; }

    // --- Remembered between runs -----------------------------------------
    // From `folder` on (rememberedFolder() for the program): the file is read
    // now and kept up to date; see remembered.h.
    void startRemembering(const std::string& folder) { vdt::startRemembering(in, folder); }
    const Remembered& remembered() const { return in.remembered.kept; }
    std::vector<std::string> recentSetups() const { return vdt::recentSetups(in); }
    // At quit, before stopForShutdown, which writes it.
    void rememberWindow(const WindowPlace& place) { vdt::rememberWindow(in, place); }

    // --- The rest --------------------------------------------------------
    void showMessage(const std::string& text) { in.showMessage(text); }
    // Start-up step 14: the command line's options, in the order of their table.
    void applyStartRequest(const StartRequest& request) { vdt::applyStartRequest(in, request); }
    // Before the window goes: nothing is sent, the input stops, the engine
    // lets go of the full-screen window and what is remembered is written.
    void stopForShutdown();
    // A flag that, once set, ends a model being loaded between its steps.
    void stopLoadsWith(const std::atomic<bool>* flag) { in.loadStop = flag; }

private:
    SessionState in;
};

} // namespace vdt
