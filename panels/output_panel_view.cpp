// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/output_panel_view.h"

#include <exception>

#include <imgui.h>

#include "ndi/ndi.h"
#include "panels/operator_view.h"
#include "panels/remote_control_view.h"
#include "panels/style.h"
#include "panels/ui.h"
#include "platform/window_system.h"
#include "session/remote_control.h"

namespace vdt {

namespace {

// Draws the output controls from top to bottom on every pass. Each stream section copies the
// session's settings, lets the widgets edit the copy, hands it back through changeOutputSettings
// and then draws the button that starts or stops its output. The session holds what lasts, while
// the locals live for one pass, so each section begins with what the session holds after the
// section before it. The fields of an output are disabled while that output exists.
ImU32 colourOf(Rgb colour) {
    return IM_COL32(colour.r, colour.g, colour.b, 255);
}

// The text goes through "%s" so that a percent sign in it is printed and not read as a format.
void greyText(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colourOf(helpGrey));
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// ImGui applies the width to the next item only, so this is called again right before each widget
// that should fill the row.
void fullWidth() {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
}

// A full-width combo between the entries, one for each value of the mode in
// order; true when one was chosen.
template <typename Mode, size_t N> bool choice(const char* id, Mode& mode, const char* const (&entries)[N]) {
    bool changed = false;
    int chosen = int(mode);
    fullWidth();
    // A mode outside the entries shows the first one: with two entries, a value of 5 shows
    // entries[0]. The mode itself stays as it is until an entry is clicked.
    if (ImGui::BeginCombo(id, entries[chosen >= 0 && chosen < int(N) ? chosen : 0])) {
        // The entry texts also serve as ImGui ids, so they must differ within one list.
        for (int i = 0; i < int(N); ++i)
            if (ImGui::Selectable(entries[i], i == chosen)) {
                mode = Mode(i);
                changed = true;
            }
        ImGui::EndCombo();
    }
    return changed;
}

// DragInt also takes a typed number on Ctrl+click. AlwaysClamp holds that to minPort and maxPort
// as well, where ImGui would otherwise limit only the dragging.
void portField(const char* id, int& port) {
    fullWidth();
    ImGui::DragInt(id, &port, 1, panel::minPort, panel::maxPort, panel::portFormat, ImGuiSliderFlags_AlwaysClamp);
}

// ImGui writes into the caller's buffer and keeps the closing zero, so at most buffer.size() - 1
// bytes are kept and the caller can read data() as a C string.
void addressField(const char* id, const char* hint, std::array<char, panel::addressBufferSize>& buffer) {
    fullWidth();
    ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size());
}

// An eye drawn in `size`, struck through while the password is hidden.
void drawEye(ImVec2 at, float size, bool struck, uint32_t colour) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float s = uiScale;
    // The lids share these two end points at half height. A quadratic curve reaches half way to
    // its control point, so in a size of 20 the lids pass 6 and 14 below the top.
    ImVec2 left(at.x + size * 0.15f, at.y + size / 2), right(at.x + size * 0.85f, at.y + size / 2);
    draw->AddBezierQuadratic(left, ImVec2(at.x + size / 2, at.y + size * 0.1f), right, colour, 1.5f * s);
    draw->AddBezierQuadratic(left, ImVec2(at.x + size / 2, at.y + size * 0.9f), right, colour, 1.5f * s);
    draw->AddCircleFilled(ImVec2(at.x + size / 2, at.y + size / 2), size * 0.12f, colour);
    if (struck)
        draw->AddLine(ImVec2(at.x + size * 0.22f, at.y + size * 0.78f),
                      ImVec2(at.x + size * 0.78f, at.y + size * 0.22f), colour, 1.5f * s);
}

// The receivers' password, hidden unless the eye beside it is pressed.
void passwordField(std::array<char, panel::passwordBufferSize>& password, bool& shown) {
    // The eye is a square as high as the field. Its width and one item spacing are held back from
    // the row so that both fit on one line.
    float eye = ImGui::GetFrameHeight();
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - eye - ImGui::GetStyle().ItemSpacing.x);
    ImGui::InputText("##rtsppass", password.data(), password.size(),
                     shown ? ImGuiInputTextFlags_None : ImGuiInputTextFlags_Password);
    ImGui::SameLine();
    // Taken before the button is placed, because that moves the cursor. The button has no visible
    // label, and the eye is painted over it at this position.
    ImVec2 at = ImGui::GetCursorScreenPos();
    // Flips the caller's copy after the field was drawn, so the text is masked or shown anew from
    // the next pass on, while the eye changes at once.
    if (ImGui::Button("##eye", ImVec2(eye, eye)))
        shown = !shown;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", shown ? "Hide the password" : "Show the password");
    drawEye(at, eye, !shown, ImGui::GetColorU32(ImGuiCol_Text));
}

