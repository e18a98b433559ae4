/*
 * Draws the output panel and starts and stops the outputs behind its buttons. On each pass a
 * stream or NDI section edits the shared panel state, copies its text buffers into the settings
 * and then works out whether its button may start an output. A press fills or empties that
 * output's pointer in the app, and the engine is given the new set. The pointer itself is the
 * running state: while it is set, the section's fields are locked. Everything drawn here needs an
 * open ImGui frame and window.
 */
#include "app/output_panel_view.h"

#include <exception>

#include <imgui.h>

#include "app/app.h"
#include "app/remote_control.h"
#include "app/style.h"
#include "app/ui.h"
#include "app/window_system.h"
#include "ndi/ndi.h"

namespace vdt {

// Passes the whole set at once, so one call serves a start and a stop alike; an output that is not
// running goes in as null. The pointers are bare ones, and ownership stays with the app.
void handOutputsToEngine(App& app) {
    app.pipeline.setOutputs(
        outputSlots({app.streamOutputs[srtOutput].get(), app.streamOutputs[rtspOutput].get(), app.ndiOutput.get()}));
}

namespace {

// The buffers' contents are what an output starts with and what the Start
// buttons' conditions look at.
void takeBuffers(OutputPanelState& state) {
    // ImGui edits the character arrays in place, so the settings keep the earlier text until this
    // has run.
    state.settings.srtAddress = state.srtAddress.data();
    state.settings.rtspAddress = state.rtspAddress.data();
    state.settings.rtspPassword = state.rtspPassword.data();
    state.settings.ndiName = state.ndiName.data();
}

} // namespace

// Takes the buffers again itself, so a caller need not have drawn the panel first. An index other
// than srtOutput is started as RTSP.
void startStreamOutput(App& app, StreamOutputIndex which) {
    OutputPanelState& state = app.outputPanel;
    takeBuffers(state);
    clampOutputSettings(state.settings);
    // The rate is read once, from the app's copy of the engine's status at the moment of starting.
    double rate = app.statusCopy.framesPerSecond;
    app.streamOutputs[which] = which == srtOutput ? startSrtOutput(state.settings, rate, &app.encodedStreams)
                                                  : startRtspOutput(state.settings, rate, &app.encodedStreams);
    handOutputsToEngine(app);
}

void stopStreamOutput(App& app, StreamOutputIndex which) {
    // An empty pointer is what the panel reads as stopped, so the section's fields are enabled
    // again when they are next drawn.
    app.streamOutputs[which].reset();
    handOutputsToEngine(app);
}

void startNdiOutputFromPanel(App& app) {
    takeBuffers(app.outputPanel);
    app.ndiOutput = startNdiOutput(app.outputPanel.settings, app.statusCopy.framesPerSecond);
    handOutputsToEngine(app);
}

void stopNdiOutput(App& app) {
    app.ndiOutput.reset();
    handOutputsToEngine(app);
}

namespace {

ImU32 colourOf(Rgb colour) {
    return IM_COL32(colour.r, colour.g, colour.b, 255);
}

void greyText(const std::string& text) {
    ImGui::PushStyleColor(ImGuiCol_Text, colourOf(helpGrey));
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    ImGui::TextWrapped("%s", text.c_str());
    ImGui::PopStyleColor();
}

// The width applies to the next item alone, so this has to come directly before the widget it is
// meant for.
void fullWidth() {
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
}

// A full-width combo between the entries, one for each value of the mode in
// order; true when one was chosen.
template <typename Mode, size_t N> bool choice(const char* id, Mode& mode, const char* const (&entries)[N]) {
    bool changed = false;
    int chosen = int(mode);
    fullWidth();
    // A mode outside the table previews the first entry without being changed: with two entries, a
    // mode of 2 shows entries[0] and no row is marked as chosen.
    if (ImGui::BeginCombo(id, entries[chosen >= 0 && chosen < int(N) ? chosen : 0])) {
        for (int i = 0; i < int(N); ++i)
            if (ImGui::Selectable(entries[i], i == chosen)) {
                // The row's index becomes the mode's value, so the order of the entries must
                // follow the enumeration. Choosing the current row again also counts as a change.
                mode = Mode(i);
                changed = true;
            }
        ImGui::EndCombo();
    }
    return changed;
}

void portField(const char* id, int& port) {
    fullWidth();
    // AlwaysClamp holds typed numbers to the port range too; without it the limits would apply to
    // dragging alone.
    ImGui::DragInt(id, &port, 1, panel::minPort, panel::maxPort, panel::portFormat, ImGuiSliderFlags_AlwaysClamp);
}

void addressField(const char* id, const char* hint, std::array<char, panel::addressBufferSize>& buffer) {
    fullWidth();
    ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size());
}

// An eye drawn in `size`, struck through while the password is hidden.
void drawEye(ImVec2 at, float size, bool struck, uint32_t colour) {
    ImDrawList* draw = ImGui::GetWindowDrawList();
    float s = uiScale;
    // For a size of 20 the corners lie at x 3 and 17 on the line y 10. A quadratic curve rises
    // half-way to its control point, so the control points at y 2 and 18 put the lids at y 6 and
    // 14.
    ImVec2 left(at.x + size * 0.15f, at.y + size / 2), right(at.x + size * 0.85f, at.y + size / 2);
    draw->AddBezierQuadratic(left, ImVec2(at.x + size / 2, at.y + size * 0.1f), right, colour, 1.5f * s);
    draw->AddBezierQuadratic(left, ImVec2(at.x + size / 2, at.y + size * 0.9f), right, colour, 1.5f * s);
    draw->AddCircleFilled(ImVec2(at.x + size / 2, at.y + size / 2), size * 0.12f, colour);
    if (struck)
        draw->AddLine(ImVec2(at.x + size * 0.22f, at.y + size * 0.78f),
                      ImVec2(at.x + size * 0.78f, at.y + size * 0.22f), colour, 1.5f * s);
}

// The receivers' password, hidden unless the eye beside it is pressed.
void passwordField(OutputPanelState& state) {
    float eye = ImGui::GetFrameHeight();
    // Leaves room for the square eye button and the gap before it: with 300 available, an eye of
    // 24 and a spacing of 8, the field gets 268.
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - eye - ImGui::GetStyle().ItemSpacing.x);
    ImGui::InputText("##rtsppass", state.rtspPassword.data(), state.rtspPassword.size(),
                     state.showPassword ? ImGuiInputTextFlags_None : ImGuiInputTextFlags_Password);
    ImGui::SameLine();
    // Read before the button is added, because adding it moves the cursor on.
    ImVec2 at = ImGui::GetCursorScreenPos();
    if (ImGui::Button("##eye", ImVec2(eye, eye)))
        state.showPassword = !state.showPassword;
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", state.showPassword ? "Hide the password" : "Show the password");
    // Drawn after the button so that the eye lies on top of it. A press has already switched
    // showPassword by now, so the eye changes at once and the text field follows on the next pass.
    drawEye(at, eye, !state.showPassword, ImGui::GetColorU32(ImGuiCol_Text));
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
void drawControlBlock(App& app, StreamOutputIndex which, const char* name, bool startCondition, const char* whyNot) {
    ControlBlock block = controlBlock(name, app.streamOutputs[which].get(), startCondition, app.statusCopy.hasVideo);
    // A missing picture comes before the settings as the reason given, since no setting would help
    // until there is one.
    const char* why = !app.statusCopy.hasVideo ? "There is no picture to send yet. Choose an input first." : whyNot;
    if (!drawBlock(block, why))
        return;
    // One button does both jobs; the block describes the state from before the press, so it tells
    // which of them was asked for.
    if (block.running)
        stopStreamOutput(app, which);
    else
        startStreamOutput(app, which);
}

void drawDisplaySection(App& app) {
    panelTitle(panel::outputTitle, panel::displayHint);

    FullScreenOutput& output = app.fullScreen;
    // Worked out before the combo, so a display chosen below changes the combo's text and the
    // button on the next pass.
    DisplaySection shown = output.section();
    fullWidth();
    if (ImGui::BeginCombo("##disp", shown.comboText.c_str())) {
        for (int i = 0; i < int(output.displays.size()); ++i)
            if (ImGui::Selectable(output.displays[size_t(i)].name.c_str(), i == output.display))
                output.display = i;
        ImGui::EndCombo();
    }
    if (wideButton(shown.button.c_str(), shown.highlighted, shown.buttonEnabled)) {
        if (shown.stops) {
            output.close();
        } else {
            // A display that cannot be opened becomes a message to the operator; uncaught, the
            // exception would leave the ImGui pass half built.
            try {
                output.open();
            } catch (const std::exception& failure) {
                app.showMessage(failure.what());
            }
        }
    }
    greyText(panel::escHint);
    if (wideButton(panel::refreshDisplays, false, true))
        output.refreshDisplays();
}

void drawSrtSection(App& app) {
    OutputPanelState& state = app.outputPanel;
    OutputSettings& settings = state.settings;
    section("SRT");
    ImGui::BeginDisabled(app.streamOutputs[srtOutput] != nullptr);
    // Comes before the test of the mode, so a newly chosen mode shows its own fields in the same
    // pass.
    choice("##srtmode", settings.srtMode, panel::srtModes);
    if (settings.srtMode == SrtMode::Listener) {
        portField("##srtport", settings.srtPort);
        greyText(srtListenerHint(state.host.text(), settings.srtPort));
    } else {
        addressField("##srtto", panel::srtAddressHint, state.srtAddress);
    }
    sliderValueAbove(nullptr, "##srtlat", &settings.srtLatency, panel::minLatency, panel::maxLatency,
                     panel::repairTimeFormat);
    // The test refers to the last item added, so it must stay right after the slider. A disabled
    // item normally reports no hovering; the flag keeps the explanation available while SRT is
    // running.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", panel::repairTimeTooltip);
    // The locked part ends before the control block, or a running output could not be stopped.
    ImGui::EndDisabled();
    // Has to come after the fields and before srtStartAllowed, so that what was typed in this pass
    // counts for the button.
    takeBuffers(state);
    drawControlBlock(app, srtOutput, "SRT", srtStartAllowed(settings),
                     "Type the receiver's address first, like srt://host:9000.");
}

void drawRtspSection(App& app) {
    OutputPanelState& state = app.outputPanel;
    OutputSettings& settings = state.settings;
    section("RTSP");
    ImGui::BeginDisabled(app.streamOutputs[rtspOutput] != nullptr);
    choice("##rtspmode", settings.rtspMode, panel::rtspModes);
    // The server mode needs a port and a password, the other mode an address; the tooltip of the
    // disabled button below follows the same split.
    if (settings.rtspMode == RtspMode::Server) {
        portField("##rtspport", settings.rtspPort);
        greyText(rtspServerHint(state.host.text(), settings.rtspPort));
        ImGui::TextUnformatted(panel::passwordLabel);
        passwordField(state);
        greyText(panel::passwordHint);
    } else {
        addressField("##rtspto", panel::rtspAddressHint, state.rtspAddress);
    }
    ImGui::EndDisabled();
    takeBuffers(state);
    drawControlBlock(app, rtspOutput, "RTSP", rtspStartAllowed(settings),
                     settings.rtspMode == RtspMode::Server
                         ? "Type a password first: receivers need it to watch."
                         : "Type the server's address first, like rtsp://host/stream.");
}

void drawQuality(App& app) {
    ImGui::Dummy(ImVec2(0, 8 * uiScale));
    // SRT and RTSP share this one bitrate, so either of them running locks it, while an NDI output
    // does not.
    ImGui::BeginDisabled(app.streamOutputs[srtOutput] || app.streamOutputs[rtspOutput]);
    sliderValueAbove(nullptr, "##mbps", &app.outputPanel.settings.bitrate, panel::minBitrate, panel::maxBitrate,
                     panel::qualityFormat);
    ImGui::EndDisabled();
}

void drawNdiSection(App& app) {
    OutputPanelState& state = app.outputPanel;
    // The two escaped bytes are the UTF-8 form of the registered sign. A hexadecimal escape takes
    // in all the hex digits that follow, so further text would need a string literal of its own.
    section("NDI\xc2\xae");
    // Without NDI the name field and the start button are left out, and help with a link to the
    // tools takes their place.
    if (!state.ndi.available(nowMs())) {
        greyText(ndiMissingHelp);
        if (wideButton(ndiWebsiteButton, false, true))
            openWebPage(ndiToolsPage);
    } else {
        ImGui::BeginDisabled(app.ndiOutput != nullptr);
        fullWidth();
        ImGui::InputTextWithHint("##ndiname", panel::ndiNameHint, state.ndiName.data(), state.ndiName.size());
        ImGui::EndDisabled();
        takeBuffers(state);
        ControlBlock block =
            controlBlock("NDI", app.ndiOutput.get(), ndiStartAllowed(state.settings), app.statusCopy.hasVideo);
        if (drawBlock(block)) {
            if (block.running)
                stopNdiOutput(app);
            else
                startNdiOutputFromPanel(app);
        }
    }
    greyText(ndiTrademarkText);
    if (linkText(ndiHomePage))
        openWebPage(ndiHomePage);
}

} // namespace

// The quality slider comes after both stream sections, so a start or stop pressed there locks or
// frees it in the same pass.
void drawOutputPanel(App& app) {
    drawDisplaySection(app);
    drawSrtSection(app);
    drawRtspSection(app);
    drawQuality(app);
    drawNdiSection(app);
    drawRemoteSection(app);
}

} // namespace vdt
