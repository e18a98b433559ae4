// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "session/setup_actions.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <utility>

#include "session/graphic_operations.h"
#include "session/input_choices.h"
#include "session/session_state.h"
#include "setup/setup_file.h"

namespace vdt {

namespace {

template <typename T> bool ready(const std::future<T>& task) {
    return task.valid() && task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

template <size_t N> void copyInto(std::array<char, N>& buffer, const std::string& text) {
    buffer.fill(0);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), N - 1));
}

// The setup as the operator has it now, with the Output page's fields.
std::shared_ptr<Setup> currentSetup(const SessionState& app) {
    auto setup = std::make_shared<Setup>();
    setup->scene = app.scene;
    setup->contents = app.graphics.contents;
    for (GraphicContent& content : setup->contents)
        content.moving.reset(); // players stay on this thread; the file needs only the bytes
    if (app.source)
        setup->inputChoice = app.currentInput;
    setup->outputSettings = app.outputPanel.settings;
    setup->outputSettings.srtAddress = app.outputPanel.srtAddress.data();
    setup->outputSettings.rtspAddress = app.outputPanel.rtspAddress.data();
    setup->outputSettings.ndiName = app.outputPanel.ndiName.data();
    setup->outputSettings.rtspPassword.clear();
    return setup;
}

enum class InputStep { Keep, NeedsPassword, StartAfter };

InputStep decideInput(const SessionState& app, const InputChoice& opened) {
    if (opened.empty())
        return InputStep::Keep;
    const InputChoice& now = app.currentInput;
    // A saved stream lost its secrets: the running one with them is the same.
    if (opened.kind == InputKind::Stream && opened.mode == 1) {
        bool running = app.source && now.kind == InputKind::Stream && addressWithoutSecrets(now.value) == opened.value;
        return running ? InputStep::Keep : InputStep::NeedsPassword;
    }
    bool same = app.source && opened.kind == now.kind && opened.value == now.value && opened.mode == now.mode;
    return same ? InputStep::Keep : InputStep::StartAfter;
}

} // namespace

std::string proposedSetupName(const std::string& setupPath) {
    std::string name = fileNameOf(setupPath);
    return name.empty() ? "My setup.vdt" : name;
}

std::string withSetupExtension(const std::string& path) {
    return extensionOf(path).empty() ? path + ".vdt" : path;
}

bool setupBusy(const SessionState& app) {
    return app.saving.valid() || app.opening.valid() || !app.replaceQuestion.empty();
}

void openSetupFile(SessionState& app, const std::string& path) {
    if (app.opening.valid())
        return;
    app.showMessage("Opening the setup");
    app.opening = std::async(std::launch::async, [path] { return std::make_shared<OpenedSetup>(openSetup(path)); });
}

void saveSetup(SessionState& app, const std::string& path) {
    std::shared_ptr<Setup> setup = currentSetup(app);
    std::future<FieldMemory> memory = app.pipeline.requestMemory();
    app.setupPath = path;
    app.history.saveBegins();
    app.showMessage("Saving the setup");
    app.saving = std::async(std::launch::async, [setup, memory = std::move(memory), path]() mutable {
        return saveSetupTo(setup, std::move(memory), path);
    });
}