// Draws the block; true when its button was pressed. `whyNot`: the button's
// tooltip while it is disabled.
bool drawBlock(const ControlBlock& block, const char* whyNot = nullptr) {
    if (block.running) {
        ImGui::PushStyleColor(ImGuiCol_Text, colourOf(block.statusColour));
        ImGui::TextWrapped("%s", block.statusLine.c_str());
        ImGui::PopStyleColor();
    }
    return wideButton(block.button.c_str(), block.highlighted, block.enabled, whyNot);
}

// `whyNot`: what the start button's tooltip says while the settings do not allow a start.
void drawControlBlock(OperatorView& ui, StreamOutputIndex which, const char* name, bool startCondition,
                      const char* whyNot) {
    ControlBlock block =
        controlBlock(name, ui.session.streamOutput(which), startCondition, ui.session.status().hasVideo);
    // The missing picture outranks the section's own reason: with neither a picture nor an
    // address, the tooltip asks for an input first.
    const char* why =
        !ui.session.status().hasVideo ? "There is no picture to send yet. Choose an input first." : whyNot;
    if (!drawBlock(block, why))
        return;
    // One button does both. The block was made before the press, so the action matches the label
    // the operator saw.
    if (block.running)
        ui.session.stopStreamOutput(which);
    else
        ui.session.startStreamOutput(which);
}

void drawDisplaySection(OperatorView& ui) {
    panelTitle(panel::outputTitle, panel::displayHint);

    const FullScreenOutput& output = ui.session.fullScreen();
    // Worked out before the combo, so a display chosen below changes the button on the next pass.
    DisplaySection shown = output.section();
    fullWidth();
    if (ImGui::BeginCombo("##disp", shown.comboText.c_str())) {
        for (int i = 0; i < int(output.displays.size()); ++i)
            if (ImGui::Selectable(output.displays[size_t(i)].name.c_str(), i == output.display))
                ui.session.chooseDisplay(i);
        ImGui::EndCombo();
    }
    if (wideButton(shown.button.c_str(), shown.highlighted, shown.buttonEnabled)) {
        if (shown.stops) {
            ui.session.closeFullScreen();
        } else {
            // A failed opening is caught here, so the rest of the pass is still drawn and ImGui's
            // begin and end calls stay paired, while the operator gets the reason as a message.
            try {
                ui.session.openFullScreen();
            } catch (const std::exception& failure) {
                ui.session.showMessage(failure.what());
            }
        }
    }
    greyText(panel::escHint);
    if (wideButton(panel::refreshDisplays, false, true))
        ui.session.refreshDisplays();
}

// The sections edit a copy of the settings, with the typed fields in
// buffers of their own, and hand it back before their Start buttons.
void drawSrtSection(OperatorView& ui) {
    OutputSettings settings = typedOutputSettings(ui.session.outputPanel());
    // ImGui edits a fixed character array, so the address is typed in this copy of the panel's
    // buffer and becomes a string again below.
    std::array<char, panel::addressBufferSize> address = ui.session.outputPanel().srtAddress;
    section("SRT");
    ImGui::BeginDisabled(ui.session.streamOutput(srtOutput) != nullptr);
    choice("##srtmode", settings.srtMode, panel::srtModes);
    if (settings.srtMode == SrtMode::Listener) {
        portField("##srtport", settings.srtPort);
        greyText(srtListenerHint(ui.session.hostAddress(), settings.srtPort));
    } else {
        addressField("##srtto", panel::srtAddressHint, address);
    }
    sliderValueAbove(nullptr, "##srtlat", &settings.srtLatency, panel::minLatency, panel::maxLatency,
                     panel::repairTimeFormat);
    // ImGui reports a disabled item as not hovered unless this flag is given. With it the
    // explanation can also be read while the output runs.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", panel::repairTimeTooltip);
    // The lock ends before the control block, or the button that stops a running output could not
    // be pressed.
    ImGui::EndDisabled();
    // In listener mode the address field is not drawn and the buffer goes back unchanged, so the
    // address is still there after switching modes and back.
    settings.srtAddress = address.data();
    // Comes before the button so that a start in this pass finds the text typed in this pass.
    ui.session.changeOutputSettings(settings);
    drawControlBlock(ui, srtOutput, "SRT", srtStartAllowed(settings),
                     "Type the receiver's address first, like srt://host:9000.");
}

