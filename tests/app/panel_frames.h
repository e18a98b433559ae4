// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Runs the real operator frame without a window: Dear ImGui frames with a
// built font atlas and no renderer, so that the panels can be clicked through
// the toolkit's own activation and mouse handling.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/operator_frame.h"
#include "panels/operator_view.h"

namespace vdt {

class PanelFrames {
public:
    // Tall enough that the longest panel needs no scrolling.
    static constexpr float width = 1360, height = 2400;

    explicit PanelFrames(OperatorView& view, Tab tab) : view(view) {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(width, height);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        view.session.showTab(tab);
        frame();
    }
    ~PanelFrames() { ImGui::DestroyContext(context); }
    PanelFrames(const PanelFrames&) = delete;
    PanelFrames& operator=(const PanelFrames&) = delete;

    void frame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        operatorFrame(view, width, height);
        ImGui::Render();
    }

    // Frames 5 ms apart until `done` holds after one; false when it has not
    // within `seconds`.
    bool framesUntil(const std::function<bool()>& done, double seconds = 60) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            frame();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    // A widget drawn at the panel's top level, or inside PushID(index).
    ImGuiID id(const std::string& label) const { return window("operator/panel_")->GetID(label.c_str()); }
    ImGuiID rowId(int index, const std::string& label) const {
        ImGuiID row = ImHashData(&index, sizeof index, window("operator/panel_")->ID);
        return ImHashStr(label.c_str(), 0, row);
    }
    // An entry of the combo that is open.
    ImGuiID entryId(const std::string& label) const { return window("##Combo_")->GetID(label.c_str()); }

    // Presses a button, checkbox, radio button, selectable or combo as the
    // keyboard would, and lets the next frame show the result.
    void press(ImGuiID item) {
        ImGui::ActivateItem(item);
        frame();
        frame();
    }

    // Where the mouse hovers the item, found by moving over the panel.
    std::optional<ImVec2> find(ImGuiID item) {
        for (float x : {140.0f, 300.0f})
            for (float y = 0; y < height; y += 3) {
                ImGui::GetIO().MousePos = ImVec2(x, y);
                frame();
                if (GImGui->HoveredId == item)
                    return ImVec2(x, y);
            }
        return std::nullopt;
    }

    bool rightClick(ImGuiID item) {
        auto at = find(item);
        if (!at)
            return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[1] = true;
        frame();
        io.MouseDown[1] = false;
        frame();
        return true;
    }

    // Drags the item sideways by `dx` pixels in steps of 5.
    bool drag(ImGuiID item, float dx) {
        auto at = find(item);
        if (!at)
            return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = true;
        frame();
        for (float moved = 0; std::abs(moved) < std::abs(dx);) {
            moved += dx > 0 ? 5 : -5;
            io.MousePos = ImVec2(at->x + moved, at->y);
            frame();
        }
        io.MouseDown[0] = false;
        frame();
        return true;
    }

private:
    static ImGuiWindow* window(const char* prefix) {
        for (ImGuiWindow* w : GImGui->Windows)
            if (w->Active && std::string(w->Name).starts_with(prefix))
                return w;
        return nullptr;
    }

    OperatorView& view;
    ImGuiContext* context = nullptr;
};

} // namespace vdt
