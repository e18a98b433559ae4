// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The window-system operations over SDL2 and X11.
//
// In this file, in order:
//   the desktop               WindowSystem (SDL's video and the X11 display)
//   windows                   Window (the one maker of SDL windows), OutputWindow
//                             (the full-screen output's window and its events)
//   displays and DPI          systemMonitors, displayScale, workArea
//   events                    DropFilter
//   the message box, cursor   showMessageBox, setCursor, showCursor
//   programs                  dialogCommand, runProgram, chooseFile, openWebPage
#include "platform/window_system.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "frame/log.h"

extern char** environ;

namespace vdt {

namespace {

const char* const messageTitle = "Verdanta";

float xftScale(::Display* display) {
    if (!display)
        return 0;
    const char* resources = XResourceManagerString(display);
    if (!resources)
        return 0;
    XrmInitialize();
    XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database)
        return 0;
    char* type = nullptr;
    XrmValue value{};
    float scale = 0;
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
        float dpi = std::strtof(value.addr, nullptr);
        if (dpi > 0)
            scale = dpi / 96.0f;
    }
    XrmDestroyDatabase(database);
    return scale;
}

::Display* openedDisplay = nullptr; // the one Display SDL's windows live on

// Xlib's own handler ends the process on any error, which a window closed from
// outside causes for every request still naming it; exiting from here would run
// the static destructors under the engine's running thread. Errors are logged
// and the program goes on to notice the window is gone and end cleanly.
int logXError(::Display* display, XErrorEvent* error) {
    char text[256] = "", line[400];
    XGetErrorText(display, error->error_code, text, sizeof text);
    std::snprintf(line, sizeof line, "X error: %s (request %d.%d, resource 0x%lx)", text, error->request_code,
                  error->minor_code, error->resourceid);
    logLine("window", line);
    return 0;
}

std::atomic<bool> lostConnection{false};

// The connection to the X server broke (the server ended, or the client was
// killed from outside). Xlib's own handlers would exit(1) from inside the
// failing call, running the static destructors under the engine's running
// thread; these log it and return, so that the failing call returns and the
// main loop ends the program in its own order. Xlib makes every later call
// on the display return at once.
int logConnectionLoss(::Display*) {
    if (!lostConnection.exchange(true))
        logLine("window", "The connection to the X server was lost.");
    return 0;
}

void keepRunningAfterConnectionLoss(::Display* display, void*) {
    logConnectionLoss(display);
}

unsigned long nativeWindowOf(unsigned sdlWindowId) {
    SDL_Window* window = SDL_GetWindowFromID(sdlWindowId);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return 0;
    return info.info.x11.window;
}

} // namespace

WindowSystem::WindowSystem() {
    // Our own SIGINT/SIGTERM handlers end the main loop; SDL's would only
    // queue a quit event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        logLine("window", std::string("SDL_Init: ") + SDL_GetError());
        throw std::runtime_error(std::string("Could not reach the desktop: ") + SDL_GetError());
    }
    // SDL gives the Display only through a window; a hidden probe window is the
    // cheapest way to learn it before the GPU layer needs it.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    if (probe) {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWindowWMInfo(probe, &info) && info.subsystem == SDL_SYSWM_X11)
            display = NativeDisplay{info.info.x11.display};
        SDL_DestroyWindow(probe);
    }
    if (!display.x11) {
        logLine("window", std::string("No X11 display from SDL: ") + SDL_GetError());
        SDL_Quit();
        throw std::runtime_error("Could not reach the X11 desktop.");
    }
    openedDisplay = static_cast<::Display*>(display.x11);
    XSetErrorHandler(logXError);
    XSetIOErrorHandler(logConnectionLoss);
    XSetIOErrorExitHandler(openedDisplay, keepRunningAfterConnectionLoss, nullptr);
    // A window destroyed from outside sends no close request; its DestroyNotify does come.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool WindowSystem::connectionLost() {
    return lostConnection.load();
}

WindowSystem::~WindowSystem() {
    // Errors about a window that went from outside come with the server's next
    // reply. They are taken here, while the logging handler is in place: SDL
    // puts Xlib's own handler (which ends the process) back as it quits.
    if (openedDisplay && !connectionLost())
        XSync(openedDisplay, False);
    openedDisplay = nullptr;
    // Without a connection there is nothing to give back to the server, and
    // SDL's quit closes a second display of its own, on which Xlib would end
    // the process as soon as it finds the connection broken.
    if (!connectionLost())
        SDL_Quit();
}