void drawRtspSection(OperatorView& ui) {
    const OutputPanelState& state = ui.session.outputPanel();
    OutputSettings settings = typedOutputSettings(state);
    std::array<char, panel::addressBufferSize> address = state.rtspAddress;
    std::array<char, panel::passwordBufferSize> password = state.rtspPassword;
    bool passwordShown = state.showPassword;
    section("RTSP");
    // The eye is locked together with the fields, so a password that is shown when the output
    // starts stays shown until it stops.
    ImGui::BeginDisabled(ui.session.streamOutput(rtspOutput) != nullptr);
    choice("##rtspmode", settings.rtspMode, panel::rtspModes);
    if (settings.rtspMode == RtspMode::Server) {
        portField("##rtspport", settings.rtspPort);
        greyText(rtspServerHint(ui.session.hostAddress(), settings.rtspPort));
        ImGui::TextUnformatted(panel::passwordLabel);
        passwordField(password, passwordShown);
        greyText(panel::passwordHint);
    } else {
        addressField("##rtspto", panel::rtspAddressHint, address);
    }
    ImGui::EndDisabled();
    settings.rtspAddress = address.data();
    settings.rtspPassword = password.data();
    ui.session.changeOutputSettings(settings);
    // Whether the password is shown is not part of OutputSettings, so it goes back by a call of
    // its own, made only when the eye was pressed.
    if (passwordShown != ui.session.outputPanel().showPassword)
        ui.session.showOutputPassword(passwordShown);
    drawControlBlock(ui, rtspOutput, "RTSP", rtspStartAllowed(settings),
                     settings.rtspMode == RtspMode::Server
                         ? "Type a password first: receivers need it to watch."
                         : "Type the server's address first, like rtsp://host/stream.");
}

void drawQuality(OperatorView& ui) {
    ImGui::Dummy(ImVec2(0, 8 * uiScale));
    // Both streams share this one bitrate, so either of them locks the slider while it runs.
    ImGui::BeginDisabled(ui.session.streamOutput(srtOutput) || ui.session.streamOutput(rtspOutput));
    OutputSettings settings = typedOutputSettings(ui.session.outputPanel());
    sliderValueAbove(nullptr, "##mbps", &settings.bitrate, panel::minBitrate, panel::maxBitrate, panel::qualityFormat);
    ImGui::EndDisabled();
    ui.session.changeOutputSettings(settings);
}

void drawNdiSection(OperatorView& ui) {
    section("NDI\xc2\xae");
    if (!ui.session.ndiOutputAvailable(nowMs())) {
        greyText(ndiMissingHelp);
        if (wideButton(ndiWebsiteButton, false, true))
            openWebPage(ndiToolsPage);
    } else {
        ImGui::BeginDisabled(ui.session.ndiOutput() != nullptr);
        fullWidth();
        OutputSettings settings = typedOutputSettings(ui.session.outputPanel());
        std::array<char, panel::ndiNameBufferSize> name = ui.session.outputPanel().ndiName;
        ImGui::InputTextWithHint("##ndiname", panel::ndiNameHint, name.data(), name.size());
        // As in the stream sections, the name is locked while the output runs but the button below
        // is not.
        ImGui::EndDisabled();
        settings.ndiName = name.data();
        ui.session.changeOutputSettings(settings);
        ControlBlock block =
            controlBlock("NDI", ui.session.ndiOutput(), ndiStartAllowed(settings), ui.session.status().hasVideo);
        // No reason is passed, so unlike the stream buttons this one has no tooltip text of its
        // own while disabled.
        if (drawBlock(block)) {
            if (block.running)
                ui.session.stopNdiOutput();
            else
                ui.session.startNdiOutput();
        }
    }
    greyText(ndiTrademarkText);
    if (linkText(ndiHomePage))
        openWebPage(ndiHomePage);
}

} // namespace

// The quality follows both stream sections because it asks the session for their outputs, and so
// takes account of one started or stopped earlier in the same pass.
void drawOutputPanel(OperatorView& ui) {
    drawDisplaySection(ui);
    drawSrtSection(ui);
    drawRtspSection(ui);
    drawQuality(ui);
    drawNdiSection(ui);
    drawRemoteSection(ui);
}

} // namespace vdt
