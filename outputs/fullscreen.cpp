/*
 * Shows the finished picture full screen on a chosen display, split between an operator side that
 * owns a borderless window and an engine side that draws into it. The operator side hands over
 * only the window's number; the engine side makes a surface from it, copies a letterboxed picture
 * there and presents it. Closing takes two steps: the engine is first asked for window 0, and the
 * window is destroyed only after the engine reports 0.
 */
#include "outputs/fullscreen.h"

#include <algorithm>
#include <stdexcept>

#include <SDL.h>
#include <SDL_syswm.h>
#include <epoxy/gl.h>

#include "compositor/compositor.h"
#include "compositor/gpu.h"
#include "compositor/gpu_context.h"

namespace vdt {

std::vector<Monitor> systemMonitors() {
    std::vector<Monitor> monitors;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect rect{};
        if (SDL_GetDisplayBounds(i, &rect) != 0)
            continue;
        // SDL gives a corner and a size, while the area takes two corners: x 1920 and width 1920
        // become left 1920 and right 3840.
        monitors.push_back({{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h}, i == 0});
    }
    return monitors;
}

OutputWindow::OutputWindow(const DisplayArea& area) {
    window = SDL_CreateWindow("Verdanta output", area.left, area.top, std::max(1, area.width()),
                              std::max(1, area.height()), SDL_WINDOW_BORDERLESS | SDL_WINDOW_SHOWN);
    SDL_SysWMinfo info;
    // SDL_GetWindowWMInfo needs the version filled in before the call.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        // The destructor does not run when a constructor throws, so the window is destroyed here.
        if (window)
            SDL_DestroyWindow(window);
        throw std::runtime_error("Could not open the full-screen output window.");
    }
    xid = info.info.x11.window;
}

OutputWindow::~OutputWindow() {
    SDL_ShowCursor(SDL_ENABLE);
    SDL_DestroyWindow(window);
}

unsigned OutputWindow::id() const {
    return SDL_GetWindowID(window);
}

bool OutputWindow::handleEvent(const SDL_Event& event, bool& closeAsked) {
    switch (event.type) {
    case SDL_KEYDOWN:
        if (event.key.windowID != id())
            return false;
        if (event.key.keysym.sym == SDLK_ESCAPE)
            closeAsked = true;
        // Esc is the only key consumed; others are left to the caller.
        return event.key.keysym.sym == SDLK_ESCAPE;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id())
            return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            closeAsked = true;
            return true;
        case SDL_WINDOWEVENT_ENTER:
            SDL_ShowCursor(SDL_DISABLE);
            return true;
        case SDL_WINDOWEVENT_LEAVE:
            SDL_ShowCursor(SDL_ENABLE);
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

FullScreenOutput::FullScreenOutput(std::function<void(unsigned long)> handToEngine)
    : handToEngine(std::move(handToEngine)) {}

void FullScreenOutput::refreshDisplays() {
    listDisplays(displays, display, systemMonitors());
}

// A window whose close is pending still counts as open, so this does nothing until finishClose has
// dropped it. display must be a valid index into displays.
void FullScreenOutput::open() {
    if (outputWindow || displays.empty())
        return;
    outputWindow = std::make_unique<OutputWindow>(displays[size_t(display)].area);
    handToEngine(outputWindow->nativeWindow());
}

void FullScreenOutput::close() {
    if (!outputWindow || outputCloseRequested)
        return;
    handToEngine(0);
    outputCloseRequested = true;
}

void FullScreenOutput::finishClose(unsigned long engineWindow) {
    if (!outputCloseRequested || engineWindow != 0)
        return;
    outputWindow.reset();
    outputCloseRequested = false;
}

bool FullScreenOutput::handleEvent(const SDL_Event& event) {
    if (!outputWindow)
        return false;
    // Esc and the close request only start the close; the window stays until finishClose.
    bool closeAsked = false;
    bool consumed = outputWindow->handleEvent(event, closeAsked);
    if (closeAsked)
        close();
    return consumed;
}

DisplaySection FullScreenOutput::section() const {
    return displaySection(displays, display, outputWindow != nullptr, outputCloseRequested);
}

DisplayPresenter::DisplayPresenter() = default;
DisplayPresenter::~DisplayPresenter() = default;

std::string DisplayPresenter::use(unsigned long newWindow, GpuContext& engine) {
    // The old surface must not be current while it is destroyed, and the render target goes before
    // the texture it draws into.
    engine.makeCurrentSurfaceless();
    glFlush();
    target.reset();
    picture.reset();
    surface.reset();
    window = newWindow;
    if (!newWindow)
        return "";
    try {
        surface = std::make_unique<GpuSurface>(engine, newWindow);
        engine.makeCurrent(*surface);
        engine.setSwapInterval(0);
        surfaceWidth = std::max(1, surface->width());
        surfaceHeight = std::max(1, surface->height());
        engine.makeCurrentSurfaceless();
        picture = std::make_unique<Texture>("Full-screen picture", surfaceWidth, surfaceHeight, GL_RGBA8);
        target = std::make_unique<RenderTarget>("Full-screen picture", *picture);
        return "";
    } catch (const std::exception&) {
        // Whichever step threw, all three pointers end up null, so draw and present do nothing for
        // this window.
        engine.makeCurrentSurfaceless();
        target.reset();
        picture.reset();
        surface.reset();
        return fullScreenFailure;
    }
}

void DisplayPresenter::draw(Compositor& compositor, GpuContext& engine) {
    if (!surface)
        return;
    // Rows bottom-up in the texture, as the window's rows are.
    compositor.blit(target->id(), surfaceWidth, surfaceHeight, true);
    // Framebuffer 0 below means the current surface's back buffer, so the surface has to be made
    // current before the copy. Both rectangles have the same size, so nothing is scaled.
    engine.makeCurrent(*surface);
    glBlitNamedFramebuffer(target->id(), 0, 0, 0, surfaceWidth, surfaceHeight, 0, 0, surfaceWidth, surfaceHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

void DisplayPresenter::present(GpuContext& engine) {
    if (!surface)
        return;
    engine.swapBuffers(*surface);
    engine.makeCurrentSurfaceless();
}

} // namespace vdt