Window::Window(const char* title, ScreenRect place, Style style) {
    Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= style == Resizable ? SDL_WINDOW_RESIZABLE : SDL_WINDOW_BORDERLESS;
    window = SDL_CreateWindow(title, place.x, place.y, place.width, place.height, flags);
    if (!window) {
        logLine("window", std::string("SDL_CreateWindow \"") + title + "\": " + SDL_GetError());
        throw std::runtime_error("Could not open the window.");
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        logLine("window", std::string("No X11 window for \"") + title + "\": " + SDL_GetError());
        SDL_DestroyWindow(window);
        throw std::runtime_error("Could not open the window.");
    }
    xid = NativeWindow{info.info.x11.window};
}

Window::~Window() {
    // Without a connection Xlib has no room for another request and fails on
    // the first; the window goes with the process.
    if (WindowSystem::connectionLost())
        return;
    // SDL hides a window before destroying it and then waits, without a time
    // limit, for the server's UnmapNotify. A window destroyed from outside
    // while a window manager holds it, or one whose connection has gone,
    // never sends one: SDL would wait for ever. An UnmapNotify put at the
    // head of the queue ends that wait at once; where SDL does not wait, it
    // is taken later as an event for a window SDL no longer knows.
    if (openedDisplay) { // the display outlives its windows
        XEvent unmapped{};
        unmapped.xunmap.type = UnmapNotify;
        unmapped.xunmap.display = openedDisplay;
        unmapped.xunmap.event = unmapped.xunmap.window = ::Window(xid.x11);
        XPutBackEvent(openedDisplay, &unmapped);
    }
    SDL_DestroyWindow(window);
}

unsigned Window::id() const {
    return SDL_GetWindowID(window);
}

void Window::show() {
    SDL_ShowWindow(window);
}

void Window::setMinimumSize(int width, int height) {
    SDL_SetWindowMinimumSize(window, width, height);
}

void Window::setIcon(const std::vector<unsigned char>& bgra, int width, int height) {
    if (bgra.size() < size_t(width) * size_t(height) * 4 || width <= 0 || height <= 0)
        return;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<unsigned char*>(bgra.data()), width, height,
                                                              32, width * 4, SDL_PIXELFORMAT_BGRA32);
    if (!surface)
        return;
    SDL_SetWindowIcon(window, surface);
    SDL_FreeSurface(surface);
}

int Window::clientWidth() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return w;
}

int Window::clientHeight() const {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return h;
}

bool Window::minimised() const {
    return (SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0;
}

ScreenRect Window::framePlace() const {
    ScreenRect place;
    int top = 0, left = 0;
    SDL_GetWindowPosition(window, &place.x, &place.y);
    SDL_GetWindowSize(window, &place.width, &place.height);
    if (SDL_GetWindowBordersSize(window, &top, &left, nullptr, nullptr) == 0)
        place = {place.x - left, place.y - top, place.width, place.height};
    return place;
}

OutputWindow::OutputWindow(const DisplayArea& area) {
    ScreenRect place{area.left, area.top, std::max(1, area.width()), std::max(1, area.height())};
    try {
        window = std::make_unique<Window>("Verdanta output", place, Window::Borderless);
    } catch (const std::exception&) {
        throw std::runtime_error(outputWindowFailure); // the cause is logged
    }
    window->show();
}

OutputWindow::~OutputWindow() {
    if (!WindowSystem::connectionLost())
        showCursor(true);
}

bool OutputWindow::handleEvent(const SDL_Event& event, bool& closeAsked) {
    switch (event.type) {
    case SDL_KEYDOWN:
        if (event.key.windowID != id())
            return false;
        if (event.key.keysym.sym == SDLK_ESCAPE)
            closeAsked = true;
        return event.key.keysym.sym == SDLK_ESCAPE;
    case SDL_WINDOWEVENT:
        if (event.window.windowID != id())
            return false;
        switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            closeAsked = true;
            return true;
        case SDL_WINDOWEVENT_ENTER:
            showCursor(false);
            return true;
        case SDL_WINDOWEVENT_LEAVE:
            showCursor(true);
            return true;
        default:
            return false;
        }
    default:
        return false;
    }
}

std::vector<Monitor> systemMonitors() {
    std::vector<Monitor> monitors;
    int count = SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i) {
        SDL_Rect rect{};
        if (SDL_GetDisplayBounds(i, &rect) != 0)
            continue;
        monitors.push_back({{rect.x, rect.y, rect.x + rect.w, rect.y + rect.h}, i == 0});
    }
    return monitors;
}

