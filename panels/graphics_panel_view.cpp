// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "panels/graphics_panel_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "graphics/graphic_list.h"
#include "graphics/graphics_panel.h"
#include "graphics/moving.h"
#include "graphics/scoreboard.h"
#include "models/model.h"
#include "panels/operator_view.h"
#include "panels/panel_view.h"
#include "panels/preview.h"
#include "panels/ui.h"
#include "platform/window_system.h"

namespace vdt {

namespace {

// Draws the list of graphics, the buttons that add, copy, order and remove them, and the controls
// of the selected one, on every frame. Widgets edit copies of the settings, which go back to the
// session, so the scene is not written to directly from here. A selected scoreboard gets its own
// editor for teams, clock and shape. The other controls come as a list of descriptions that is
// turned into widgets, with edits written through pointers and button presses returned as actions.
// File choices arrive through a callback.
FieldSize fieldOf(const OperatorView& ui) {
    return {ui.session.scene().fieldWidth, ui.session.scene().fieldLength};
}

// The callback receives the view as an argument when it runs, so it need not capture a reference
// to `ui` or to anything else on this stack.
void chooseGraphicFile(OperatorView& ui, const char* title,
                       std::function<void(OperatorView&, const std::string&)> then) {
    ui.askForFile({title, graphicFilterName, graphicFilterPatterns, {}, false}, noFileDialogMessage, std::move(then));
}

void drawList(OperatorView& ui) {
    for (const ListRow& row : listRows(ui.session.graphics(), ui.session.scene().graphics)) {
        // Every row uses the ID "##on" for its checkbox, and two graphics may share a name, so the
        // row index keeps their widgets apart.
        ImGui::PushID(int(row.index));
        bool shown = *row.shown;
        if (ImGui::Checkbox("##on", &shown))
            ui.session.showGraphic(row.index, shown);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%s", showTooltip);
        ImGui::SameLine();
        // After a click on empty pitch nothing shows as selected, until a row or a graphic is chosen.
        if (ImGui::Selectable(row.name->c_str(), row.selected && !ui.preview.selectionHidden(row.index))) {
            ui.session.selectGraphic(row.index);
            // Choosing a row ends the deselected state, so the buttons and controls for it come
            // back.
            ui.preview.deselected = false;
        }
        ImGui::PopID();
    }
}

// A row of buttons of equal width, 36·s high; the index of the one pressed, or -1.
// `why`: each button's tooltip while it is disabled.
int buttonRow(const char* const* labels, const bool* enabled, const char* const* why, int count) {
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    // The gaps are taken off first: 316 wide with a spacing of 8 and three buttons gives (316 -
    // 16) / 3 = 100 each.
    float width = (ImGui::GetContentRegionAvail().x - spacing * float(count - 1)) / float(count);
    int pressed = -1;
    for (int i = 0; i < count; i++) {
        if (i > 0)
            ImGui::SameLine();
        ImGui::BeginDisabled(!enabled[i]);
        if (ImGui::Button(labels[i], ImVec2(width, 36 * uiScale)) && enabled[i])
            pressed = i;
        ImGui::EndDisabled();
        // It follows EndDisabled but still refers to the button, which is the last item drawn.
        disabledTip(!enabled[i], why[i]);
    }
    return pressed;
}

// A text field over a string, with room for `capacity` bytes. What is typed
// stays in the view's `typed` until Enter or leaving the field applies it, so
// that a name goes on air whole rather than one keystroke at a time; Esc
// gives the old text back.
bool textField(OperatorView& ui, const char* id, const char* hint, std::string& text, size_t capacity, float width) {
    // The key depends on the ImGui ID stack, so "##name" in the home row and in the away row are
    // different fields. There is one `typed` slot for all of them, and the key says which field
    // owns it.
    ImGuiID key = ImGui::GetID(id);
    TypedText& typed = ui.typed;
    std::vector<char> shown;
    if (typed.field != key) {
        // One byte more than the capacity, zero-filled, keeps the text terminated. A longer string
        // is cut to `capacity` in the field.
        shown.assign(capacity + 1, 0);
        std::copy_n(text.begin(), std::min(text.size(), capacity), shown.begin());
    }
    // The field being typed in keeps its own buffer from frame to frame; any other field shows a
    // fresh copy of the current text.
    std::vector<char>& buffer = typed.field == key ? typed.text : shown;
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint(id, hint, buffer.data(), buffer.size());
    if (ImGui::IsItemActive()) {
        // On its first active frame the field takes over the slot, with whatever ImGui has already
        // written to the buffer. Until it is left, `text` stays as it was and the result is false.
        if (typed.field != key)
            typed = {key, std::move(shown)};
        return false;
    }
    if (typed.field != key)
        return false;
    // Left (or gone from the panel while typed in, which drops the typing).
    bool applied = ImGui::IsItemDeactivatedAfterEdit() && text != typed.text.data();
    if (applied)
        text = typed.text.data();
    // Freeing the slot makes the field show `text` again on the next frame, whether the typing was
    // applied or dropped.
    typed = {};
    return applied;
}

void drawTeamRow(OperatorView& ui, const char* id, const char* hint, std::string& name, int32_t& score,
                 uint32_t& colour) {
    ImGui::PushID(id);
    // The colour is packed as 0xRRGGBB: 0xFF8000 becomes 1, 0.502 and 0. The way back rounds to
    // the nearest step, so 0.502 gives 128 again and an untouched channel does not drift.
    float rgb[3] = {float(colour >> 16 & 0xFF) / 255, float(colour >> 8 & 0xFF) / 255, float(colour & 0xFF) / 255};
    if (ImGui::ColorEdit3("##colour", rgb,
                          ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel | ImGuiColorEditFlags_NoAlpha)) {
        auto byte = [](float v) { return uint32_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255)); };
        colour = byte(rgb[0]) << 16 | byte(rgb[1]) << 8 | byte(rgb[2]);
    }
    ImGui::SameLine();
    float spacing = ImGui::GetStyle().ItemSpacing.x;
    float button = ImGui::GetFrameHeight();
    float scoreWidth = 44 * uiScale;
    // The name gets what two buttons, the score and three gaps leave over. At scale 1, with 300
    // left, buttons of 20 and a spacing of 8, that is 300 - 40 - 44 - 24 = 192.
    float left = ImGui::GetContentRegionAvail().x - 2 * button - scoreWidth - 3 * spacing;
    textField(ui, "##name", hint, name, 120, std::max(left, 40 * uiScale));
    ImGui::SameLine();
    if (ImGui::Button("-", ImVec2(button, button)))
        changeScore(score, -1);
    ImGui::SameLine();
    // Read after the minus button, so a click on it shows in the same frame.
    std::string number = std::to_string(score);
    ImFont* big = boldFonts.size18 ? boldFonts.size18 : ImGui::GetFont();
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImVec2 size = big->CalcTextSizeA(big->FontSize, 1e9f, 0, number.c_str());
    // Text put into the draw list takes no room in the layout. The Dummy below reserves a fixed
    // width, so the plus button stays put when the score gains a digit.
    ImGui::GetWindowDrawList()->AddText(big, big->FontSize,
                                        ImVec2(at.x + (scoreWidth - size.x) / 2, at.y + (button - size.y) / 2),
                                        ImGui::GetColorU32(ImGuiCol_Text), number.c_str());
    ImGui::Dummy(ImVec2(scoreWidth, button));
    ImGui::SameLine();
    if (ImGui::Button("+", ImVec2(button, button)))
        changeScore(score, +1);
    ImGui::PopID();
}

