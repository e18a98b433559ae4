// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// What the command line asks for at start-up, done in the order of the
// options' table.
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "frame/log.h"
#include "ndi/ndi.h"
#include "session/graphic_operations.h"
#include "session/input_choices.h"
#include "session/output_settings.h"
#include "session/session_state.h"

namespace vdt {

namespace {

void addCopies(SessionState& app, int copies) {
    GraphicHooks hooks = graphicHooks(app);
    auto& graphics = app.scene.graphics;
    for (int k = copies - 1; k >= 0; k--) {
        app.graphics.selected = 0;
        if (!copyGraphic(app.graphics, graphics, {app.scene.fieldWidth, app.scene.fieldLength}, hooks))
            return;
        GraphicSettings& copy = graphics[app.graphics.selected];
        copy.x += 6.0f * float(k);
        copy.width = 6;
    }
}

void standFirstGraphic(SessionState& app) {
    if (app.scene.graphics.empty())
        return;
    GraphicSettings& first = app.scene.graphics[0];
    first.standAngle = 90;
    first.thickness = 0.3f;
    first.look.strength = 1.0f;
    first.width = 6;
    app.graphics.selected = 0;
}

void openFullScreenOutput(SessionState& app) {
    try {
        app.fullScreen.open();
    } catch (const std::exception& failure) {
        app.showMessage(failure.what());
    }
}

// A file named on the command line may not be there at all; the operator
// is told so rather than that it could not be opened.
void openNamedFile(SessionState& app, const std::string& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        logLine("start", "--open=" + path + ": " + (error ? error.message() : "no such file"));
        app.showMessage("There is no file " + path + ", so nothing was opened.");
        return;
    }
    app.openFile(path);
}

} // namespace

void applyStartRequest(SessionState& app, const StartRequest& request) {
    addCopies(app, request.copies);
    if (request.demo)
        app.startInput(demoChoice(request.demoMode));
    if (!request.open.empty())
        openNamedFile(app, request.open);
    if (request.board)
        addBoard(app, true);
    if (request.stand)
        standFirstGraphic(app);
    if (request.fullScreen)
        openFullScreenOutput(app);
    if (request.fromNdi)
        connectFirstNdiSource(app, *request.fromNdi, listNdiSources);
    if (request.ndi)
        startNdiOutputFromPanel(app);
    if (request.tab)
        app.tab = *request.tab;
    if (!request.remoteFolder.empty())
        chooseRemoteFolder(app, request.remoteFolder);
}

} // namespace vdt
