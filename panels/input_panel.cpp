// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/input_panel.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include <imgui.h>

#include "ndi/ndi.h"
#include "outputs/ndi_output.h"
#include "panels/operator_view.h"
#include "panels/panel_view.h"
#include "panels/style.h"
#include "panels/ui.h"
#include "platform/window_system.h"

namespace vdt {

namespace {

// While a new input is tried the current one stays on: it reads "Connecting
// to", with the tried source's own word, and can be given up.
void drawTrial(OperatorView& ui) {
    // Runs only while trialSource() is non-null, since the status text below is read through that
    // pointer without a test of its own.
    const InputChoice& tried = ui.session.trialChoice();
    // A stream is named by its address, which goes through withoutSecrets before it reaches the
    // screen. The other kinds show their name.
    std::string what = tried.kind == InputKind::Stream ? withoutSecrets(tried.value) : tried.name;
    ImGui::TextWrapped("Connecting to %s ...", what.c_str());
    std::string status = ui.session.trialSource()->statusText();
    if (!status.empty())
        hintLine(status.c_str());
    if (wideButton("Stop connecting", false, true))
        ui.session.stopTrialInput();
}

// Needs a non-null source(), which drawInputPanel tests first. The amber line appears only when
// the source has something to report.
void drawConnected(OperatorView& ui) {
    ImGui::TextWrapped("Connected: %s", ui.session.inputText().c_str());
    std::string status = ui.session.source()->statusText();
    if (!status.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(240, 176, 64, 255));
        ImGui::TextWrapped("%s", status.c_str());
        ImGui::PopStyleColor();
    }
    if (wideButton("Disconnect", false, true))
        ui.session.closeInput();
}

// A full-width combo of `entries` showing `closed`; the chosen position or -1.
int chooser(const char* id, const std::string& closed, const std::vector<std::string>& entries, int current) {
    // -1 means that nothing was picked in this frame. Selectable is true only in the frame of the
    // press, so callers act once for each pick. Pressing the entry that is already current returns
    // its position too.
    int chosen = -1;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::BeginCombo(id, closed.c_str())) {
        for (int i = 0; i < int(entries.size()); i++) {
            if (ImGui::Selectable(entries[size_t(i)].c_str(), i == current))
                chosen = i;
        }
        // ImGui wants EndCombo only after a BeginCombo that returned true, so it stays inside the
        // condition.
        ImGui::EndCombo();
    }
    return chosen;
}

void drawCaptureSection(OperatorView& ui) {
    section("Camera or capture card");
    const CaptureChooser& capture = ui.session.capture();
    int device = chooser("##dev", capture.deviceText(), capture.deviceEntries(), capture.chosenDevice());
    if (device >= 0)
        ui.session.chooseCaptureDevice(device);
    // Picture sizes belong to a device, so their list waits for one. The position is asked again
    // here because the chooser above may just have changed it.
    if (capture.chosenDevice() >= 0) {
        int mode = chooser("##mode", capture.modeText(), capture.modeEntries(), capture.chosenMode());
        if (mode >= 0)
            ui.session.chooseCaptureMode(mode);
    }
    // The obstacles are tested in the order they arise. An empty list means "no camera" only once
    // listing has ended, so listing is tested first. With listing done, two devices found and none
    // chosen, the first two tests fail and the third gives the text. The last text is what remains
    // when a device is chosen and its sizes have been read.
    const char* whyNot = capture.listingDevices()     ? "The list of cameras is still being made."
                         : capture.devices().empty()  ? "No camera or capture card was found. Connect one and "
                                                        "press \"Refresh list\"."
                         : capture.chosenDevice() < 0 ? "Choose a camera or capture card first."
                         : capture.readingModes()     ? "The camera's picture sizes are still being read."
                                                      : "This camera offers no picture size that can be used.";
    if (wideButton("Connect", true, capture.canConnect(), whyNot))
        ui.session.startInput(capture.connectChoice());
    if (wideButton("Refresh list", false, !capture.listingDevices(), "The list of cameras is still being made."))
        ui.session.refreshCaptureDevices();
}

void drawVideoFileSection(OperatorView& ui) {
    section("Video file");
    // The dialog does not block: askForFile returns at once and the function given here runs in a
    // later pass, only if a file was chosen. It receives the view as an argument, so it captures
    // nothing from this frame.
    if (wideButton("Open a video file", false, !ui.dialogOpen(), "A file dialog is open already."))
        ui.askForFile({"Open a video file", "Video", videoFilePatterns, {}, false}, noFileDialogMessage,
                      [](OperatorView& later, const std::string& path) { later.openFile(path); });
}

