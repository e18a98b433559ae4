// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/field_panel_view.h"

#include <algorithm>
#include <initializer_list>
#include <string>

#include <imgui.h>

#include "engine/measure.h"
#include "panels/operator_view.h"
#include "panels/panel_view.h"
#include "panels/style.h"
#include "panels/ui.h"
#include "tracking/field.h"

namespace vdt {

namespace {

// Draws the field calibration panel, section by section from top to bottom, on every frame. The
// sections read the current scene and status from the session, show them in ImGui widgets, and
// pass a change straight back through a session setter. State that belongs to the view alone, such
// as the half-moved lens slider and the post tool, stays in `ui` between frames. Two conditions
// gate the widgets: running video for holding, scanning and colour, and a tracked picture on top
// of that for the lens and for starting a post match.
bool videoRunning(const OperatorView& ui) {
    return ui.session.source() && ui.session.status().hasVideo;
}

// Lines in a space as tall as the tallest of `fitting` needs at this width,
// so that what comes below keeps its place while the text changes.
void steadyLines(const std::string& shown, ImU32 colour, std::initializer_list<std::string> fitting) {
    // Both the measuring and the drawing depend on the width left here, so a narrower panel
    // reserves more lines. `fitting` has to hold the tallest text that `shown` can be, or the text
    // runs into the widget below.
    float wrap = ImGui::GetContentRegionAvail().x;
    float tallest = 0;
    for (const std::string& text : fitting)
        tallest = std::max(tallest, ImGui::CalcTextSize(text.c_str(), nullptr, false, wrap).y);
    ImVec2 start = ImGui::GetCursorPos();
    if (!shown.empty()) {
        ImGui::PushStyleColor(ImGuiCol_Text, colour);
        ImGui::TextWrapped("%s", shown.c_str());
        ImGui::PopStyleColor();
    }
    // The cursor goes back to the start and the Dummy takes the full height, so the space is the
    // same whether `shown` is empty, short or the tallest text.
    ImGui::SetCursorPos(start);
    ImGui::Dummy(ImVec2(0, tallest));
}

constexpr uint32_t hintGrey = 0x969EAA, warningAmber = 0xF0B040;
constexpr const char* heldText =
    "The picture is held while you set the corners. The outputs still send the live picture with its graphics.";
constexpr const char* liveText = "Hold the picture to set the corners on a still frame. The outputs go on live.";

// Above the hold button, where its tooltip does not cover it: why the last
// corner drag stopped, or what holding does.
void drawCornerLine(OperatorView& ui) {
    // A refusal outranks the hint about holding, and is the one case drawn in amber.
    CornerRefusal refusal = ui.preview.refusal;
    std::string shown = refusal != CornerRefusal::None   ? cornerRefusalText(refusal)
                        : ui.session.scene().holdPicture ? heldText
                                                         : liveText;
    steadyLines(shown, rgb(refusal != CornerRefusal::None ? warningAmber : hintGrey),
                {heldText, liveText, cornerRefusalText(CornerRefusal::OutsidePicture),
                 cornerRefusalText(CornerRefusal::Folded), cornerRefusalText(CornerRefusal::Horizon)});
}

// Calibrating on a moving camera: the preview stays on one frame while the
// corners are set; tracking and the outputs go on with the live picture.
void drawHoldButton(OperatorView& ui) {
    bool held = ui.session.scene().holdPicture;
    // ImGui takes the ID from the part after ###, so the button stays the same widget when its
    // label changes with the held state.
    bool clicked =
        wideButton(held ? "Back to the live picture###hold" : "Hold the picture###hold", held, videoRunning(ui));
    // A disabled item does not count as hovered by default, and the reason for having no video is
    // needed just then.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", videoRunning(ui) ? "Space holds the picture or lets it go"
                                                 : "There is no video to hold. Choose an input first.");
    if (clicked)
        ui.session.setHoldPicture(!held);
}

void drawScanSection(OperatorView& ui) {
    panelTitle("Field", fieldHelpText);
    drawCornerLine(ui);
    drawHoldButton(ui);
    if (wideButton(rescanLabel, true, videoRunning(ui)))
        ui.session.rescan();
    // The height is measured with a count of 200, so the checkbox below does not move when the
    // number grows from one digit to three.
    steadyLines(viewsStoredText(ui.session.status().tracking.viewCount), ImGui::GetColorU32(ImGuiCol_Text),
                {viewsStoredText(200)});
    bool learning = ui.session.scene().learning;
    if (ImGui::Checkbox(learningLabel, &learning))
        ui.session.setLearning(learning);
}

void drawSizeSection(OperatorView& ui) {
    const SceneSettings& scene = ui.session.scene();
    section(sizeHeading);
    const char* names[standardSizes.size()];
    for (size_t i = 0; i < standardSizes.size(); i++)
        names[i] = standardSizes[i].name;
    // With -1 no entry is marked as current and the closed combo shows the label. A result below 0
    // means that nothing was picked in this frame.
    int chosen = comboBelowLabel(nullptr, "##size", standardSizeLabel, names, int(standardSizes.size()), -1);
    if (chosen >= 0)
        ui.session.setFieldSize(standardSizes[size_t(chosen)].across, standardSizes[size_t(chosen)].away);

    // ImGui edits these copies. Each drag sends its own value together with the other side from
    // the scene, because setFieldSize takes both. The clamp flag also holds values typed in with
    // Ctrl+click to the range.
    float across = scene.fieldWidth, away = scene.fieldLength;
    ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::DragFloat("##across", &across, sizeDragSpeed, sizeMinimum, sizeMaximum, acrossFormat, clamp))
        ui.session.setFieldSize(across, scene.fieldLength);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::DragFloat("##away", &away, sizeDragSpeed, sizeMinimum, sizeMaximum, awayFormat, clamp))
        ui.session.setFieldSize(scene.fieldWidth, away);
}

