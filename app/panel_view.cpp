/*
 * Draws small ImGui pieces straight into the current window; nothing is kept between frames, so
 * the caller holds the selection and applies what comes back.
 */
#include "app/panel_view.h"

#include <imgui.h>

#include "app/style.h"
#include "app/ui.h"

namespace vdt {

void panelTitle(const char* text) {
    if (boldFonts.size20)
        ImGui::PushFont(boldFonts.size20);
    ImGui::TextUnformatted(text);
    // The same test as before the push, so pushes and pops balance when the font is null.
    if (boldFonts.size20)
        ImGui::PopFont();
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
    // Stays -1 unless an entry is clicked; clicking the current one returns its index too.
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