void drawClockRows(OperatorView& ui, BoardSettings& board) {
    // One time is used for the display and for every clock change in this frame, so they agree
    // with each other.
    double now = nowMs();
    MatchClock& clock = board.clock;
    section("Match clock");
    std::string text = clockText(clock, now);
    // The larger font may be missing, so push and pop hang on the same test to stay paired.
    if (boldFonts.size21)
        ImGui::PushFont(boldFonts.size21);
    ImGui::TextUnformatted(text.c_str());
    if (boldFonts.size21)
        ImGui::PopFont();
    ImGui::SameLine();
    if (clock.running) {
        if (wideButton("Stop the clock###clock", false, true))
            stopClock(clock, now);
    } else if (wideButton("Start the clock###clock", true, true)) {
        startClock(clock, now);
    }

    std::array<char, 16>& entry = ui.clockEntry;
    ImGui::SetNextItemWidth(90 * uiScale);
    bool entered =
        ImGui::InputTextWithHint("##set", "45:00", entry.data(), entry.size(), ImGuiInputTextFlags_EnterReturnsTrue);
    // Parsed on every frame, so the button is enabled as soon as the entry is a valid time; a
    // negative result means that it is not.
    double typed = parseClock(entry.data());
    ImGui::SameLine();
    ImGui::BeginDisabled(typed < 0);
    bool pressed = ImGui::Button("Set the clock to this");
    ImGui::EndDisabled();
    // Enter works even while the button is disabled, so the parsed value is tested again here.
    // Clearing the entry afterwards brings the hint back.
    if ((entered || pressed) && typed >= 0) {
        setClock(clock, typed, now);
        entry.fill(0);
    }

    if (ImGui::RadioButton("Count up", !clock.countDown))
        countDown(clock, false, now);
    ImGui::SameLine();
    if (ImGui::RadioButton("Count down", clock.countDown))
        countDown(clock, true, now);
    textField(ui, "##period", "Text beside the clock", board.period, 40, ImGui::GetContentRegionAvail().x);
    ImGui::Checkbox("Show the clock", &board.showClock);
}

