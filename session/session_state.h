// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Inside the operator's session: every field of its state, which the
// session's own files (and the tests of their operations) change. Everyone
// else holds an `OperatorSession` (operator_session.h), which keeps this
// private and offers readers and operations. Everything here lives on the
// operator's thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/pipeline.h"
#include "graphics/graphic.h"
#include "graphics/graphic_list.h"
#include "graphics/placement.h"
#include "inputs/capture_devices.h"
#include "inputs/ndi_chooser.h"
#include "inputs/source.h"
#include "outputs/encoded_stream.h"
#include "outputs/ndi_output.h"
#include "outputs/output.h"
#include "session/command_line.h"
#include "session/edit_history.h"
#include "session/full_screen.h"
#include "session/graphic_operations.h"
#include "session/input_choices.h"
#include "session/output_settings.h"
#include "session/remembered.h"
#include "session/remote_control.h"
#include "session/setup_actions.h"
#include "session/tab.h"
#include "setup/open_save.h"

namespace vdt {

// What the operator window adds to one pass; the minimised window, the tools
// and the tests add nothing.
struct WindowPass {
    // Keys counted from the window's events since the last pass.
    struct Keys {
        int undo = 0, redo = 0;
        std::optional<Tab> tab;
        int hold = 0; // Space: hold the picture or let it go
    } keys;
    std::function<void()> followDialog; // a file dialog that ended hands its path on
    // Draws the layout, whose panels call the operations; true while the
    // operator is still dragging or typing, so that the edit is not yet a step.
    std::function<bool()> drawPanels;
};

struct SessionState {
    using Opened = OpenedSetup; // the result of a background open
    // Destroyed in reverse: the source goes before the engine it feeds, and
    // the full-screen window after the engine that draws into it.
    FullScreenOutput fullScreen;
    Pipeline pipeline;
    SceneSettings scene;
    std::unique_ptr<FrameSlot> sourceSlot; // where a source that was tried puts, forwarding to the engine's
    std::unique_ptr<Source> source;
    std::string inputText;
    InputChoice currentInput;
    // A new input tried while the current one stays live.
    struct TrialInput {
        std::unique_ptr<FrameSlot> slot; // declared first: it outlives the source that puts into it
        std::unique_ptr<Source> source;
        InputChoice choice;
        double until = 0; // ms on the steady clock
        // Once it has sent a picture: its newest, and when the ground
        // graphics began to fade out on the current input (ms on the steady
        // clock, and the engine's frame count then).
        FramePtr newest;
        double fadeStarted = 0;
        uint64_t framesAtFade = 0;
        // The source's thread ends before its slot goes.
        void reset() {
            source.reset();
            slot.reset();
            choice = {};
            until = 0;
            newest.reset();
            fadeStarted = 0;
            framesAtFade = 0;
        }
    };
    TrialInput trial;
    bool groundFadedForTrial = false; // the engine fades the ground graphics out for `trial`
    std::string inputNote;            // the Input panel's word on the last input change
    bool openedWaiting = false;       // an opened setup's stored views wait for the engine's verdict
    uint64_t openedGeneration = 0;    // the tracking generation when that setup was applied

    EditHistory history;
    std::string replaceQuestion; // "Replace it?" is asked for this setup file
    // The corners changed: the grade stays "Fair" until the engine has
    // registered this many frames, the first ones against the new corners.
    uint64_t registeredNeeded = 0;

    GraphicList graphics; // the contents beside scene.graphics, the selection and the graphic message
    const std::atomic<bool>* loadStop = nullptr; // set by whoever ends the program (a signal handler)
    EngineStatus statusCopy;                     // read once per operator frame
    Tab tab = Tab::Input;
    bool measureLensOn = false;
    uint64_t lensFitsSeen = 0;
    bool measureColourPending = false;
    // The H.264 streams the SRT and RTSP outputs share, one per encoder setting;
    // declared before the outputs, which hold them.
    EncodedStreams encodedStreams;
    // The network outputs, SRT and RTSP, and the NDI output; empty while stopped.
    std::array<std::unique_ptr<Output>, 2> streamOutputs;
    std::unique_ptr<NdiOutput> ndiOutput;
    OutputPanelState outputPanel;
    std::string setupPath;                        // the setup file last opened or saved
    std::future<std::string> saving;              // a save in progress: its message
    std::future<std::shared_ptr<Opened>> opening; // an open in progress
    std::string message;
    double messageUntil = 0; // ms on the steady clock
    // The Input panel's own state; the capture device list starts with the session.
    CaptureChooser capture;
    std::array<char, 512> streamAddress{};
    NdiChooser ndiSources; // its list refreshes while the Input panel is shown
    // The Graphics panel's own state.
    SeeThroughCheck seeThrough;
    RememberedState remembered; // for the next run
    // The remote control, last: its server stops before anything else goes.
    RemoteControlState remote;

    // `windows`: where the full-screen output opens; null for none.
    explicit SessionState(FullScreenWindows* windows);
    ~SessionState();
    SessionState(const SessionState&) = delete;
    SessionState& operator=(const SessionState&) = delete;

    // While an input is live a new one is tried beside it and takes over
    // once it delivers a picture (make before break); otherwise, and for
    // another mode of the running camera, the old one goes first.
    void startInput(const InputChoice& choice);
    void closeInput();
    // One pass of the operator's side, on every pass of the window (drawn
    // or minimised), of the tools and of the tests: the engine's news, the
    // background tasks, the remote control, the layout and the settings
    // back to the engine, always in this order.
    void step(const WindowPass& window = {});
    // Once a pass: a tried input that sent its first picture takes over; one
    // that sent none for 10 s goes and the current one stays.
    void followTrialInput();
    void showMessage(const std::string& text);
    // A file chosen in a dialog, dropped on the window or named on the
    // command line, opened by what its extension says it is; true when it
    // became a new graphic, which the window then places in view.
    bool openFile(const std::string& path);
    // Whether a network output or the full-screen window is running.
    bool outputRunning() const;
    // How many of them run.
    int outputsRunning() const;
    // The field colour measured in the newest picture, with the corners carried
    // into it; false when there was no picture or nothing to measure.
    bool measureFieldColourNow();
};

// Start-up step 14: the command line's options, in the order of their table.
// "--selftest" is the window's.
void applyStartRequest(SessionState& session, const StartRequest& request);

} // namespace vdt
