// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The window-system operations the application shell relies on, gathered in
// one place: windows (the operator window and the full-screen output window),
// DPI, the work area, displays, dropped files, the message box, the cursor,
// file dialogs and web pages. Everything here runs on the operator's thread.
// This is the one place that makes SDL windows; the GPU layer draws into them
// through their `NativeWindow`.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "compositor/gpu_context.h"
#include "outputs/display_output.h"
#include "platform/x11_output_window.h"

struct SDL_Window;
union SDL_Event;

namespace vdt {

struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const ScreenRect&) const = default;
};

// The video subsystem of SDL, opened once for the process. It has to exist
// before any window and outlive every window and every GPU surface.
class WindowSystem {
public:
    WindowSystem();
    ~WindowSystem();
    WindowSystem(const WindowSystem&) = delete;
    WindowSystem& operator=(const WindowSystem&) = delete;

    // The X11 `Display*` every window of the process lives on, for the GPU layer.
    NativeDisplay nativeDisplay() const { return display; }
    // True once the connection to the X server has broken (the server ended,
    // or this client was killed from outside): the program should end. Every
    // call on the display returns at once from then on.
    static bool connectionLost();

private:
    NativeDisplay display;
};

// A top-level window without a GL context of SDL's own; the GPU layer makes
// its surface from `nativeWindow`.
class Window {
public:
    enum Style { Resizable, Borderless };
    Window(const char* title, ScreenRect place, Style style);
    ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    SDL_Window* sdl() const { return window; }
    unsigned id() const;
    NativeWindow nativeWindow() const { return xid; }
    void show();
    void setMinimumSize(int width, int height);
    void setIcon(const std::vector<unsigned char>& bgra, int width, int height);
    int clientWidth() const;
    int clientHeight() const;
    bool minimised() const;
    // Where its frame's corner is, and its client size: what a new window is
    // opened with to come back at the same place.
    ScreenRect framePlace() const;

private:
    SDL_Window* window = nullptr;
    NativeWindow xid;
};

// The borderless "Verdanta output" window covering one display, shown at once.
class OutputWindow {
public:
    explicit OutputWindow(const DisplayArea& area);
    // Shows the pointer again, which the window hid.
    ~OutputWindow();
    OutputWindow(const OutputWindow&) = delete;
    OutputWindow& operator=(const OutputWindow&) = delete;

    unsigned id() const { return window->id(); }
    NativeWindow nativeWindow() const { return window->nativeWindow(); }
    // True when the event belongs to this window and is consumed: Esc and the
    // close request set `closeAsked`; the pointer is hidden while over it.
    bool handleEvent(const SDL_Event& event, bool& closeAsked);

private:
    std::unique_ptr<Window> window;
};

// The monitors in the system's order; the first is the primary one.
std::vector<Monitor> systemMonitors();

// DPI of a display ÷ 96: SDL's figure, else GDK_SCALE or the Xft.dpi resource
// of the desktop, else 1.
float displayScale(int display);
ScreenRect workArea(int display);
std::vector<ScreenRect> workAreas(); // of every display, in SDL's order

// What a message from the window system means to the operator window.
struct WindowEvent {
    enum Kind { Nothing, Quit, Resized, DisplaysChanged, Dropped } kind = Nothing;
    std::string path; // Dropped: the first file of the drop
};

// Turns SDL's drop sequence into one event per drop carrying only its first
// file. Other events pass through `translate` unchanged in meaning.
class DropFilter {
public:
    WindowEvent translate(const SDL_Event& event, unsigned mainWindow);

private:
    bool inDrop = false;
    bool taken = false;
};

// A modal message box titled "Verdanta".
void showMessageBox(const std::string& text, bool error);

enum class PointerShape { Arrow, Move, Hand };
void setCursor(PointerShape shape);
void showCursor(bool shown);

// One file dialog. Patterns are "*.mp4;*.mov" as the panels give them; the
// dialog shows the names they match in any case (MOV as mov), and offers
// "All files" as a second choice.
struct FileDialog {
    std::string title;
    std::string filterName;
    std::string patterns;
    std::string defaultName; // save dialogs only
    bool save = false;
};

// The program that shows file dialogs here, and its arguments for one dialog;
// nothing when neither zenity nor kdialog is installed.
struct DialogCommand {
    std::string program;
    std::vector<std::string> arguments; // without the program itself
};
std::optional<DialogCommand> dialogCommand(const FileDialog& dialog, const std::string& pathVariable);

// Shows the dialog and waits for it. Nothing when cancelled; when no dialog
// program exists, `unavailable` is set as well.
std::optional<std::string> chooseFile(const FileDialog& dialog, bool* unavailable = nullptr);

// A file dialog running as a child process beside the window, which goes on
// drawing; polled once a pass. Ending the object while the dialog is still
// open closes the dialog.
class RunningDialog {
public:
    enum class State { Open, Chosen, Cancelled };
    // Null when no dialog program exists or it could not be started.
    static std::unique_ptr<RunningDialog> start(const FileDialog& dialog);
    RunningDialog(pid_t child, int output) : child(child), output(output) {}
    ~RunningDialog();
    RunningDialog(const RunningDialog&) = delete;
    RunningDialog& operator=(const RunningDialog&) = delete;
    // Reads what the dialog wrote so far without waiting; once it has ended,
    // whether a path was chosen (then in `path`).
    State poll();
    const std::string& path() const { return chosen; }

private:
    pid_t child;
    int output; // the read end of the dialog's standard output, non-blocking
    std::string chosen;
    bool ended = false;
};

inline constexpr const char* noFileDialogMessage =
    "No file dialog is available. Install zenity, or drop the file on the window.";

// Opens a web page in the desktop's browser; false when it could not be started.
bool openWebPage(const std::string& address);

// Runs a program without a shell, with its standard output collected.
// Returns its exit code, or -1 when it could not be started.
int runProgram(const std::string& program, const std::vector<std::string>& arguments, std::string* output);

} // namespace vdt
