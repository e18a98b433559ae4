// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "platform/x11_output_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <stdexcept>

#include "frame/log.h"

namespace vdt {

namespace {

::Display* x11(NativeDisplay display) {
    return static_cast<::Display*>(display.x11);
}

} // namespace

X11Desktop::X11Desktop() {
    // The engine thread presents into the windows of this display.
    XInitThreads();
    // XInitThreads has to come first: Xlib wants it before its other calls when several threads
    // share a display. The null name makes Xlib take the one in DISPLAY.
    display.x11 = XOpenDisplay(nullptr);
    // Throwing here means the destructor does not run, so XCloseDisplay is not reached with a null
    // display.
    if (!display.x11) {
        logLine("window", "XOpenDisplay failed for DISPLAY the environment names.");
        throw std::runtime_error("Could not reach the X11 desktop.");
    }
}

// An X11OutputWindow keeps a copy of this handle and uses it in its own destructor, so the windows
// have to go before the desktop.
X11Desktop::~X11Desktop() {
    XCloseDisplay(x11(display));
}

std::vector<Monitor> X11Desktop::monitors() const {
    ::Display* d = x11(display);
    int screen = DefaultScreen(d);
    // This is the size of the whole X screen, so monitors sharing one screen come out as a single
    // rectangle.
    return {{{0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)}, true}};
}

X11OutputWindow::X11OutputWindow(const X11Desktop& desktop, const DisplayArea& area)
    : display(desktop.nativeDisplay()) {
    ::Display* d = x11(display);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // The server paints this black until something is drawn. The size below is held to at least 1,
    // because X refuses a zero size and a negative one would turn huge as unsigned.
    attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
    ::Window made = XCreateWindow(d, DefaultRootWindow(d), area.left, area.top, unsigned(std::max(1, area.width())),
                                  unsigned(std::max(1, area.height())), 0, CopyFromParent, InputOutput, CopyFromParent,
                                  CWOverrideRedirect | CWBackPixel, &attributes);
    if (!made) {
        logLine("window", "XCreateWindow failed for the full-screen output.");
        throw std::runtime_error(outputWindowFailure);
    }
    XStoreName(d, made, "Verdanta output");
    XMapRaised(d, made);
    // Waits until the server has handled the requests above, so the window exists there before its
    // handle is given out.
    XSync(d, False);
    window.x11 = made;
}

X11OutputWindow::~X11OutputWindow() {
    XDestroyWindow(x11(display), window.x11);
    XSync(x11(display), False);
}

} // namespace vdt