// The scoreboard's own settings, edited on a working copy that reaches the
// view (and, when the picture's size changes, the engine) once it differs.
void drawScorePanel(OperatorView& ui) {
    const GraphicList& list = ui.session.graphics();
    // This is a copy, and the rows below change only the copy. `list.selected` must be a valid
    // index, as it is used without a check.
    BoardSettings board = list.contents[list.selected].board;
    section("Score");
    drawTeamRow(ui, "home", "Home team", board.homeName, board.homeScore, board.homeColour);
    drawTeamRow(ui, "away", "Away team", board.awayName, board.awayScore, board.awayColour);
    drawClockRows(ui, board);
    section("Shape");
    static const char* const shapes[] = {"Bar", "Panel"};
    // The combo needs an index within its two names. The clamped value is written back only when a
    // shape is picked.
    int shape = std::clamp(board.shape, 0, 1);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    if (ImGui::Combo("##style", &shape, shapes, 2))
        board.shape = shape;
    ui.session.editBoard(list.selected, board);
}

constexpr const char* nothingSelected = "Nothing is selected. Click a graphic in the preview or in the list.";

void drawButtons(OperatorView& ui) {
    const GraphicList& list = ui.session.graphics();
    const std::vector<GraphicSettings>& graphics = ui.session.scene().graphics;
    PanelButtons buttons = panelButtons(list, graphics);
    const char* full = "There are already eight graphics, as many as there can be.";
    if (wideButton(buttons.addLabel, true, buttons.canAdd, full))
        chooseGraphicFile(ui, addDialogTitle, [](OperatorView& later, const std::string& path) {
            if (later.session.addGraphicFromFile(path))
                placeNewGraphicInView(later);
        });
    if (wideButton("Add a scoreboard", false, buttons.canAddScoreboard, full))
        ui.session.addBoard();

    // With the selection hidden, the session still has a selected index, but the three buttons
    // must not act on a graphic that the operator sees as unselected.
    bool chosen = !ui.preview.selectionHidden(list.selected);
    const char* const labels[] = {"Copy", "To front", "Remove"};
    const bool enabled[] = {chosen && buttons.canCopy, chosen && buttons.canToFront, chosen && buttons.canRemove};
    const char* const why[] = {
        chosen ? full : nothingSelected, chosen ? "This graphic is already in front of the others." : nothingSelected,
        chosen ? "The last graphic stays: add another one before removing this one." : nothingSelected};
    // With no button pressed the result is -1, which matches no case.
    switch (buttonRow(labels, enabled, why, 3)) {
    case 0:
        ui.session.copySelected();
        break;
    case 1:
        ui.session.moveSelectedToFront();
        break;
    case 2:
        ui.session.removeSelected();
        break;
    }

    // The buttons above may have added, removed or reordered graphics. `list` and `graphics` are
    // references, so working the labels out again describes the graphic that is selected now.
    buttons = panelButtons(list, graphics);
    ImGui::Dummy(ImVec2(0, 4 * uiScale));
    if (!chosen) {
        ImGui::TextWrapped("%s", nothingSelected);
        return;
    }
    ImGui::TextWrapped("%s", buttons.selectedText.c_str());
    if (buttons.isBoard) {
        drawScorePanel(ui);
    } else if (wideButton(buttons.chooseLabel, false, true)) {
        chooseGraphicFile(ui, replaceDialogTitle, [](OperatorView& later, const std::string& path) {
            later.session.replaceSelectedFromFile(path);
        });
    }
    if (!list.graphicMessage.empty())
        warningLine(list.graphicMessage);
}