float displayScale(int display) {
    float dpi = 0;
    if (SDL_GetDisplayDPI(display, &dpi, nullptr, nullptr) == 0 && dpi > 0)
        return dpi / 96.0f;
    if (const char* gdk = std::getenv("GDK_SCALE")) {
        float scale = std::strtof(gdk, nullptr);
        if (scale > 0)
            return scale;
    }
    float xft = xftScale(openedDisplay);
    return xft > 0 ? xft : 1.0f;
}

ScreenRect workArea(int display) {
    SDL_Rect rect{};
    if (SDL_GetDisplayUsableBounds(display, &rect) != 0 && SDL_GetDisplayBounds(display, &rect) != 0)
        return {0, 0, 1280, 720};
    return {rect.x, rect.y, rect.w, rect.h};
}

std::vector<ScreenRect> workAreas() {
    std::vector<ScreenRect> areas;
    for (int display = 0; display < SDL_GetNumVideoDisplays(); display++)
        areas.push_back(workArea(display));
    return areas;
}

WindowEvent DropFilter::translate(const SDL_Event& event, unsigned mainWindow) {
    switch (event.type) {
    case SDL_QUIT:
        return {WindowEvent::Quit, {}};
    case SDL_WINDOWEVENT:
        if (event.window.windowID != mainWindow)
            return {};
        if (event.window.event == SDL_WINDOWEVENT_CLOSE)
            return {WindowEvent::Quit, {}};
        if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            return {WindowEvent::Resized, {}};
        if (event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED)
            return {WindowEvent::DisplaysChanged, {}};
        return {};
    case SDL_DISPLAYEVENT:
        return {WindowEvent::DisplaysChanged, {}};
    case SDL_SYSWMEVENT: {
        const SDL_SysWMmsg* message = event.syswm.msg;
        if (message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == DestroyNotify &&
            message->msg.x11.event.xdestroywindow.window == nativeWindowOf(mainWindow))
            return {WindowEvent::Quit, {}};
        return {};
    }
    case SDL_DROPBEGIN:
        inDrop = true;
        taken = false;
        return {};
    case SDL_DROPCOMPLETE:
        inDrop = false;
        return {};
    case SDL_DROPFILE: {
        WindowEvent result;
        if (event.drop.file && !(inDrop && taken)) {
            result = {WindowEvent::Dropped, event.drop.file};
            taken = true;
        }
        return result;
    }
    default:
        return {};
    }
}

void showMessageBox(const std::string& text, bool error) {
    // Also on the standard error, for when there is no desktop to show it on.
    std::fprintf(stderr, "%s: %s\n", messageTitle, text.c_str());
    Uint32 flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    SDL_ShowSimpleMessageBox(flags, messageTitle, text.c_str(), nullptr);
}

void setCursor(PointerShape shape) {
    static SDL_Cursor* cursors[3] = {};
    int index = int(shape);
    if (!cursors[index]) {
        SDL_SystemCursor system = shape == PointerShape::Move   ? SDL_SYSTEM_CURSOR_SIZEALL
                                  : shape == PointerShape::Hand ? SDL_SYSTEM_CURSOR_HAND
                                                                : SDL_SYSTEM_CURSOR_ARROW;
        cursors[index] = SDL_CreateSystemCursor(system);
    }
    if (cursors[index])
        SDL_SetCursor(cursors[index]);
}

