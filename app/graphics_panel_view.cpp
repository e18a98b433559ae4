/*
 * Draws the Graphic tab: the list, its buttons and the controls of the selected graphic. Settings
 * live in app.scene.graphics and contents in app.graphics.contents, two lists matched by index, so
 * the controls are drawn when both have the same length. graphicControls() decides which controls
 * a graphic has, and the kind of each PanelControl picks the widget here. A widget either writes
 * its value through the control or yields a PanelAction, which is carried out before the next
 * control is drawn.
 */
#include "app/graphics_panel_view.h"

#include <algorithm>
#include <optional>
#include <string>

#include <imgui.h>

#include "app/app.h"
#include "app/panel_view.h"
#include "app/ui.h"
#include "app/window_system.h"
#include "graphics/graphic_list.h"
#include "graphics/graphics_panel.h"
#include "models/model.h"

namespace vdt {

GraphicHooks graphicHooks(App& app) {
    GraphicHooks hooks;
    // The hook holds a reference to the app, so it must not be kept longer than the app lives.
    hooks.postContent = [&app](uint64_t id, const GraphicContent& content) { app.pipeline.postContent(id, content); };
    // Animation players and scoreboard views are made here once they exist.
    return hooks;
}

namespace {

FieldSize fieldOf(const App& app) {
    return {app.scene.fieldWidth, app.scene.fieldLength};
}

std::optional<std::string> chooseGraphicFile(App& app, const char* title) {
    bool unavailable = false;
    // The path comes back from this call itself, unlike askForFile(), which hands it on in a later
    // pass. Callers take an empty result as nothing to do.
    auto path = chooseFile({title, graphicFilterName, graphicFilterPatterns, {}, false}, &unavailable);
    if (unavailable)
        app.showMessage(noFileDialogMessage);
    return path;
}

void drawList(App& app) {
    for (const ListRow& row : listRows(app.graphics, app.scene.graphics)) {
        // The checkboxes share one label and two graphics may have the same name, so the row's
        // index keeps their ids apart.
        ImGui::PushID(int(row.index));
        // Turning a stopped animation on (restartsWhenShown) starts it from
        // its first frame here once players exist.
        ImGui::Checkbox("##on", row.shown);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", showTooltip);
        ImGui::SameLine();
        if (ImGui::Selectable(row.name->c_str(), row.selected))
            app.graphics.selected = row.index;
        ImGui::PopID();
    }
}

// A row of buttons of equal width, 36·s high; the index of the one pressed, or -1.
int buttonRow(const char* const* labels, const bool* enabled, int count) {
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The gaps are taken off before dividing: three buttons in a width of 316 with a spacing of 8
    // get (316 - 16) / 3 = 100 each.
    float width = (ImGui::GetContentRegionAvail().x - spacing * float(count - 1)) / float(count);
    int pressed = -1;
    for (int i = 0; i < count; i++) {
        if (i > 0)
            ImGui::SameLine();
        ImGui::BeginDisabled(!enabled[i]);
        if (ImGui::Button(labels[i], ImVec2(width, 36 * uiScale)) && enabled[i])
            pressed = i;
        ImGui::EndDisabled();
    }
    return pressed;
}

void drawButtons(App& app) {
    GraphicList& list = app.graphics;
    std::vector<GraphicSettings>& graphics = app.scene.graphics;
    GraphicHooks hooks = graphicHooks(app);
    PanelButtons buttons = panelButtons(list, graphics);
    if (wideButton(buttons.addLabel, true, buttons.canAdd))
        if (auto path = chooseGraphicFile(app, addDialogTitle))
            addGraphicFromFile(list, graphics, *path, fieldOf(app), hooks);
    // Scoreboards are offered once their pictures can be drawn.
    wideButton("Add a scoreboard", false, false);

    // The labels, the enabled flags and the cases below share one order and must be changed
    // together. No press gives -1, which matches no case.
    const char* const labels[] = {"Copy", "To front", "Remove"};
    const bool enabled[] = {buttons.canCopy, buttons.canToFront, buttons.canRemove};
    switch (buttonRow(labels, enabled, 3)) {
    case 0:
        copyGraphic(list, graphics, fieldOf(app), hooks);
        break;
    case 1:
        moveToFront(list, graphics);
        break;
    case 2:
        removeGraphic(list, graphics, hooks);
        break;
    }

    // A button above may have added, removed or reordered graphics, so the texts and states are
    // worked out again before they are used below.
    buttons = panelButtons(list, graphics);
    ImGui::Dummy(ImVec2(0, 4 * uiScale));
    ImGui::TextWrapped("%s", buttons.selectedText.c_str());
    if (buttons.isBoard) {
        // The Score panel follows here with scoreboards.
    } else if (wideButton(buttons.chooseLabel, false, true)) {
        if (auto path = chooseGraphicFile(app, replaceDialogTitle))
            replaceGraphicFromFile(list, graphics, *path, hooks);
    }
    if (!list.graphicMessage.empty())
        warningLine(list.graphicMessage);
}

// The control's range in the units it shows.
void shownRange(const PanelControl& c, float& low, float& high) {
    // An inverted control shows 90 minus its value, which swaps the ends: a range of 0 to 60 at
    // scale 1 gives 90 and 30, sorted below into 30 to 90.
    float a = (c.inverted ? 90 - c.low : c.low) * c.scale;
    float b = (c.inverted ? 90 - c.high : c.high) * c.scale;
    low = std::min(a, b);
    high = std::max(a, b);
}

void drawSlider(const PanelControl& c) {
    ImGui::TextUnformatted(c.label.c_str());
    // The slider edits a copy in shown units, and setShownValue() takes the change back to the
    // control.
    float low, high, shown = shownValue(c);
    shownRange(c, low, high);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::SliderFloat(("##" + c.label).c_str(), &shown, low, high, c.format.c_str(), ImGuiSliderFlags_AlwaysClamp))
        setShownValue(c, shown);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        resetControl(c);
}

void drawDrag(const PanelControl& c) {
    float low, high, shown = shownValue(c);
    shownRange(c, low, high);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::BeginDisabled(!c.enabled);
    // The id comes from the format, as a drag has no label line here. Two drags in the panel
    // therefore need different formats, or ImGui takes them for one item.
    if (ImGui::DragFloat(("##" + c.format).c_str(), &shown, c.speed, low, high, c.format.c_str(),
                         ImGuiSliderFlags_AlwaysClamp) &&
        c.enabled)
        setShownValue(c, shown);
    ImGui::EndDisabled();
}

bool isCorner(PanelAction action) {
    return action == PanelAction::TopLeft || action == PanelAction::TopRight || action == PanelAction::BottomLeft ||
           action == PanelAction::BottomRight;
}

// The screen corners come as two rows of two.
bool drawButton(const PanelControl& c) {
    if (!isCorner(c.action))
        return wideButton(c.label.c_str(), false, c.enabled);
    bool right = c.action == PanelAction::TopRight || c.action == PanelAction::BottomRight;
    if (right)
        ImGui::SameLine();
    // The left button takes half the row less the gap, the right one what is left after
    // SameLine(). In a width of 208 with a spacing of 8 both get 100. This needs each left corner
    // to come directly before its right one.
    float half = (ImGui::GetContentRegionAvail().x - (right ? 0 : ImGui::GetStyle().ItemSpacing.x)) / (right ? 1 : 2);
    return ImGui::Button(c.label.c_str(), ImVec2(half, 36 * uiScale));
}

void drawControls(App& app, GraphicSettings& graphic, GraphicContent& content) {
    PanelContext context;
    context.field = fieldOf(app);
    context.outputAspect = outputAspect(app.statusCopy.frameWidth, app.statusCopy.frameHeight);
    context.lightFrom = &app.scene.lightFrom;
    context.lightHeight = &app.scene.lightHeight;
    context.thicknessOffered = app.seeThrough.thicknessOffered(content);
    // Without a model the height keeps the default of PanelContext.
    if (content.model)
        context.modelHeight = content.model->height;
    // A player's problem text joins here with players.
    for (const PanelControl& c : graphicControls(graphic, content, context)) {
        PanelAction action = PanelAction::None;
        switch (c.kind) {
        case ControlKind::Heading:
            section(c.label.c_str());
            break;
        case ControlKind::Hint:
            hintLine(c.label.c_str());
            break;
        case ControlKind::Warning:
            warningLine(c.label);
            break;
        case ControlKind::Radio:
            // The button shows c.active and writes nothing itself; a click takes effect through
            // the action.
            if (ImGui::RadioButton(c.label.c_str(), c.active))
                action = c.action;
            break;
        case ControlKind::Drag:
            drawDrag(c);
            break;
        case ControlKind::Slider:
        case ControlKind::PercentSlider:
            drawSlider(c);
            break;
        case ControlKind::Checkbox:
            // A change of "Repeat the animation" reaches the player here once players exist.
            ImGui::Checkbox(c.label.c_str(), c.flag);
            break;
        case ControlKind::Combo: {
            int count = int(c.options.size());
            // A stored choice outside the options shows an empty combo instead of reading past the
            // list: with three options, 0 to 2 have a text and 3 has none.
            const char* closed = *c.choice >= 0 && *c.choice < count ? c.options[size_t(*c.choice)] : "";
            int chosen =
                comboBelowLabel(c.label.c_str(), ("##" + c.label).c_str(), closed, c.options.data(), count, *c.choice);
            // A pass without a pick returns a negative number, which must not overwrite the stored
            // choice.
            if (chosen >= 0)
                *c.choice = chosen;
            break;
        }
        case ControlKind::Button:
            if (drawButton(c))
                action = c.action;
            break;
        }
        // Tipping over works on the list and its selection and needs the hooks, while the other
        // actions change this one graphic and its content.
        if (action == PanelAction::TipOver) {
            tipSelectedOver(app.graphics, app.scene.graphics, graphicHooks(app));
        } else if (action != PanelAction::None) {
            // Playing an animation from the start comes with players; the
            // rest is carried out here.
            applyPanelAction(action, graphic, content, context);
        }
    }
}

} // namespace

void drawGraphicsPanel(App& app) {
    panelTitle(graphicsTitle, graphicsHint);
    drawList(app);
    ImGui::Dummy(ImVec2(0, 4 * uiScale));
    drawButtons(app);

    GraphicList& list = app.graphics;
    // An empty list ends here too, since a selection of 0 is not below a size of 0. Both tests
    // must come before the indexing below.
    if (list.selected >= app.scene.graphics.size() || list.contents.size() != app.scene.graphics.size())
        return;
    GraphicSettings& graphic = app.scene.graphics[list.selected];
    GraphicContent& content = list.contents[list.selected];
    if (content.isBoard)
        return;
    bool hasModel = content.model != nullptr;
    // Taken before the controls can change the graphic, so that strengthFollowsKind() can compare
    // how it lay before with how it lies now.
    bool wasFlat = liesFlat(graphic, hasModel);
    drawControls(app, graphic, content);
    strengthFollowsKind(graphic, wasFlat, hasModel);
}

} // namespace vdt
