// The full-screen display output: the borderless window on the chosen
// display (operator's thread) and the engine's window surface that the
// finished picture is presented into, letterboxed, right after compositing.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "outputs/display_output.h"

struct SDL_Window;
union SDL_Event;

namespace vdt {

class Compositor;
class GpuContext;
class GpuSurface;
class RenderTarget;
class Texture;

// The monitors as SDL lists them; the first is the primary one.
std::vector<Monitor> systemMonitors();

// The borderless "Verdanta output" window covering one display. Needs SDL's
// video subsystem, on the X11 desktop the GPU layer uses.
class OutputWindow {
public:
    explicit OutputWindow(const DisplayArea& area);
    ~OutputWindow();
    OutputWindow(const OutputWindow&) = delete;
    OutputWindow& operator=(const OutputWindow&) = delete;

    unsigned id() const;
    unsigned long nativeWindow() const { return xid; } // the X11 window
    // True when the event belongs to this window and is consumed: Esc and the
    // close request set `closeAsked`; the pointer is hidden while over it.
    bool handleEvent(const SDL_Event& event, bool& closeAsked);

private:
    SDL_Window* window = nullptr;
    unsigned long xid = 0;
};

// The operator's side: the display list, the chosen display, the window and
// a pending close. The window goes only once the engine has let go of it.
class FullScreenOutput {
public:
    // `handToEngine` asks the engine to draw into a window (0: none).
    explicit FullScreenOutput(std::function<void(unsigned long)> handToEngine);

    std::vector<Display> displays;
    int display = 0;
    std::unique_ptr<OutputWindow> outputWindow;
    bool outputCloseRequested = false;

    void refreshDisplays();
    void open();
    void close();
    // Once per operator frame, with the window the engine reports it draws into.
    void finishClose(unsigned long engineWindow);
    // Events of the output window; true when consumed.
    bool handleEvent(const SDL_Event& event);
    DisplaySection section() const;

private:
    std::function<void(unsigned long)> handToEngine;
};

inline constexpr const char* fullScreenFailure = "Could not open the full-screen output.";

// The engine's side, used on the engine thread only.
class DisplayPresenter {
public:
    DisplayPresenter();
    ~DisplayPresenter();

    // Between frames, when another window is requested: lets go of the old
    // surface and makes one for `window` (0: none). Returns the failure text,
    // empty on success; the window counts as current either way, so a failed
    // one is not tried again.
    std::string use(unsigned long window, GpuContext& engine);
    unsigned long current() const { return window; }
    bool drawing() const { return surface != nullptr; }
    int width() const { return surfaceWidth; }
    int height() const { return surfaceHeight; }

    // Clears the window's back buffer to black and draws the finished picture
    // letterboxed; the window surface stays current for `present`.
    void draw(Compositor& compositor, GpuContext& engine);
    // Presents without waiting for the vertical blank and makes the engine's
    // context current again without a surface.
    void present(GpuContext& engine);

private:
    std::unique_ptr<GpuSurface> surface;
    // The letterboxed picture is drawn here first and then copied into the
    // window: Mesa's gl_FragCoord does not always count rows from the bottom
    // in a window, while a copy between framebuffers keeps GL's orientation.
    std::unique_ptr<Texture> picture;
    std::unique_ptr<RenderTarget> target;
    unsigned long window = 0;
    int surfaceWidth = 1, surfaceHeight = 1;
};

} // namespace vdt