// A tracked flag in the status counts only while video is running.
bool tracked(const OperatorView& ui) {
    return videoRunning(ui) && ui.session.status().tracking.tracked;
}

// A label on its own line above a full-width slider; right-click resets.
bool labelledSlider(const char* label, float& value, float low, float high, const char* format, float reset) {
    ImGui::TextUnformatted(label);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    bool changed = ImGui::SliderFloat((std::string("##") + label).c_str(), &value, low, high, format,
                                      ImGuiSliderFlags_AlwaysClamp);
    // The reset is reported as a change, so the caller stores it the same way as a drag.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        value = reset;
        changed = true;
    }
    return changed;
}

void drawLensSection(OperatorView& ui) {
    section(lensHeading);
    bool measuring = ui.session.measuringLens();
    if (ImGui::Checkbox(measureLensLabel, &measuring))
        ui.session.setMeasuringLens(measuring);
    steadyLines(lensStateText(ui.session.status().lensFit.pairs, ui.session.status().lensNow), rgb(hintGrey),
                {lensNotMeasuredText, lensStraightText, lensCorrectedText});
    // The curve is written only once the slider is let go, since every new
    // value starts tracking over.
    LensSlider& slider = ui.lensSlider;
    // While the slider is held, its own value is kept; otherwise it follows the scene, where a
    // curve of 0.05 shows as 5. Without this check the scene's old value would pull the handle
    // back on every frame of a drag.
    if (!slider.editing)
        slider.percent = float(ui.session.scene().lensCurve * 100);
    ImGui::BeginDisabled(!tracked(ui));
    ImGui::TextUnformatted(lensCurveLabel);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::SliderFloat("##lens", &slider.percent, lensCurveLowest * 100, lensCurveHighest * 100, lensCurveFormat,
                       ImGuiSliderFlags_AlwaysClamp);
    // This is read after the slider is drawn and decides on the next frame whether the scene's
    // value may be loaded again.
    slider.editing = ImGui::IsItemActive();
    if (ImGui::IsItemDeactivatedAfterEdit())
        ui.session.setLensCurve(double(slider.percent) / 100);
    // Clearing `editing` lets the next frame load the percentage from the scene again.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        slider.editing = false;
        ui.session.setLensCurve(0);
    }
    ImGui::EndDisabled();
    if (wideButton(measureAgainLabel, false, tracked(ui)))
        ui.session.measureLensAgain();
}

void drawUprightSection(OperatorView& ui) {
    const SceneSettings& scene = ui.session.scene();
    PreviewState& preview = ui.preview;
    section(uprightHeading);
    steadyLines(preview.postTool ? postMatchingText : postIdleText, rgb(hintGrey), {postMatchingText, postIdleText});
    std::string postLabel = std::string(preview.postTool ? cancelPostLabel : matchPostLabel) + "###post";
    // The button stays usable while the tool is on, even when tracking is lost, so that matching
    // can still be cancelled.
    if (wideButton(postLabel.c_str(), false, preview.postTool || tracked(ui)))
        preview.postTool = !preview.postTool;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // This height is kept in the preview state and is not sent to the session here, unlike the
    // corrections below.
    ImGui::DragFloat("##postHeight", &preview.postHeightSetting, postHeightSpeed, postHeightLowest, postHeightHighest,
                     postHeightFormat, ImGuiSliderFlags_AlwaysClamp);
    // The scene keeps a factor and the slider shows percent: 1.1 appears as 110, and a right-click
    // gives 100, stored as 1. setUpright takes height and lean together, so each slider passes the
    // other value on unchanged.
    float percent = scene.postHeight * 100;
    if (labelledSlider(heightCorrectionLabel, percent, heightCorrectionLowest * 100, heightCorrectionHighest * 100,
                       "%.0f%%", 100))
        ui.session.setUpright(percent / 100, scene.postLean);
    float lean = scene.postLean;
    if (labelledSlider(leanCorrectionLabel, lean, leanLowest, leanHighest, leanFormat, 0))
        ui.session.setUpright(scene.postHeight, lean);
    // A negative angle in the scene means that it is worked out from the picture. The format tells
    // the two cases apart, and the right-click reset sends -1 to go back to the worked-out angle.
    float angle = float(shownViewAngle(scene.viewAngle, ui.session.status().viewEstimate[0]));
    const char* format = scene.viewAngle >= 0 ? viewAngleSetFormat : viewAngleWorkedOutFormat;
    if (labelledSlider(viewAngleLabel, angle, 0, viewAngleHighest, format, -1))
        ui.session.setViewAngle(angle);
}

void drawColourSection(OperatorView& ui) {
    section(colourHeading);
    const auto& c = ui.session.scene().fieldColour;
    // The button serves as a colour swatch across the panel; its click is ignored.
    ImGui::ColorButton("##fieldColour", ImVec4(c[0], c[1], c[2], 1),
                       ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                       ImVec2(ImGui::GetContentRegionAvail().x, 28 * uiScale));
    if (wideButton(measureColourLabel, false, videoRunning(ui)))
        ui.session.measureFieldColourNow();
    hintLine(colourHelpText);
}

} // namespace

void drawFieldPanel(OperatorView& ui) {
    drawScanSection(ui);
    drawSizeSection(ui);
    drawLensSection(ui);
    drawUprightSection(ui);
    drawColourSection(ui);
    ImGui::Dummy(ImVec2(0, 8 * uiScale));
    // Resetting the corners needs neither video nor tracking, so this button is always enabled.
    if (wideButton(resetCornersLabel, false, true))
        ui.session.resetCorners();
}

} // namespace vdt
