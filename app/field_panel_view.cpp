/*
 * Draws the Field tab from top to bottom and turns the operator's input into edits. Values are
 * written into app.scene, while rescanning and a new lens measurement are requested from
 * app.pipeline. What is shown and enabled follows statusCopy, the engine's report read once per
 * operator frame: rescanning and the colour need running video, the lens curve and the start of
 * post matching a tracked picture. A widget's result is handled right after it is drawn, so the
 * order of the calls matters.
 */
#include "app/field_panel_view.h"

#include <string>

#include <imgui.h>

#include "app/app.h"
#include "app/panel_view.h"
#include "app/ui.h"
#include "engine/measure.h"
#include "tracking/field.h"

namespace vdt {

namespace {

// An open source does not count until the engine also reports video.
bool videoRunning(const App& app) {
    return app.source && app.statusCopy.hasVideo;
}

void drawScanSection(App& app) {
    panelTitle("Field", fieldHelpText);
    if (wideButton(rescanLabel, true, videoRunning(app)))
        app.pipeline.requestRestart(Restart::Rescan);
    ImGui::TextWrapped("%s", viewsStoredText(app.statusCopy.tracking.viewCount).c_str());
    ImGui::Checkbox(learningLabel, &app.scene.learning);
}

void drawSizeSection(App& app) {
    SceneSettings& scene = app.scene;
    section(sizeHeading);
    const char* names[standardSizes.size()];
    for (size_t i = 0; i < standardSizes.size(); i++)
        names[i] = standardSizes[i].name;
    // The combo gets -1 instead of a current entry and shows a fixed label, so it works as a menu:
    // picking a size sets both sides at once.
    int chosen = comboBelowLabel(nullptr, "##size", standardSizeLabel, names, int(standardSizes.size()), -1);
    if (chosen >= 0)
        setFieldSize(scene, standardSizes[size_t(chosen)].across, standardSizes[size_t(chosen)].away);

    // The drags work on copies, so that a change goes through setFieldSize() together with the
    // side that stayed as it was.
    float across = scene.fieldWidth, away = scene.fieldLength;
    ImGuiSliderFlags clamp = ImGuiSliderFlags_AlwaysClamp;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::DragFloat("##across", &across, sizeDragSpeed, sizeMinimum, sizeMaximum, acrossFormat, clamp))
        setFieldSize(scene, across, scene.fieldLength);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::DragFloat("##away", &away, sizeDragSpeed, sizeMinimum, sizeMaximum, awayFormat, clamp))
        setFieldSize(scene, scene.fieldWidth, away);
}

bool tracked(const App& app) {
    return videoRunning(app) && app.statusCopy.tracking.tracked;
}

// A label on its own line above a full-width slider; right-click resets.
bool labelledSlider(const char* label, float& value, float low, float high, const char* format, float reset) {
    ImGui::TextUnformatted(label);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    // The label follows ## so that ImGui takes it as the id without drawing it a second time.
    bool changed = ImGui::SliderFloat((std::string("##") + label).c_str(), &value, low, high, format,
                                      ImGuiSliderFlags_AlwaysClamp);
    // SliderFloat() does not report a right-click as a change, so the reset does. Callers that
    // pass a converted copy rely on this to write the value back.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        value = reset;
        changed = true;
    }
    return changed;
}

