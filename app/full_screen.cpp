/*
 * Opens and closes the output window in step with the engine. close() asks the engine to let go,
 * and finishClose(), called on later frames, destroys the window once the engine reports none.
 */
#include "app/full_screen.h"

#include <utility>

namespace vdt {

FullScreenOutput::FullScreenOutput(std::function<void(NativeWindow)> handToEngine)
    : handToEngine(std::move(handToEngine)) {}

void FullScreenOutput::refreshDisplays() {
    listDisplays(displays, display, systemMonitors());
}

void FullScreenOutput::open() {
    // A window with a pending close still counts as open, so opening again has to wait for
    // finishClose().
    if (outputWindow || displays.empty())
        return;
    outputWindow = std::make_unique<OutputWindow>(displays[size_t(display)].area);
    handToEngine(outputWindow->nativeWindow());
}

void FullScreenOutput::close() {
    if (!outputWindow || outputCloseRequested)
        return;
    handToEngine(NativeWindow{});
    outputCloseRequested = true;
}

void FullScreenOutput::finishClose(NativeWindow engineWindow) {
    // While the engine reports a window it may still draw into this one.
    if (!outputCloseRequested || engineWindow)
        return;
    outputWindow.reset();
    outputCloseRequested = false;
}

bool FullScreenOutput::handleEvent(const SDL_Event& event) {
    if (!outputWindow)
        return false;
    bool closeAsked = false;
    bool consumed = outputWindow->handleEvent(event, closeAsked);
    if (closeAsked)
        close();
    return consumed;
}

DisplaySection FullScreenOutput::section() const {
    return displaySection(displays, display, outputWindow != nullptr, outputCloseRequested);
}

} // namespace vdt
