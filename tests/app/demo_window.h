// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator window on the demo pitch, in the test's own process: each
// frame is one pass of the main loop, with the pointer and keys given to the
// program as the window's input events are.
#pragma once

#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <imgui/backends/imgui_impl_sdl.h>
#include <imgui_internal.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "app/shortcuts.h"
#include "compositor/gpu_context.h"
#include "compositor/gpu_pass.h"
#include "panels/input_panel.h"
#include "panels/operator_frame.h"
#include "panels/operator_view.h"
#include "platform/window_system.h"
#include "tracking/field.h"

namespace vdt {

struct Pointer {
    cv::Point2d at;
    bool down = false;
};

inline double distance(cv::Point2d a, cv::Point2d b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

class DemoWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "There is no display; make test runs the tests under a private X server.";
        windows = std::make_unique<WindowSystem>();
        useX11Display(windows->nativeDisplay());
        app = std::make_unique<OperatorSession>();
        view = std::make_unique<OperatorView>(*app);
        window = std::make_unique<Window>("Verdanta", ScreenRect{0, 0, 1360, 820}, Window::Resizable);
        gpu = std::make_unique<GpuContext>(window->nativeWindow());
        gpu->makeCurrent();
        ImGui::CreateContext();
        ImGui::GetIO().IniFilename = nullptr;
        ImGui_ImplSDL2_InitForOpenGL(window->sdl(), gpu->handle());
        ImGui_ImplOpenGL3_Init("#version 450 core");
        window->show();
    }

    void TearDown() override {
        if (!app)
            return;
        app->stopForShutdown();
        ImGui_ImplOpenGL3_Shutdown();
        ImGui_ImplSDL2_Shutdown();
        ImGui::DestroyContext();
        view.reset();
        app.reset(); // joins the engine before the window's context goes
        window.reset();
        gpu.reset();
        GpuContext::releaseCurrent();
        windows.reset();
        shutdownGpu();
    }

    // One pass of the main loop, with the pointer where the test puts it.
    void frame(const Pointer& pointer) {
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (!takeShortcut(*view, event, textFieldHasKeyboard()))
                ImGui_ImplSDL2_ProcessEvent(&event);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui_ImplSDL2_NewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(float(pointer.at.x), float(pointer.at.y));
        io.MouseDown[0] = pointer.down;
        ImGui::NewFrame();
        operatorFrame(*view, io.DisplaySize.x, io.DisplaySize.y);
        ImGui::Render();
        clearWindow(int(io.DisplaySize.x), int(io.DisplaySize.y), {0, 0, 0, 0});
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        if (view->previewDrawn >= 0)
            app->previewShown(view->previewDrawn);
        if (!shotWanted.empty())
            writeShot(std::exchange(shotWanted, std::string()), int(io.DisplaySize.x), int(io.DisplaySize.y));
        gpu->swapBuffers();
        last = pointer;
    }

    // The window as the next frame draws it, written to `name` in the build
    // folder, for people to look at.
    void saveShot(const std::string& name) {
        shotWanted = name;
        frame(last);
    }

    static void writeShot(const std::string& name, int w, int h) {
        std::vector<uint8_t> read = readWindowPixels({0, 0, w, h}, TexelLayout::BGRA);
        cv::Mat pixels(h, w, CV_8UC4, read.data());
        cv::Mat upright;
        cv::flip(pixels, upright, 0);
        cv::imwrite(std::string(VDT_BUILD_DIR) + "/" + name, upright);
    }

    // A click: a frame with the button down, then one with it up.
    void click(cv::Point2d at) {
        frame({at, false});
        frame({at, true});
        frame({at, false});
    }

