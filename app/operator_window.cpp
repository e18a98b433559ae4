// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The program's start-up, main loop and shut-down order.
//
// In this file, in order:
//   interface pictures and fonts   loadInterfaceTexture, loadFonts, loadInterfacePictures
//   the frame timing report        FrameTimes
//   start-up                       readCommandLine, installSignalHandlers
//   events                         rescaleIfNeeded, handleEvent
//   the self-test's input          feedSelfTestPointer, writeSelfTestReport
//   the main loop                  mainLoop: events, the session's pass (drawn or minimised), rendering
//   the window                     OperatorWindow, openWindow, closeWindow, run
#include "app/operator_window.h"

#include <SDL.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <imgui/backends/imgui_impl_sdl.h>

#include "app/pictures.h"
#include "app/sdl_full_screen.h"
#include "app/selftest.h"
#include "app/shortcuts.h"
#include "compositor/gpu.h"
#include "compositor/gpu_context.h"
#include "compositor/gpu_pass.h"
#include "frame/log.h"
#include "ndi/ndi.h"
#include "panels/input_panel.h"
#include "panels/operator_frame.h"
#include "panels/operator_view.h"
#include "panels/style.h"
#include "panels/ui.h"
#include "platform/fonts.h"
#include "platform/sizing.h"
#include "platform/window_system.h"
#include "session/command_line.h"
#include "session/remote_control.h"

