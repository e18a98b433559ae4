// The operator's side of the full-screen display output: the display list,
// the chosen display, the output window and a pending close. The window is
// made by the window system (window_system.h) and handed to the engine by
// its native handle; it goes only once the engine has let go of it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/window_system.h"
#include "compositor/gpu_context.h"
#include "outputs/display_output.h"

union SDL_Event;

namespace vdt {

class FullScreenOutput {
public:
    // `handToEngine` asks the engine to draw into a window (empty: none).
    explicit FullScreenOutput(std::function<void(NativeWindow)> handToEngine);

    std::vector<Display> displays;
    int display = 0;
    std::unique_ptr<OutputWindow> outputWindow;
    bool outputCloseRequested = false;

    void refreshDisplays();
    // Throws the operator's sentence when the window cannot be made.
    void open();
    void close();
    // Once per operator frame, with the window the engine reports it draws into.
    void finishClose(NativeWindow engineWindow);
    // Events of the output window; true when consumed.
    bool handleEvent(const SDL_Event& event);
    DisplaySection section() const;

private:
    std::function<void(NativeWindow)> handToEngine;
};

} // namespace vdt
