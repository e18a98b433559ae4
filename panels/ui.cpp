// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/ui.h"

#include <cstdio>

#include <imgui.h>

#include "panels/style.h"

namespace vdt {

// Small widgets built on the toolkit's immediate calls, sharing these two globals for their fonts
// and measures. Each draws at the cursor, and those that take input report it in the same frame.
// Style colours and fonts are pushed and popped within one call, so nothing leaks into the
// caller's drawing.
BoldFonts boldFonts;
float uiScale = 1;

void section(const char* title) {
    ImGui::Dummy(ImVec2(0, 8 * uiScale));
    // Without the bold face the title keeps the current font. The pop repeats the same test, so
    // the font stack stays balanced.
    if (boldFonts.size15)
        ImGui::PushFont(boldFonts.size15);
    ImGui::TextUnformatted(title);
    if (boldFonts.size15)
        ImGui::PopFont();
}

void disabledTip(bool disabled, const char* why) {
    // The toolkit reports no hover for a disabled item without this flag. The test concerns the
    // last item drawn, so nothing may be drawn in between.
    if (disabled && why && *why && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", why);
}

bool wideButton(const char* label, bool highlighted, bool enabled, const char* whyDisabled) {
    if (highlighted) {
        ImGui::PushStyleColor(ImGuiCol_Button, rgb(0x2EC48E));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0x46D6A2));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(0x24AA7A));
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x081812));
    }
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::Button(label, ImVec2(ImGui::GetContentRegionAvail().x, 36 * uiScale));
    ImGui::EndDisabled();
    // The count must match the four pushes above. Popping before the tooltip keeps the button's
    // dark text colour out of it.
    if (highlighted)
        ImGui::PopStyleColor(4);
    disabledTip(!enabled, whyDisabled);
    return pressed && enabled;
}

namespace {

void valueLine(const char* label, const char* value) {
    if (label && *label) {
        ImGui::TextUnformatted(label);
        float width = ImGui::CalcTextSize(value).x;
        // The label has moved the cursor to the next line, so this is the full width and
        // GetCursorPosX is the left edge. With 300 of room, a value 50 wide starts 250 from that
        // edge.
        float room = ImGui::GetContentRegionAvail().x;
        if (ImGui::CalcTextSize(label).x + ImGui::GetStyle().ItemSpacing.x + width <= room) {
            ImGui::SameLine(ImGui::GetCursorPosX() + room - width);
            ImGui::TextUnformatted(value);
            return;
        }
    }
    // Reached without a label, or when label, gap and value are wider than the line; the value
    // then gets a line of its own.
    ImGui::TextUnformatted(value);
}

} // namespace

bool sliderValueAbove(const char* label, const char* id, float* value, float low, float high, const char* format) {
    char text[160];
    // Written before the slider handles input, so during a drag the text shows the value from
    // before this frame's change. Text too long for the buffer is cut.
    std::snprintf(text, sizeof text, format, double(*value));
    valueLine(label, text);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The clamp also holds a number typed after Ctrl+click between `low` and `high`.
    return ImGui::SliderFloat(id, value, low, high, "", ImGuiSliderFlags_AlwaysClamp);
}

bool sliderValueAbove(const char* label, const char* id, int* value, int low, int high, const char* format) {
    char text[160];
    std::snprintf(text, sizeof text, format, *value);
    valueLine(label, text);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    return ImGui::SliderInt(id, value, low, high, "", ImGuiSliderFlags_AlwaysClamp);
}

bool foldingSection(const char* title) {
    ImGui::Dummy(ImVec2(0, 4 * uiScale));
    if (boldFonts.size15)
        ImGui::PushFont(boldFonts.size15);
    bool open = ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen);
    if (boldFonts.size15)
        ImGui::PopFont();
    return open;
}

void panelTitle(const char* title, const char* hint) {
    if (boldFonts.size21)
        ImGui::PushFont(boldFonts.size21);
    ImGui::TextUnformatted(title);
    if (boldFonts.size21)
        ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x969EAA));
    ImGui::TextWrapped("%s", hint);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 6 * uiScale));
}

bool linkText(const char* label) {
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x2EC48E));
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    // Plain text is no button, so the click is put together from the hover over its rectangle and
    // the mouse button, and counts on the press, not the release.
    bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImVec2 from = ImGui::GetItemRectMin(), to = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(from.x, to.y), to, rgb(0x2EC48E), 1.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

} // namespace vdt
