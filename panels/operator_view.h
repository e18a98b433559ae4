// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator window's own state beside the session it shows: the scale and
// fonts, the interface pictures, the keys counted between passes, the
// preview's drags, the text being typed, the questions it asks and the file
// dialog it runs. Everything here lives on the operator's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compositor/gpu.h"
#include "panels/preview_geometry.h"
#include "platform/window_system.h"
#include "session/operator_session.h"
#include "session/tab.h"

struct ImFont;

namespace vdt {

// A picture of the interface as a texture of the operator window's context.
struct InterfaceTexture {
    Texture texture; // empty when the picture is missing
    float width = 0, height = 0;
};

// The "Lens curve" slider while it is held: the value shown, not yet written.
struct LensSlider {
    float percent = 0;
    bool editing = false;
};

// The text field being typed in, and its text until it is applied.
struct TypedText {
    unsigned field = 0; // the toolkit's id of the field; 0 for none
    std::vector<char> text;
};

struct OperatorView {
    explicit OperatorView(OperatorSession& session) : session(session) {}
    OperatorView(const OperatorView&) = delete;
    OperatorView& operator=(const OperatorView&) = delete;
    // An open dialog ends before the view goes.
    ~OperatorView() { dialog.reset(); }

    OperatorSession& session;

    InterfaceTexture logo, wordmark;
    float scale = 1;      // DPI ÷ 96
    bool resized = false; // the window's size changed since the last frame
    ImFont* font = nullptr;
    ImFont* boldFont = nullptr;
    bool selftest = false;
    // F1 presses the on-air button has not taken yet. Counted from the window's
    // events, so that a tap inside one slow frame is never lost.
    int onAirKeyPresses = 0;
    int openKeyPresses = 0, saveKeyPresses = 0; // Ctrl+O and Ctrl+S, counted the same way
    std::optional<Tab> tabKey;                  // the tab chosen with the keys 1 to 4
    int holdKeyPresses = 0;                     // Space: hold the picture or let it go
    int undoKeyPresses = 0, redoKeyPresses = 0; // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y
    bool closeQuestion = false;                 // "Close anyway?" is asked
    bool closeConfirmed = false;                // the main loop ends after this pass
    bool closeAfterSave = false;                // "Save and close": closes once the save succeeded
    int32_t previewDrawn = -1;                  // the preview texture this frame draws, or -1
    LensSlider lensSlider;
    // The preview's drags and handles.
    PreviewState preview;
    std::array<char, 16> clockEntry{}; // the Score panel's "Set the clock to this" field
    TypedText typed;                   // the Score panel's names and clock text while typed
    std::optional<Tab> panelShown;     // the tab whose panel the last pass drew

    std::unique_ptr<RunningDialog> dialog; // an open file dialog
    std::function<void(OperatorView&, const std::string&)> dialogDone;

    // Opens a file dialog beside the window, which goes on drawing; `then`
    // runs on a later pass with the chosen path. Only one dialog at a time.
    void askForFile(const FileDialog& dialog, const char* unavailableMessage,
                    std::function<void(OperatorView&, const std::string&)> then);
    // Once a pass, in the session's step: a dialog that has ended hands its path on.
    void followDialog();
    bool dialogOpen() const { return dialog != nullptr; }
    // A file chosen in a dialog or dropped on the window: opened by the
    // session; a new graphic is then moved into the picture's view.
    void openFile(const std::string& path);
    // The window's close button or Ctrl+Q: closes at once when nothing is
    // sent and every edit is saved, or asks first.
    void askToClose();
};

// Start-up step 14 for the window: the session's part, and "--selftest".
void applyStartRequest(OperatorView& ui, const StartRequest& request);

} // namespace vdt