void drawStreamSection(OperatorView& ui) {
    section("Network stream");
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // ImGui edits a local copy, which goes back to the session only when the text changed. The 512
    // bytes include the closing zero, so at most 511 bytes can be typed.
    std::array<char, 512> typed = ui.session.streamAddress();
    if (ImGui::InputTextWithHint("##stream", "rtsp:// or srt:// address", typed.data(), typed.size()))
        ui.session.setStreamAddress(typed.data());
    // Read back from the session after the edit, so the check and the button below work on what
    // the session holds now.
    std::string address(ui.session.streamAddress().data());
    std::string problem = streamAddressProblem(address);
    // An empty field gets no warning line. If streamAddressProblem objects to it, the button is
    // still disabled and gets the objection as its reason.
    if (!problem.empty() && !address.empty())
        warningLine(problem);
    if (wideButton("Connect to stream", false, problem.empty(), problem.c_str()))
        ui.session.startInput(streamChoice(address));
}

void greyLine(const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(150, 158, 170, 255));
    ImGui::TextWrapped("%s", text);
    ImGui::PopStyleColor();
}

void drawNdiSection(OperatorView& ui) {
    section("NDI\xc2\xae source");
    ui.session.refreshNdiSourcesIfDue(nowMs());
    // The name of this program's own output is handed over before the list is read below, and an
    // empty string when no output is running.
    ui.session.hideOwnNdiOutput(ui.session.ndiOutput() ? ndiNetworkName(ui.session.ndiOutput()->name) : std::string());
    const NdiChooser& ndi = ui.session.ndiSources();
    if (!ui.session.ndiOutputAvailable(nowMs())) {
        // Without the runtime no source can ever be found: said as the Output panel says it.
        greyLine(ndiMissingHelp);
        if (wideButton(ndiWebsiteButton, false, true))
            openWebPage(ndiToolsPage);
    } else {
        std::vector<std::string> names = ndi.names();
        // A chosen name that is missing from the list gives names.size(), for example 3 with three
        // names, which highlights no row. The position is found in names() but used in entries(),
        // so the two must keep the same order and length.
        int current = int(std::find(names.begin(), names.end(), ndi.chosen()) - names.begin());
        int chosen = chooser("##ndisrc", ndi.closedText(), ndi.entries(), current);
        if (chosen >= 0)
            ui.session.chooseNdiSource(chosen);
        if (wideButton("Connect to NDI source", false, ndi.canConnect()))
            ui.session.startInput(ndi.connectChoice());
    }
    greyLine(ndiTrademarkText);
    if (linkText(ndiHomePage))
        openWebPage(ndiHomePage);
}

// For sources that flag their interlacing wrongly: the order can be forced.
void drawFieldsSection(OperatorView& ui) {
    section("Fields");
    // The position in this list is cast to and from FieldSetting, so the order must follow that
    // enum's values. Adding or moving an entry means changing both. Being static, the list is
    // built once, not in every frame.
    static const std::vector<std::string> entries = {"Automatic (as the source says)", "Progressive",
                                                     "Interlaced, top field first", "Interlaced, bottom field first"};
    int current = int(ui.session.scene().fieldOrder);
    int chosen = chooser("##fields", entries[size_t(current)], entries, current);
    if (chosen >= 0)
        ui.session.setFieldOrder(FieldSetting(chosen));
    if (ui.session.status().hasVideo)
        hintLine(ui.session.status().field != 0 ? "The picture is tracked and drawn field by field."
                                                : "The picture is tracked and drawn as whole frames.");
}

void drawTryItOutSection(OperatorView& ui) {
    section("Try it out");
    if (wideButton("Use the demo pitch", false, true))
        ui.session.startInput(demoChoice());
}

} // namespace

// The current and the tried input can both be present, so their blocks are tested separately. The
// session is asked again before each block because a button in the one above may have changed it.
void drawInputPanel(OperatorView& ui) {
    panelTitle("Input", "Choose where the video comes from.");
    if (ui.session.source())
        drawConnected(ui);
    if (ui.session.trialSource())
        drawTrial(ui);
    if (!ui.session.inputNote().empty())
        warningLine(ui.session.inputNote());
    drawCaptureSection(ui);
    drawVideoFileSection(ui);
    drawStreamSection(ui);
    drawNdiSection(ui);
    drawFieldsSection(ui);
    drawTryItOutSection(ui);
}

} // namespace vdt