namespace vdt {

namespace {

// Set by the signal handlers; a model being loaded stops at its next step.
std::atomic<bool> stopRequested = false;

InterfaceTexture loadInterfaceTexture(int id, float width) {
    cv::Mat picture = interfacePicture(id, int(std::lround(width)));
    if (picture.empty())
        return {};
    try {
        return {Texture::fromPicture("Interface picture", picture), float(picture.cols), float(picture.rows)};
    } catch (const std::exception& failure) {
        logLine("window", std::string("Interface picture: ") + failure.what());
        return {}; // the layout goes on without it, as without a picture
    }
}

// Needs the window's context current.
void releaseInterfaceTexture(InterfaceTexture& picture) {
    picture = {};
}

// Fonts are loaded at their sizes times the scale so that text stays sharp
// at any DPI.
void loadFonts(OperatorView& ui) {
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts->Clear();
    float s = ui.scale;
    InterfaceFonts files = interfaceFonts();
    auto load = [&](const std::string& file, float size) {
        return file.empty() ? nullptr : io.Fonts->AddFontFromFileTTF(file.c_str(), size * s);
    };
    ui.font = load(files.regular, 15);
    if (!ui.font) {
        ImFontConfig config;
        config.SizePixels = std::round(13 * s);
        ui.font = io.Fonts->AddFontDefault(&config);
    }
    auto boldAt = [&](float size) {
        ImFont* face = load(files.bold, size);
        return face ? face : ui.font;
    };
    boldFonts = {boldAt(15), boldAt(17), boldAt(18), boldAt(20), boldAt(21)};
    ui.boldFont = boldFonts.size15;
    io.FontDefault = ui.font;
}

void loadInterfacePictures(OperatorView& ui) {
    releaseInterfaceTexture(ui.logo);
    releaseInterfaceTexture(ui.wordmark);
    ui.logo = loadInterfaceTexture(Emblem, 44 * ui.scale);
    ui.wordmark = loadInterfaceTexture(NamePicture, 300 * ui.scale);
}

void setWindowIcon(Window& window) {
    cv::Mat icon = interfacePicture(WindowIcon, 64);
    if (icon.empty() || !icon.isContinuous())
        return;
    window.setIcon(std::vector<unsigned char>(icon.data, icon.data + icon.total() * 4), icon.cols, icon.rows);
}

// Times the building and rendering of operator frames for the VDT_TIMES report.
class FrameTimes {
public:
    explicit FrameTimes(bool on) : on(on) {}
    void add(double drawMs, double swapMs, double intervalMs) {
        if (!on)
            return;
        draws.push_back(drawMs);
        swaps.push_back(swapMs);
        intervals.push_back(intervalMs);
        if (draws.size() == 300)
            report();
    }

private:
    static double median(std::vector<double> values) {
        std::nth_element(values.begin(), values.begin() + long(values.size() / 2), values.end());
        return values[values.size() / 2];
    }
    void report() {
        auto mean = [](const std::vector<double>& values) {
            double total = 0;
            for (double value : values)
                total += value;
            return total / double(values.size());
        };
        auto longest = [](const std::vector<double>& values) {
            return *std::max_element(values.begin(), values.end());
        };
        std::fprintf(stderr,
                     "Operator window: %zu frames, %.2f ms each to build and render (median %.2f, longest %.2f), "
                     "%.2f ms to swap (median %.2f, longest %.2f), %.2f ms apart (longest %.2f), on %u cores\n",
                     draws.size(), mean(draws), median(draws), longest(draws), mean(swaps), median(swaps),
                     longest(swaps), mean(intervals), longest(intervals), std::thread::hardware_concurrency());
        draws.clear();
        swaps.clear();
        intervals.clear();
    }
    bool on;
    std::vector<double> draws, swaps, intervals;
};

// Start-up step 14.
void readCommandLine(OperatorView& ui, const std::string& commandLine) {
    applyStartRequest(ui, parseCommandLine(commandLine));
    if (std::optional<int> port = remoteOption(commandLine)) {
        ui.session.setRemoteAccess(*port, ui.session.remote().reach);
        ui.session.startRemote();
    } else if (commandLine.find("--remote=") != std::string::npos) {
        ui.session.showMessage("--remote= needs a port number from 1 to 65535.");
    }
}

void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = [](int) { requestStop(); };
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void rescaleIfNeeded(OperatorView& ui, Window& window) {
    float scale = displayScale(SDL_GetWindowDisplayIndex(window.sdl()));
    if (std::abs(scale - ui.scale) < 0.01f)
        return;
    ui.scale = scale;
    applyStyle(scale);
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    loadFonts(ui);
    ImGui_ImplOpenGL3_CreateFontsTexture();
    loadInterfacePictures(ui);
    WindowSize least = minimumWindowSize(scale);
    window.setMinimumSize(least.width, least.height);
}

void handleEvent(OperatorView& ui, Window& window, SdlFullScreenWindows& fullScreen, DropFilter& drops,
                 const SDL_Event& event, bool& quit) {
    bool closeAsked = false;
    if (fullScreen.handleEvent(event, closeAsked)) {
        if (closeAsked)
            ui.session.closeFullScreen();
        return;
    }
    bool taken = takeShortcut(ui, event, textFieldHasKeyboard());
    if (!ui.selftest && !taken)
        ImGui_ImplSDL2_ProcessEvent(&event);
    WindowEvent happened = drops.translate(event, window.id());
    switch (happened.kind) {
    case WindowEvent::Quit:
        // The close button asks first while outputs run; a window destroyed
        // from outside is gone already.
        if (event.type == SDL_QUIT || event.type == SDL_WINDOWEVENT)
            ui.askToClose();
        else
            quit = true;
        break;
    case WindowEvent::Resized:
        ui.resized = true;
        break;
    case WindowEvent::DisplaysChanged:
        ui.session.refreshDisplays();
        rescaleIfNeeded(ui, window);
        break;
    case WindowEvent::Dropped:
        ui.openFile(happened.path);
        break;
    case WindowEvent::Nothing:
        break;
    }
    if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT)
        SDL_free(event.drop.file);
}

// Two refreshes of the window's display, in ms: the operator window presents
// every second vertical blank.
double presentPeriod(Window& window) {
    SDL_DisplayMode mode{};
    int refresh = 60;
    if (SDL_GetCurrentDisplayMode(SDL_GetWindowDisplayIndex(window.sdl()), &mode) == 0 && mode.refresh_rate > 0)
        refresh = mode.refresh_rate;
    return 2000.0 / refresh;
}

// The self-test's pointer in place of the platform's, with its fixed time
// step; after the back end's frame, which would set them from the platform.
void feedSelfTestPointer(const SelfTest::Pointer& pointer) {
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = SelfTest::timeStep;
    io.MousePos = ImVec2(pointer.x, pointer.y);
    for (bool& down : io.MouseDown)
        down = false;
    io.MouseDown[0] = pointer.down;
    io.MouseWheel = io.MouseWheelH = 0;
}

// The report beside the program's working folder, as the self-test's end.
void writeSelfTestReport(const SelfTest& selftest, double seconds) {
    std::ofstream file(SelfTest::reportFile, std::ios::binary | std::ios::trunc);
    file << selftest.report();
    if (!file)
        logLine("selftest", std::string("Could not write ") + SelfTest::reportFile + ".");
    std::fputs(selftest.report().c_str(), stdout);
    std::fprintf(stderr, "Self-test: %d passes in %.1f s, %d failed.\n", selftest.passes(), seconds,
                 selftest.failures());
}

// Returns the exit code: 0, or after a self-test the number of its failed steps.
int mainLoop(OperatorView& ui, Window& window, SdlFullScreenWindows& fullScreen, GpuContext& gpu) {
    std::unique_ptr<SelfTest> selftest = ui.selftest ? std::make_unique<SelfTest>() : nullptr;
    const double selftestStart = nowMs();
    DropFilter drops;
    FrameTimes times(std::getenv("VDT_TIMES") != nullptr);
    const double period = presentPeriod(window);
    double previousEnd = nowMs();
    for (;;) {
        bool quit = false;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            handleEvent(ui, window, fullScreen, drops, event, quit);
        // Nothing more is drawn: without its X connection a swap would never return.
        if (quit || stopRequested || ui.closeConfirmed || WindowSystem::connectionLost())
            break;
        if (window.minimised()) {
            // Nothing is drawn; the session's pass goes on, so that the
            // remote control, the setup tasks and a full-screen window the
            // engine no longer uses are all followed.
            ui.session.step();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        // The window surface follows the window's size by itself.
        ui.resized = false;

        double start = nowMs();
        SelfTest::Pointer pointer;
        if (selftest) {
            pointer = selftest->pass(ui);
            if (selftest->finished()) {
                writeSelfTestReport(*selftest, (nowMs() - selftestStart) / 1000);
                return selftest->failures();
            }
        }
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        if (selftest)
            feedSelfTestPointer(pointer);
        ImGui::NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        operatorFrame(ui, io.DisplaySize.x, io.DisplaySize.y);
        ImGui::Render();
        int width = int(io.DisplaySize.x * io.DisplayFramebufferScale.x);
        int height = int(io.DisplaySize.y * io.DisplayFramebufferScale.y);
        clearWindow(width, height, {0x18 / 255.0f, 0x1B / 255.0f, 0x1F / 255.0f, 1});
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (ui.previewDrawn >= 0)
            ui.session.previewShown(ui.previewDrawn); // the engine waits for this before rewriting it
        double drawn = nowMs();
        if (WindowSystem::connectionLost()) // found while drawing
            break;
        gpu.swapBuffers();
        double swapped = nowMs();
        // Where the swap does not wait for the display (software drivers
        // offer no interval of 2), the loop waits instead, so that the
        // interface does not take time from the engine at every refresh.
        double early = previousEnd + period - nowMs();
        if (early > 1)
            std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(early));
        double end = nowMs();
        times.add(drawn - start, swapped - drawn, end - previousEnd);
        previousEnd = end;
    }
    return 0;
}

// The operator window's own objects. They outlive the session so that the
// engine thread is joined before the window's context goes.
struct OperatorWindow {
    SdlFullScreenWindows fullScreen;
    std::unique_ptr<Window> window;
    std::unique_ptr<GpuContext> gpu;
    bool toolkit = false;
};

// Start-up steps 3 to 15; false when the window cannot be made, after the
// message box has been shown.
bool openWindow(OperatorView& ui, OperatorWindow& shell, const std::string& commandLine) {
    ui.session.startRemembering(rememberedFolder());
    ui.scale = displayScale(0);
    ScreenRect place = operatorWindowPlace(ui.scale, workArea(0));
    WindowSize least = minimumWindowSize(ui.scale);
    std::vector<WindowPlace> areas;
    for (const ScreenRect& a : workAreas())
        areas.push_back({a.x, a.y, a.width, a.height});
    if (WindowPlace kept = placeOnScreen(ui.session.remembered().window, areas, least.width, least.height);
        !kept.empty())
        place = {kept.x, kept.y, kept.width, kept.height};
    shell.window = std::make_unique<Window>("Verdanta", place, Window::Resizable);
    shell.window->setMinimumSize(least.width, least.height);
    setWindowIcon(*shell.window);

    try {
        gpuHasWindowSystem();
    } catch (const std::exception& failure) {
        logLine("window", std::string("GPU display: ") + failure.what());
        showMessageBox("No graphics card with OpenGL 4.5 was found.", true);
        return false;
    }
    try {
        shell.gpu = std::make_unique<GpuContext>(shell.window->nativeWindow());
        shell.gpu->makeCurrent();
    } catch (const std::exception& failure) {
        logLine("window", std::string("Operator window's context: ") + failure.what());
        showMessageBox("Could not open the window.", true);
        return false;
    }
    shell.gpu->setSwapInterval(2); // drivers that offer only 1 clamp to it

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    loadFonts(ui);
    applyStyle(ui.scale);
    ImGui_ImplSDL2_InitForOpenGL(shell.window->sdl(), shell.gpu->handle());
    ImGui_ImplOpenGL3_Init("#version 450 core");
    shell.toolkit = true;
    loadInterfacePictures(ui);

    // The capture device list and the sample picture (the first graphic, posted
    // under id 0) started with the session; the NDI source list starts when the Input
    // panel is first drawn, which is at once.
    ui.session.refreshDisplays();
    readCommandLine(ui, commandLine);
    shell.window->show();
    return true;
}

void closeWindow(OperatorView& ui, OperatorWindow& shell) {
    if (shell.window && !shell.window->minimised()) {
        ScreenRect p = shell.window->framePlace();
        ui.session.rememberWindow({p.x, p.y, p.width, p.height});
    }
    ui.session.stopForShutdown();
    if (!shell.toolkit)
        return;
    releaseInterfaceTexture(ui.logo);
    releaseInterfaceTexture(ui.wordmark);
    ImGui_ImplOpenGL3_Shutdown();
    if (!WindowSystem::connectionLost()) // it frees its cursors on the server
        ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    shell.toolkit = false;
}

} // namespace

void requestStop() {
    stopRequested = true;
}

int run(const std::string& commandLine) {
    installSignalHandlers();
    WindowSystem windows;
    useX11Display(windows.nativeDisplay());
    int code = 1;
    {
        OperatorWindow shell;
        auto session = std::make_unique<OperatorSession>(&shell.fullScreen); // starts the engine
        session->stopLoadsWith(&stopRequested);
        std::optional<OperatorView> ui;
        ui.emplace(*session);
        try {
            if (openWindow(*ui, shell, commandLine)) {
                code = mainLoop(*ui, *shell.window, shell.fullScreen, *shell.gpu);
            }
        } catch (...) {
            closeWindow(*ui, shell);
            ui.reset();
            session.reset();
            throw;
        }
        closeWindow(*ui, shell);
        ui.reset();
        session.reset(); // joins the engine thread
        if (shell.gpu)
            GpuContext::releaseCurrent();
    }
    shutdownGpu();
    return code;
}

} // namespace vdt
