// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The Output panel's "Remote control" section.
#include <imgui.h>

#include "panels/operator_view.h"
#include "panels/panel_view.h"
#include "panels/remote_control_view.h"
#include "panels/ui.h"
#include "session/remote_control.h"

namespace vdt {

namespace {

// Draws the remote control's settings, status and buttons afresh each frame from the session's
// RemoteControlState. The reach and port come first, then the address or the last problem, the
// start or stop button and, for network reach, the key. No state is kept here: changes go to the
// session, and later lines read them back through the same reference. This array is indexed by
// RemoteReach's integer value, so its order has to follow that enum.
const char* const reaches[] = {"Only this computer", "Anyone on the network"};

void greyLine(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(helpGrey.r, helpGrey.g, helpGrey.b, 255));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

std::string addressLine(OperatorView& ui) {
    // Dereferenced without a check, so a server must exist; drawRemoteSection calls this only when
    // `running` is true.
    const RemoteServer& server = *ui.session.remote().server;
    std::string port = std::to_string(server.port());
    if (server.reach() == RemoteReach::ThisComputer)
        return "Running. Open http://127.0.0.1:" + port + "/ in a browser on this computer.";
    return "Running. Open http://" + ui.session.hostAddress() + ":" + port +
           "/ on a phone, tablet or computer of the network.";
}

void drawKey(OperatorView& ui) {
    const RemoteControlState& remote = ui.session.remote();
    if (remote.keyShown && !remote.key.empty()) {
        ImGui::TextUnformatted("Access key, shown only now:");
        ImGui::TextWrapped("%s", remote.key.c_str());
        // One gap is taken off before halving so that both buttons fit on the line: 308 wide with
        // a gap of 8 gives 150 each.
        float half = (ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) / 2;
        if (ImGui::Button("Copy the key", ImVec2(half, 36 * uiScale)))
            ImGui::SetClipboardText(remote.key.c_str());
        ImGui::SameLine();
        if (ImGui::Button("Hide the key", ImVec2(half, 36 * uiScale)))
            ui.session.showRemoteKey(false);
    }
    if (wideButton("Renew the access key", false, true))
        ui.session.renewRemoteKey();
    greyLine("Every request from the network needs the key. A new key turns the old one away.");
}

} // namespace

void drawRemoteSection(OperatorView& ui) {
    const RemoteControlState& remote = ui.session.remote();
    bool running = remote.server != nullptr;
    section("Remote control");
    // Reach and port are locked while a server exists; it has to be stopped before either can be
    // changed.
    ImGui::BeginDisabled(running);
    int chosen = int(remote.reach);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo("##remotereach", reaches[chosen])) {
        for (int i = 0; i < 2; i++)
            if (ImGui::Selectable(reaches[i], i == chosen))
                ui.session.setRemoteAccess(remote.port, RemoteReach(i));
        ImGui::EndCombo();
    }
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The widget edits this copy. A change reaches the session through setRemoteAccess, which
    // takes port and reach together, so the one not being edited is passed on as it stands.
    int port = remote.port;
    if (ImGui::DragInt("##remoteport", &port, 1, panel::minPort, panel::maxPort, panel::portFormat,
                       ImGuiSliderFlags_AlwaysClamp))
        ui.session.setRemoteAccess(port, remote.reach);
    ImGui::EndDisabled();
    if (running) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(sendingGreen.r, sendingGreen.g, sendingGreen.b, 255));
        ImGui::TextWrapped("%s", addressLine(ui).c_str());
        ImGui::PopStyleColor();
        if (uint64_t wrong = remote.server->wrongKeys(); wrong > 0)
            warningLine("Wrong keys tried: " + std::to_string(wrong));
    } else if (!remote.problem.empty()) {
        warningLine(remote.problem);
    }
    if (wideButton(running ? "Stop the remote control" : "Start the remote control", !running, true)) {
        if (running)
            ui.session.stopRemote();
        else
            ui.session.startRemote();
    }
    // This depends on the reach alone, so the key can be renewed while the server is stopped too.
    if (remote.reach == RemoteReach::Network)
        drawKey(ui);
}

} // namespace vdt
