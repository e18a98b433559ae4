// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/operator_view.h"

#include <utility>

#include "panels/preview.h"

namespace vdt {

// Runs at most one file dialog at a time without blocking the window, and decides whether closing
// needs a question. askForFile starts the dialog and keeps `then`; followDialog polls it in later
// passes and calls `then` only with a chosen path. A second request while one is open is ignored.
void OperatorView::askForFile(const FileDialog& chosen, const char* unavailableMessage,
                              std::function<void(OperatorView&, const std::string&)> then) {
    if (dialog)
        return;
    dialog = RunningDialog::start(chosen);
    if (!dialog) {
        session.showMessage(unavailableMessage);
        return;
    }
    dialogDone = std::move(then);
}

void OperatorView::followDialog() {
    if (!dialog || dialog->poll() == RunningDialog::State::Open)
        return;
    std::string path = dialog->poll() == RunningDialog::State::Chosen ? dialog->path() : std::string();
    dialog.reset();
    // Dialog and callback are cleared before the call, so the callback may itself ask for another
    // file.
    auto then = std::move(dialogDone);
    dialogDone = nullptr;
    if (!path.empty() && then)
        then(*this, path);
}

void OperatorView::openFile(const std::string& path) {
    if (session.openFile(path))
        placeNewGraphicInView(*this);
}

void OperatorView::askToClose() {
    if (session.outputsRunning() == 0 && !session.history().unsaved())
        closeConfirmed = true;
    else
        closeQuestion = true;
}

void applyStartRequest(OperatorView& ui, const StartRequest& request) {
    ui.session.applyStartRequest(request);
    ui.selftest = request.selftest;
}

} // namespace vdt
