// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/style.h"

#include <imgui.h>

namespace vdt {

// Turns 0xRRGGBB numbers into the toolkit's colours and builds its style from them. The packed
// form is made here by masking out each byte, so 0x2EC48E gives 46, 196, 142; the float form for
// the style's table is converted from it.
uint32_t rgb(uint32_t triplet, uint32_t alpha) {
    return IM_COL32((triplet >> 16) & 0xFF, (triplet >> 8) & 0xFF, triplet & 0xFF, alpha);
}

ImVec4 rgbF(uint32_t triplet, uint32_t alpha) {
    return ImGui::ColorConvertU32ToFloat4(rgb(triplet, alpha));
}

void applyStyle(float scale) {
    // Starts from a fresh style and not the current one, because scaling multiplies what is there:
    // a second run at 1.5 would otherwise turn a spacing of 12 into 18.
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowRounding = 0;
    style.ChildRounding = 0;
    style.WindowBorderSize = 0;
    style.ChildBorderSize = 0;
    style.PopupRounding = 8;
    style.FramePadding = ImVec2(10, 7);
    style.FrameRounding = 7;
    style.ItemSpacing = ImVec2(8, 8);
    style.ScrollbarSize = 10;
    style.ScrollbarRounding = 6;
    style.GrabMinSize = 14;
    style.GrabRounding = 6;
    // The sizes above are for scale 1, so one set after this call would stay unscaled.
    style.ScaleAllSizes(scale);

    ImVec4* colours = style.Colors;
    colours[ImGuiCol_Text] = rgbF(0xE8EBF0);
    colours[ImGuiCol_WindowBg] = rgbF(0x181B1F);
    colours[ImGuiCol_ChildBg] = rgbF(0x1D2025);
    colours[ImGuiCol_PopupBg] = rgbF(0x24282E);
    colours[ImGuiCol_FrameBg] = rgbF(0x2C3138);
    colours[ImGuiCol_FrameBgHovered] = rgbF(0x363C44);
    colours[ImGuiCol_FrameBgActive] = rgbF(0x3C434C);
    colours[ImGuiCol_CheckMark] = rgbF(0x2EC48E);
    colours[ImGuiCol_SliderGrab] = rgbF(0x2EC48E);
    colours[ImGuiCol_SliderGrabActive] = rgbF(0x5AE0B0);
    colours[ImGuiCol_Button] = rgbF(0x323840);
    colours[ImGuiCol_ButtonHovered] = rgbF(0x404750);
    colours[ImGuiCol_ButtonActive] = rgbF(0x2A2F36);
    // An alpha of 0x3C, 60 of 255, lets the background show through the green.
    colours[ImGuiCol_Header] = rgbF(0x2EC48E, 0x3C);
    colours[ImGuiCol_HeaderHovered] = rgbF(0x3C444D);
    colours[ImGuiCol_HeaderActive] = rgbF(0x464F59);
    colours[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
    ImGui::GetStyle() = style;
}

} // namespace vdt