// The control's range in the units it shows.
void shownRange(const PanelControl& c, float& low, float& high) {
    // An inverted control shows 90 minus its value, which swaps the ends: 0 to 60 at scale 1 gives
    // 90 and 30, sorted to 30 and 90. ImGui gets its limits in rising order this way.
    float a = (c.inverted ? 90 - c.low : c.low) * c.scale;
    float b = (c.inverted ? 90 - c.high : c.high) * c.scale;
    low = std::min(a, b);
    high = std::max(a, b);
}

void drawSlider(const PanelControl& c) {
    float low, high, shown = shownValue(c);
    shownRange(c, low, high);
    // The label doubles as the ImGui ID, so sliders drawn in the same ID scope need different
    // labels.
    if (sliderValueAbove(c.label.c_str(), ("##" + c.label).c_str(), &shown, low, high, c.format.c_str()))
        setShownValue(c, shown);
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
        resetControl(c);
}

void drawDrag(const PanelControl& c) {
    float low, high, shown = shownValue(c);
    shownRange(c, low, high);
    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x);
    ImGui::BeginDisabled(!c.enabled);
    // The drag has no label, so its format serves as the ID and has to differ between drags in the
    // same scope.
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
    // The left button of a row takes half of the width without the gap, the right one all that
    // remains. With 308 and a spacing of 8 the left is 150, and 308 - 150 - 8 leaves 150 for the
    // right. The left one has to come first in the list, since the right one joins its line.
    float half = (ImGui::GetContentRegionAvail().x - (right ? 0 : ImGui::GetStyle().ItemSpacing.x)) / (right ? 1 : 2);
    return ImGui::Button(c.label.c_str(), ImVec2(half, 36 * uiScale));
}