void applyOpened(SessionState& app, OpenedSetup opened) {
    app.history.forget(); // an opened setup is a new start
    app.history.markSaved();
    // 1. The engine forgets every current graphic.
    for (const GraphicSettings& graphic : app.scene.graphics)
        app.pipeline.postContent(graphic.id, GraphicContent{});

    // 2. The input.
    const InputChoice choice = opened.setup.inputChoice;
    InputStep step = decideInput(app, choice);
    if (step == InputStep::NeedsPassword) {
        app.closeInput();
        copyInto(app.streamAddress, choice.value);
        app.tab = Tab::Input;
    } else if (step == InputStep::StartAfter) {
        app.closeInput();
    }

    // 3. The scene, keeping what goes on air; the corners belong to this generation.
    bool onAir = app.scene.onAir;
    app.scene = opened.setup.scene;
    app.scene.onAir = onAir;
    app.scene.generationSeen = app.statusCopy.generation;
    app.openedGeneration = app.statusCopy.generation;

    // 4. The graphics, under new ids.
    GraphicHooks hooks = graphicHooks(app);
    app.graphics.contents = std::move(opened.setup.contents);
    for (size_t i = 0; i < app.graphics.contents.size(); i++) {
        GraphicContent& content = app.graphics.contents[i];
        uint64_t id = app.graphics.nextGraphicId++;
        app.scene.graphics[i].id = id;
        if (hooks.makeMoving)
            hooks.makeMoving(content);
        hooks.postContent(id, content);
    }
    app.graphics.selected = 0;
    app.graphics.graphicMessage.clear();

    // 5. The outputs' settings; the receivers' password is not part of a setup.
    OutputPanelState& output = app.outputPanel;
    std::string password = output.settings.rtspPassword;
    output.settings = opened.setup.outputSettings;
    output.settings.rtspPassword = password;
    copyInto(output.srtAddress, output.settings.srtAddress);
    copyInto(output.rtspAddress, output.settings.rtspAddress);
    copyInto(output.ndiName, output.settings.ndiName);

    // 6-7. The file, and the stored views for the engine.
    app.setupPath = opened.path;
    rememberSetup(app, opened.path);
    app.openedWaiting = opened.rebuiltTracker != nullptr;
    if (opened.rebuiltTracker)
        app.pipeline.installSetup(std::move(opened.rebuiltTracker), app.scene);

    // 8-9. The input, and what the operator is told.
    if (step == InputStep::StartAfter)
        app.startInput(choice);
    app.showMessage(step == InputStep::NeedsPassword ? "Setup opened. Its stream needs a password, which is never "
                                                       "saved: add it to the address and connect."
                                                     : "Setup opened");
}

void saveChosenPath(SessionState& app, const std::string& chosen) {
    if (setupBusy(app))
        return;
    std::string path = withSetupExtension(chosen);
    std::error_code error;
    if (path != chosen &&
        std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error) {
        app.replaceQuestion = path;
        return;
    }
    saveSetup(app, path);
}

void answerReplaceQuestion(SessionState& app, bool replace) {
    std::string path = std::exchange(app.replaceQuestion, std::string());
    if (replace && !path.empty() && !setupBusy(app))
        saveSetup(app, path);
}

bool saveSetupAgain(SessionState& app) {
    if (setupBusy(app))
        return true;
    if (app.setupPath.empty())
        return false;
    saveSetup(app, app.setupPath);
    return true;
}

void takeSetupResults(SessionState& app) {
    if (ready(app.saving)) {
        std::string answer = app.saving.get();
        if (answer.empty()) {
            app.history.saveSucceeded();
            rememberSetup(app, app.setupPath);
        }
        app.showMessage(answer.empty() ? "Setup saved" : answer);
    }
    if (ready(app.opening)) {
        std::shared_ptr<OpenedSetup> opened = app.opening.get();
        if (!opened->message.empty())
            app.showMessage(opened->message);
        else
            applyOpened(app, std::move(*opened));
    }
}

// The verdict is the install or the discard itself: a restart the engine was
// already making when the setup was applied (a closed input's) changes the
// generation too, but carries neither flag and is waited past.
void followOpenedViews(SessionState& app) {
    const EngineStatus& status = app.statusCopy;
    if (!app.openedWaiting || status.generation == app.openedGeneration)
        return;
    bool verdict = status.restoredViews || status.otherPictureSize || status.generation >= app.openedGeneration + 2;
    if (!verdict)
        return;
    app.openedWaiting = false;
    if (app.statusCopy.restoredViews)
        app.scene.generationSeen = app.statusCopy.generation; // the opened corners fit the restored views
    else if (app.statusCopy.otherPictureSize)
        app.showMessage("This setup was made with another picture size, so the field must be scanned again.");
}

} // namespace vdt
