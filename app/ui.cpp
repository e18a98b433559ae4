/*
 * Draws the panels' shared widgets straight into the current ImGui window, so call order is layout
 * order and a click is reported by the call that drew the item. A bold font that is still null
 * leaves the text in the current font.
 */
#include "app/ui.h"

#include <imgui.h>

#include "app/style.h"

namespace vdt {

BoldFonts boldFonts;
float uiScale = 1;

void section(const char* title) {
    ImGui::Dummy(ImVec2(0, 8 * uiScale));
    if (boldFonts.size15)
        ImGui::PushFont(boldFonts.size15);
    ImGui::TextUnformatted(title);
    // Tests the same pointer as the push, which keeps the font stack balanced.
    if (boldFonts.size15)
        ImGui::PopFont();
}

bool wideButton(const char* label, bool highlighted, bool enabled) {
    if (highlighted) {
        ImGui::PushStyleColor(ImGuiCol_Button, rgb(0x2EC48E));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, rgb(0x46D6A2));
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, rgb(0x24AA7A));
        ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x081812));
    }
    ImGui::BeginDisabled(!enabled);
    bool pressed = ImGui::Button(label, ImVec2(ImGui::GetContentRegionAvail().x, 36 * uiScale));
    ImGui::EndDisabled();
    // The count must match the four colours pushed above.
    if (highlighted)
        ImGui::PopStyleColor(4);
    return pressed && enabled;
}

void panelTitle(const char* title, const char* hint) {
    if (boldFonts.size21)
        ImGui::PushFont(boldFonts.size21);
    ImGui::TextUnformatted(title);
    if (boldFonts.size21)
        ImGui::PopFont();
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x969EAA));
    // The "%s" keeps a percent sign in the hint from being read as a format.
    ImGui::TextWrapped("%s", hint);
    ImGui::PopStyleColor();
    ImGui::Dummy(ImVec2(0, 6 * uiScale));
}

bool linkText(const char* label) {
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x2EC48E));
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
    // Refers to the last item, so it must directly follow the text. Plain text has no click of its
    // own; hover plus a mouse press stands in for one.
    bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImVec2 from = ImGui::GetItemRectMin(), to = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(from.x, to.y), to, rgb(0x2EC48E), 1.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}

} // namespace vdt
