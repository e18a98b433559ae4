#include "app/app.h"

namespace vdt {

App::~App() { source.reset(); }

void App::startInput(const InputChoice& choice) {
    closeInput(); // the old source's thread has ended before the new one starts
    auto made = makeSource(choice, &pipeline.input);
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
    if (!openedWaiting)
        scene.lensCurve = 0;
    pipeline.closeInput();
}

} // namespace vdt