void drawLensSection(App& app) {
    section(lensHeading);
    ImGui::Checkbox(measureLensLabel, &app.measureLensOn);
    hintLine(lensStateText(app.statusCopy.lensFit.pairs, app.statusCopy.lensNow));
    // The curve is written only once the slider is let go, since every new
    // value starts tracking over.
    LensSlider& slider = app.lensSlider;
    // An idle slider follows the scene, so an undone edit shows at once; a held one keeps its own
    // value. A curve of 0.05 shows as 5.
    if (!slider.editing)
        slider.percent = float(app.scene.lensCurve * 100);
    ImGui::BeginDisabled(!tracked(app));
    ImGui::TextUnformatted(lensCurveLabel);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::SliderFloat("##lens", &slider.percent, lensCurveLowest * 100, lensCurveHighest * 100, lensCurveFormat,
                       ImGuiSliderFlags_AlwaysClamp);
    // These item queries refer to the widget drawn last, so nothing may be drawn between the
    // slider and them.
    slider.editing = ImGui::IsItemActive();
    // On the frame of release `editing` was still true further up, so the percent was not
    // overwritten: letting go at 5 writes 0.05.
    if (ImGui::IsItemDeactivatedAfterEdit())
        app.scene.lensCurve = double(slider.percent) / 100;
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
        slider.editing = false;
        app.scene.lensCurve = 0;
    }
    ImGui::EndDisabled();
    // Measuring again also ticks the checkbox above, so the button starts a measurement when
    // measuring was off.
    if (wideButton(measureAgainLabel, false, tracked(app))) {
        app.measureLensOn = true;
        app.pipeline.measureLensAgain();
    }
}

void drawUprightSection(App& app) {
    SceneSettings& scene = app.scene;
    PreviewState& preview = app.preview;
    section(uprightHeading);
    hintLine(preview.postTool ? postMatchingText : postIdleText);
    // ImGui takes the id from ### onwards, so the button stays the same item while its label
    // changes.
    std::string postLabel = std::string(preview.postTool ? cancelPostLabel : matchPostLabel) + "###post";
    // Starting needs a tracked picture, but cancelling stays possible after tracking is lost.
    if (wideButton(postLabel.c_str(), false, preview.postTool || tracked(app)))
        preview.postTool = !preview.postTool;
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::DragFloat("##postHeight", &preview.postHeightSetting, postHeightSpeed, postHeightLowest, postHeightHighest,
                     postHeightFormat, ImGuiSliderFlags_AlwaysClamp);
    // The scene keeps a factor and the slider shows a percentage, so the reset value of 100 is
    // written back as 1.
    float percent = scene.postHeight * 100;
    if (labelledSlider(heightCorrectionLabel, percent, heightCorrectionLowest * 100, heightCorrectionHighest * 100,
                       "%.0f%%", 100))
        scene.postHeight = percent / 100;
    labelledSlider(leanCorrectionLabel, scene.postLean, leanLowest, leanHighest, leanFormat, 0);
    // A negative angle in the scene means that it is worked out. The slider is clamped at 0, so
    // dragging sets an angle, and the right-click value of -1 gives it back to the estimate.
    float angle = float(shownViewAngle(scene.viewAngle, app.statusCopy.viewEstimate[0]));
    const char* format = scene.viewAngle >= 0 ? viewAngleSetFormat : viewAngleWorkedOutFormat;
    if (labelledSlider(viewAngleLabel, angle, 0, viewAngleHighest, format, -1))
        scene.viewAngle = angle;
}

void drawColourSection(App& app) {
    section(colourHeading);
    const auto& c = app.scene.fieldColour;
    ImGui::ColorButton("##fieldColour", ImVec4(c[0], c[1], c[2], 1),
                       ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                       ImVec2(ImGui::GetContentRegionAvail().x, 28 * uiScale));
    if (wideButton(measureColourLabel, false, videoRunning(app)))
        measureFieldColourNow(app);
    hintLine(colourHelpText);
}

} // namespace

// Without a picture the && ends the expression before the frame is dereferenced.
bool measureFieldColourNow(App& app) {
    FramePtr frame = app.pipeline.latest();
    return frame && measureInsideRectangle(*frame, app.statusCopy, app.scene);
}

void drawFieldPanel(App& app) {
    drawScanSection(app);
    drawSizeSection(app);
    drawLensSection(app);
    drawUprightSection(app);
    drawColourSection(app);
    ImGui::Dummy(ImVec2(0, 8 * uiScale));
    if (wideButton(resetCornersLabel, false, true))
        resetCorners(app.scene, app.statusCopy.frameWidth, app.statusCopy.frameHeight);
}

} // namespace vdt