void drawControls(OperatorView& ui, GraphicSettings& graphic, GraphicContent& content, float& lightFrom,
                  float& lightHeight) {
    PanelContext context;
    context.field = fieldOf(ui);
    context.outputAspect = outputAspect(ui.session.status().frameWidth, ui.session.status().frameHeight);
    // The light is passed as pointers to the caller's copies, so they have to outlive the
    // controls.
    context.lightFrom = &lightFrom;
    context.lightHeight = &lightHeight;
    context.thicknessOffered = ui.session.thicknessOffered(content);
    if (content.model)
        context.modelHeight = content.model->height;
    Animation* animation = animationOf(content);
    // The context holds only a pointer into this string, so the string has to live until the loop
    // below is done.
    std::string problem = animation ? animation->problem() : std::string();
    context.playerProblem = problem.c_str();
    bool open = true; // the controls under a folded heading are not drawn
    // The list is built once, before the widgets are drawn. An edit made in this loop therefore
    // affects which controls are offered on the next frame.
    for (const PanelControl& c : graphicControls(graphic, content, context)) {
        PanelAction action = PanelAction::None;
        // A heading sets `open` for the controls after it, up to the next heading.
        if (c.kind == ControlKind::Heading) {
            open = foldingSection(c.label.c_str());
            continue;
        }
        if (!open)
            continue;
        switch (c.kind) {
        case ControlKind::Heading:
            break;
        case ControlKind::Hint:
            hintLine(c.label.c_str());
            break;
        case ControlKind::Warning:
            warningLine(c.label);
            break;
        case ControlKind::Radio:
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
            ImGui::Checkbox(c.label.c_str(), c.flag);
            break;
        case ControlKind::Combo: {
            int count = int(c.options.size());
            // A choice outside the options shows as an empty closed combo, and the options are not
            // indexed with it.
            const char* closed = *c.choice >= 0 && *c.choice < count ? c.options[size_t(*c.choice)] : "";
            int chosen =
                comboBelowLabel(c.label.c_str(), ("##" + c.label).c_str(), closed, c.options.data(), count, *c.choice);
            if (chosen >= 0)
                *c.choice = chosen;
            break;
        }
        case ControlKind::Button:
            if (drawButton(c))
                action = c.action;
            break;
        }
        // Tipping over goes to the session and replaying goes to the animation itself. The other
        // actions are applied to the copies, which the caller hands back afterwards.
        if (action == PanelAction::TipOver)
            ui.session.tipSelectedOver();
        else if (action == PanelAction::PlayFromStart && animation)
            animation->restart();
        else if (action != PanelAction::None)
            applyPanelAction(action, graphic, content, context);
    }
}

} // namespace

void drawGraphicsPanel(OperatorView& ui) {
    panelTitle(graphicsTitle, graphicsHint);
    drawList(ui);
    ImGui::Dummy(ImVec2(0, 4 * uiScale));
    drawButtons(ui);

    const SceneSettings& scene = ui.session.scene();
    size_t selected = ui.session.graphics().selected;
    // Read after the list and the buttons, which may have changed the selection or the number of
    // graphics. Settings and contents are matched by index, so both need the same length before
    // either is used.
    if (selected >= scene.graphics.size() || ui.session.graphics().contents.size() != scene.graphics.size() ||
        ui.preview.selectionHidden(selected))
        return;
    // The controls edit copies of the graphic's settings, of the light and of
    // the content's own switch, handed back as one change each frame.
    GraphicSettings graphic = scene.graphics[selected];
    float lightFrom = scene.lightFrom, lightHeight = scene.lightHeight;
    GraphicContent content = ui.session.graphics().contents[selected];
    bool hasModel = content.model != nullptr;
    // Taken before the controls run, since strengthFollowsKind compares it with the graphic as
    // edited. Asked afterwards, the old state would be gone.
    bool wasFlat = liesFlat(graphic, hasModel);
    drawControls(ui, graphic, content, lightFrom, lightHeight);
    strengthFollowsKind(graphic, wasFlat, hasModel);
    ui.session.changeGraphic(selected, graphic);
    ui.session.setLight(lightFrom, lightHeight);
    // The index is checked again because the session has been called since the copy was made. Only
    // a changed switch is passed on, so an untouched one does not reach the animation on every
    // frame.
    if (selected < ui.session.graphics().contents.size() &&
        content.repeat != ui.session.graphics().contents[selected].repeat)
        ui.session.setAnimationRepeat(selected, content.repeat);
}

} // namespace vdt