    // A key as the window system reports it, taken by the next frame.
    void key(SDL_Scancode code, Uint16 modifiers = KMOD_NONE) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = SDL_GetWindowID(window->sdl());
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = code;
        event.key.keysym.sym = SDL_GetKeyFromScancode(code);
        event.key.keysym.mod = modifiers;
        SDL_PushEvent(&event);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        SDL_PushEvent(&event);
        frame(last);
        frame(last);
    }

    // Text typed into the field that has the keyboard.
    void type(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(window->sdl());
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        SDL_PushEvent(&event);
        frame(last);
        frame(last);
    }

    static ImGuiWindow* windowNamed(std::string_view prefix) {
        for (ImGuiWindow* shown : GImGui->Windows)
            if (std::string_view(shown->Name).starts_with(prefix) && shown->Active)
                return shown;
        return nullptr;
    }

    // Where the side panel's item `label` is, found by moving the pointer
    // down the panel until the toolkit says it is over it; a long panel is
    // scrolled on to look further down.
    std::optional<cv::Point2d> findInPanel(const char* label, double x = 112 + 170) {
        for (int page = 0; page < 4; page++) {
            for (double y = 8; y < 812; y += 4) {
                frame({{x, y}, false});
                ImGuiWindow* panel = windowNamed("operator/panel");
                if (panel && GImGui->HoveredId == panel->GetID(label))
                    return cv::Point2d(x, y);
            }
            ImGuiWindow* panel = windowNamed("operator/panel");
            if (!panel || panel->Scroll.y >= panel->ScrollMax.y)
                break;
            ImGui::SetScrollY(panel, panel->Scroll.y + 600);
            frame(last);
        }
        return std::nullopt;
    }

    // Where item `label` of the window named `prefix` is, found by moving
    // the pointer over the rows of `box` (x, y, width, height).
    std::optional<cv::Point2d> findIn(std::string_view prefix, const char* label, cv::Rect box) {
        for (int y = box.y; y < box.y + box.height; y += 8)
            for (int x = box.x; x < box.x + box.width; x += 16) {
                frame({{double(x), double(y)}, false});
                ImGuiWindow* shown = windowNamed(prefix);
                if (shown && GImGui->HoveredId == shown->GetID(label))
                    return cv::Point2d(x, y);
            }
        return std::nullopt;
    }

    static bool tooltipShown() { return windowNamed("##Tooltip") != nullptr; }

    // Frames until the demo's picture is on screen with its field tracked.
    bool waitForTrackedPicture() {
        for (int i = 0; i < 3000; i++) {
            frame({{5, 5}, false});
            const EngineStatus& status = app->status();
            if (view->previewDrawn >= 0 && status.tracking.tracked && app->scene().generationSeen == status.generation)
                return true;
        }
        return false;
    }

    // Holds the picture (Space) on a frame whose field is tracked; on a busy
    // machine the demo's camera can be lost for a moment.
    bool holdTrackedPicture() {
        for (int attempt = 0; attempt < 10; attempt++) {
            framesUntil([&] { return app->status().tracking.tracked; });
            key(SDL_SCANCODE_SPACE);
            if (!framesUntil([&] { return app->status().held; }))
                return false;
            framesUntil([] { return false; }, 3);
            if (app->status().tracking.tracked && view->preview.view.fieldShown)
                return true;
            key(SDL_SCANCODE_SPACE); // let go and try another frame
            framesUntil([&] { return !app->status().held; });
        }
        return false;
    }

    // Puts the corners where their defaults show in the picture on screen,
    // however far the camera has panned: the defaults taken back through the
    // frame's tracking.
    void cornersInView() {
        const EngineStatus& status = app->status();
        cv::Matx33d back = toMatx(status.tracking.homography).inv();
        Corners corners = defaultCorners(status.frameWidth, status.frameHeight);
        for (auto& corner : corners) {
            cv::Vec3d p = back * cv::Vec3d(corner.x, corner.y, 1);
            corner = cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2]));
        }
        app->setCorners(corners);
        framesUntil([] { return false; }, 3);
    }

    // Frames until `done` holds, at most `count`.
    template <typename Done> bool framesUntil(Done done, int count = 600) {
        for (int i = 0; i < count; i++) {
            frame(last);
            if (done())
                return true;
        }
        return false;
    }

    // Presses `beside` a handle, which may start `mode`. The camera moves the
    // handle whenever the engine's next picture comes, so the press is aimed
    // on a frame that shows the field and has just taken a new picture, and
    // made in the very next frame; a press that still missed is let go and
    // tried again. Returns where the press began.
    std::optional<cv::Point2d> pressBeside(size_t handle, cv::Point2d beside, int32_t mode) {
        for (int attempt = 0; attempt < 20; attempt++) {
            uint64_t seen = app->status().processedFrames;
            if (!framesUntil([&] { return app->status().processedFrames != seen && view->preview.view.fieldShown; },
                             3000))
                return std::nullopt;
            cv::Point2d at = view->preview.handles[handle] + beside;
            frame({at, true});
            if (view->preview.dragMode == mode)
                return at;
            frame({at, false});
        }
        return std::nullopt;
    }

    // The centre of tab `i` in the side bar, at scale 1.
    static cv::Point2d tabAt(int i) { return {56.0, 102.0 + 78.0 * i}; }

    std::unique_ptr<WindowSystem> windows;
    std::unique_ptr<OperatorSession> app;
    std::unique_ptr<OperatorView> view; // the window's state beside the session
    std::unique_ptr<Window> window;
    std::unique_ptr<GpuContext> gpu;
    Pointer last;
    std::string shotWanted; // written by the next frame
};

} // namespace vdt
