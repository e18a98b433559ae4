/*
 * Starts and closes the video input, routes a file by its kind to a new input, a setup or a
 * graphic, and keeps the message shown to the operator.
 */
#include "app/app.h"

#include "app/graphics_panel_view.h"
#include "app/input_panel.h"
#include "app/setup_actions.h"

namespace vdt {

App::App() {
    startGraphics(graphics, scene.graphics, graphicHooks(*this));
}

App::~App() {
    // The outputs stop first and the source last, while the streams the outputs share and the
    // engine still exist.
    streamOutputs = {};
    ndiOutput.reset();
    source.reset();
}

void App::startInput(const InputChoice& choice) {
    closeInput(); // the old source's thread has ended before the new one starts
    auto made = makeSource(choice, &pipeline.input);
    // The old input is already closed here, so a source that cannot be made leaves none.
    if (!made)
        return;
    source = std::move(made);
    inputText = choice.name;
    currentInput = choice;
}

void App::closeInput() {
    source.reset();
    inputText.clear();
    currentInput = InputChoice{};
    // An opened setup still waiting for the engine's verdict keeps its stored curve.
    if (!openedWaiting)
        scene.lensCurve = 0;
    pipeline.closeInput();
}

void App::showMessage(const std::string& text) {
    message = text;
    messageUntil = nowMs() + 7000;
}

void App::openFile(const std::string& path) {
    switch (routeForFile(path, tab, source != nullptr, scene.graphics.size())) {
    case FileRoute::Input:
        startInput(fileChoice(path));
        break;
    case FileRoute::Setup:
        openSetupFile(*this, path);
        break;
    case FileRoute::Graphic:
        addGraphicFromFile(graphics, scene.graphics, path, {scene.fieldWidth, scene.fieldLength}, graphicHooks(*this));
        break;
    }
}

bool App::outputRunning() const {
    return fullScreen.outputWindow || streamOutputs[0] || streamOutputs[1] || ndiOutput;
}

} // namespace vdt
