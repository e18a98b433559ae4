// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/setup_dialogs.h"

#include <imgui.h>

#include "panels/operator_view.h"
#include "session/input_choices.h"
#include "session/setup_actions.h"

namespace vdt {

namespace {
// Leads the operator to a setup file, through the recent list or a file dialog, and hands the path
// to the session. Opening is refused while the session is busy with a setup, and this is tested
// again when the choice arrives. The popup's name is also its ID, so the call that opens it and
// the one that draws it must run at the same level of the ID stack.
constexpr const char* recentPopup = "Recent setups";
} // namespace

void showRecentSetups(OperatorView& ui) {
    if (!ui.session.setupBusy())
        ImGui::OpenPopup(recentPopup);
}

void drawRecentSetups(OperatorView& ui) {
    if (!ImGui::BeginPopup(recentPopup))
        return;
    // A copy, so the loop stays valid whatever openSetup does to the session's own list.
    std::vector<std::string> recent = ui.session.recentSetups();
    if (recent.empty())
        ImGui::TextUnformatted("No setup has been opened or saved yet.");
    for (size_t i = 0; i < recent.size(); i++) {
        // Rows show only the file name, and two folders can hold the same one; the index keeps
        // their IDs apart.
        ImGui::PushID(int(i));
        bool chosen = ImGui::Selectable(fileNameOf(recent[i]).c_str());
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", recent[i].c_str());
        ImGui::PopID();
        if (chosen && !ui.session.setupBusy())
            ui.session.openSetup(recent[i]);
    }
    ImGui::EndPopup();
}

void chooseSetupToOpen(OperatorView& ui) {
    if (ui.session.setupBusy())
        return;
    ui.askForFile({"Open a setup", setupFilterName, setupFilterPatterns, {}, false}, noFileDialogMessage,
                  [](OperatorView& later, const std::string& path) {
                      // The answer may come long after the question, when another setup operation
                      // has begun. The lambda captures nothing and uses the view it is handed.
                      if (!later.session.setupBusy())
                          later.session.openSetup(path);
                  });
}

void chooseWhereToSave(OperatorView& ui) {
    if (ui.session.setupBusy())
        return;
    FileDialog dialog{"Save this setup", setupFilterName, setupFilterPatterns,
                      proposedSetupName(ui.session.setupPath()), true};
    ui.askForFile(dialog, "No file dialog is available. Install zenity to choose where the setup goes.",
                  [](OperatorView& later, const std::string& path) { later.session.saveChosenPath(path); });
}

void saveSetupAgain(OperatorView& ui) {
    if (!ui.session.saveSetupAgain())
        chooseWhereToSave(ui);
}

} // namespace vdt
