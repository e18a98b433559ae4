// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/panel_view.h"

#include <imgui.h>

#include "panels/style.h"

namespace vdt {

// Small drawing helpers for ImGui: two print a wrapped line in a fixed colour, with percent signs
// kept as plain text, and one draws a combo and reports the click without storing it.
void hintLine(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0x969EAA));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void warningLine(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, rgb(0xF0B040));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

int comboBelowLabel(const char* label, const char* id, const char* closedText, const char* const* names, int count,
                    int current) {
    if (label)
        ImGui::TextUnformatted(label);
    // Stays -1 while the list is closed or nothing is clicked. Clicking the current entry returns
    // its index too.
    int chosen = -1;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo(id, closedText)) {
        for (int i = 0; i < count; i++) {
            if (ImGui::Selectable(names[i], i == current))
                chosen = i;
        }
        ImGui::EndCombo();
    }
    return chosen;
}

} // namespace vdt