void showCursor(bool shown) {
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

namespace {

bool programOnPath(const std::string& program, const std::string& pathVariable) {
    size_t start = 0;
    while (start <= pathVariable.size()) {
        size_t end = pathVariable.find(':', start);
        if (end == std::string::npos)
            end = pathVariable.size();
        std::string folder = pathVariable.substr(start, end - start);
        if (!folder.empty()) {
            std::string candidate = folder + "/" + program;
            struct stat info {};
            if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

std::vector<std::string> splitPatterns(const std::string& patterns) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos)
            end = patterns.size();
        if (end > start)
            parts.push_back(patterns.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The dialogs' patterns are case-sensitive while the loaders are not:
// "*.png" becomes "*.[pP][nN][gG]", which shows LOGO.PNG as well.
std::string anyCase(const std::string& pattern) {
    std::string result;
    for (char c : pattern) {
        char lower = char(std::tolower(static_cast<unsigned char>(c)));
        char upper = char(std::toupper(static_cast<unsigned char>(c)));
        if (lower == upper)
            result += c;
        else
            result += std::string("[") + lower + upper + "]";
    }
    return result;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string text;
    for (auto& part : parts) {
        if (!text.empty())
            text += ' ';
        text += anyCase(part);
    }
    return text;
}

const char* const allFilesName = "All files";

} // namespace

std::optional<DialogCommand> dialogCommand(const FileDialog& dialog, const std::string& pathVariable) {
    std::string patterns = joined(splitPatterns(dialog.patterns));
    if (programOnPath("zenity", pathVariable)) {
        DialogCommand command{"zenity", {"--file-selection", "--title", dialog.title}};
        if (dialog.save) {
            command.arguments.insert(command.arguments.end(), {"--save", "--confirm-overwrite"});
            if (!dialog.defaultName.empty())
                command.arguments.insert(command.arguments.end(), {"--filename", dialog.defaultName});
        }
        command.arguments.insert(command.arguments.end(), {"--file-filter", dialog.filterName + " | " + patterns,
                                                           "--file-filter", std::string(allFilesName) + " | *"});
        return command;
    }
    if (programOnPath("kdialog", pathVariable)) {
        std::string start = dialog.save && !dialog.defaultName.empty() ? dialog.defaultName : ".";
        return DialogCommand{"kdialog",
                             {"--title", dialog.title, dialog.save ? "--getsavefilename" : "--getopenfilename", start,
                              dialog.filterName + " (" + patterns + ")\n" + allFilesName + " (*)"}};
    }
    return std::nullopt;
}

int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* output) {
    int pipeEnds[2] = {-1, -1};
    if (output && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output)
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (auto& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int failed = posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipeEnds[1]);
        if (failed == 0) {
            char buffer[4096];
            ssize_t got;
            while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0)
                    break;
                output->append(buffer, size_t(got));
            }
        }
        close(pipeEnds[0]);
    }
    if (failed != 0)
        return -1;
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::optional<std::string> chooseFile(const FileDialog& dialog, bool* unavailable) {
    const char* path = std::getenv("PATH");
    auto command = dialogCommand(dialog, path ? path : "/usr/bin:/bin");
    if (unavailable)
        *unavailable = !command;
    if (!command)
        return std::nullopt;
    std::string chosen;
    if (runProgram(command->program, command->arguments, &chosen) != 0)
        return std::nullopt; // cancelled
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
        chosen.pop_back();
    if (chosen.empty())
        return std::nullopt;
    return chosen;
}

std::unique_ptr<RunningDialog> RunningDialog::start(const FileDialog& dialog) {
    const char* path = std::getenv("PATH");
    auto command = dialogCommand(dialog, path ? path : "/usr/bin:/bin");
    if (!command)
        return nullptr;
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return nullptr;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(command->program.c_str())};
    for (auto& argument : command->arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    int failed = posix_spawnp(&child, command->program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ends[1]);
    if (failed != 0) {
        logLine("window", "Could not start " + command->program + ": " + std::strerror(failed));
        close(ends[0]);
        return nullptr;
    }
    return std::make_unique<RunningDialog>(child, ends[0]);
}

RunningDialog::~RunningDialog() {
    if (!ended) {
        kill(child, SIGTERM);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    close(output);
}

RunningDialog::State RunningDialog::poll() {
    char buffer[4096];
    ssize_t got;
    while ((got = read(output, buffer, sizeof buffer)) > 0)
        chosen.append(buffer, size_t(got));
    if (!ended) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == 0 || (done < 0 && errno == EINTR))
            return State::Open;
        ended = true;
        while ((got = read(output, buffer, sizeof buffer)) > 0)
            chosen.append(buffer, size_t(got));
        bool answered = done == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
            chosen.pop_back();
        if (!answered)
            chosen.clear(); // cancelled
    }
    return chosen.empty() ? State::Cancelled : State::Chosen;
}

bool openWebPage(const std::string& address) {
    // Some desktops' xdg-open waits for the browser, so it is not waited for
    // here; earlier ones that have ended are reaped on the next call.
    static std::vector<pid_t> running;
    std::erase_if(running, [](pid_t child) { return waitpid(child, nullptr, WNOHANG) != 0; });
    char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(address.c_str()), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return false;
    running.push_back(child);
    return true;
}

} // namespace vdt
