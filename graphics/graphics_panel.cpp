// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "graphics/graphics_panel.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "graphics/graphic_fields.h"

namespace vdt {

// Builds the Graphics panel as data: rows for the list, states for the buttons, and a vector of
// controls for one graphic. graphicControls puts the position controls before the look controls,
// taking those of table settings from their rows. Controls hold raw pointers into the settings,
// the content or the context, so they must not outlive these or a change that moves them. Value
// changes go through setShownValue and resetControl, buttons and radios through applyPanelAction.
// Which controls appear depends on the current settings, so the vector has to be built again after
// a change.
const char* const graphicsTitle = "Graphics";
const char* const graphicsHint = "Click a graphic in the preview or the list to select it, then drag it. Use the "
                                 "square handles to resize and the round one to turn it.";
const char* const showTooltip = "Show or hide this graphic";
const char* const addDialogTitle = "Add a graphic";
const char* const replaceDialogTitle = "Choose a graphic";
const char* const graphicFilterName = "Pictures, animations and 3D models";
const char* const graphicFilterPatterns = "*.glb;*.gltf;*.obj;*.png;*.jpg;*.jpeg;*.bmp;*.tif;*.tiff;*.webp;*.gif;"
                                          "*.apng;*.mov;*.webm;*.mp4;*.m4v;*.mkv;*.avi";
const char* const resetHint = "Right-click any slider to reset only that one.";

namespace {

PanelControl make(ControlKind kind, const std::string& label, const std::string& format) {
    PanelControl c;
    c.kind = kind;
    c.label = label;
    c.format = format;
    return c;
}

PanelControl heading(const char* text) {
    return make(ControlKind::Heading, text, "");
}
PanelControl hint(const std::string& text) {
    return make(ControlKind::Hint, text, "");
}

PanelControl button(const char* label, PanelAction action) {
    PanelControl c = make(ControlKind::Button, label, "");
    c.action = action;
    return c;
}

PanelControl radio(const char* label, PanelAction action, bool active) {
    PanelControl c = make(ControlKind::Radio, label, "");
    c.action = action;
    c.active = active;
    return c;
}

// None leaves the switch and throws. Rows without a widget, such as x, y and shown, therefore
// cannot be turned into a control.
ControlKind kindOf(FieldWidget widget) {
    switch (widget) {
    case FieldWidget::Drag:
        return ControlKind::Drag;
    case FieldWidget::Slider:
        return ControlKind::Slider;
    case FieldWidget::Percent:
        return ControlKind::PercentSlider;
    case FieldWidget::Checkbox:
        return ControlKind::Checkbox;
    case FieldWidget::Combo:
        return ControlKind::Combo;
    case FieldWidget::None:
        break;
    }
    throw std::logic_error("The panel was asked for a control of a setting it does not show.");
}

// A setting's own control, as its table describes it.
template <typename Record> PanelControl control(const SettingField<Record>& field, Record& record) {
    // The control points into `record` itself, so a change made through it is at once a change of
    // the setting. Only the pointer that the row sets becomes non-null.
    PanelControl c = make(kindOf(field.widget), field.label, field.format);
    c.flag = field.flag ? &(record.*field.flag) : nullptr;
    c.choice = field.choice ? &(record.*field.choice) : nullptr;
    c.options.assign(field.options.begin(), field.options.end());
    // Flags and choices are complete here; what follows applies to numbers alone.
    if (!field.number)
        return c;
    c.value = &(record.*field.number);
    c.scale = field.scale;
    // The limits come from the edit range and stay in the record's unit, not the shown one.
    c.low = float(field.edit.low);
    c.high = float(field.edit.high);
    c.speed = field.speed;
    // Percent rows carry no format or scale of their own, so both are set here: 0.35 is shown as
    // 35%.
    if (field.widget == FieldWidget::Percent) {
        c.format = "%.0f%%";
        c.scale = 100;
    }
    c.resettable = field.widget == FieldWidget::Slider || field.widget == FieldWidget::Percent;
    // The reset value is in the record's unit too. A row's own reset goes first, as with the stand
    // angle's 90; otherwise it is the record's default.
    if (c.resettable)
        c.reset = field.reset ? *field.reset : float(fieldDefault(field));
    return c;
}

// Finds the row by its member, so callers name a setting without repeating its label or limits. A
// member missing from the table throws.
template <typename Record, typename Value> PanelControl control(Value Record::*member, Record& record) {
    return control(fieldOf(member), record);
}

// For values that no table describes, here the light shared by all graphics; limits and reset are
// therefore given by the caller.
PanelControl slider(const char* label, const char* format, float* value, float low, float high, float reset) {
    PanelControl c = make(ControlKind::Slider, label, format);
    c.value = value;
    c.low = low;
    c.high = high;
    c.reset = reset;
    c.resettable = true;
    return c;
}

PanelControl checkbox(const char* label, bool* flag) {
    PanelControl c = make(ControlKind::Checkbox, label, "");
    c.flag = flag;
    return c;
}

// `format` must take exactly one double. Text beyond 127 characters is cut off, not written past
// the buffer.
std::string formatted(const char* format, double value) {
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void addPosition(std::vector<PanelControl>& out, GraphicSettings& g, bool model, const PanelContext& context) {
    out.push_back(heading("Position"));
    // A model gets no choice of placement.
    if (!model) {
        Placement placement = placementOf(g);
        out.push_back(radio("Lying on the ground", PanelAction::PlaceLying, placement == Placement::Lying));
        out.push_back(radio("Standing up", PanelAction::PlaceStanding, placement == Placement::Standing));
        out.push_back(radio("Fixed on the screen", PanelAction::PlaceScreen, placement == Placement::Screen));
    }
    // On the screen only the width and the corners apply, so the function ends before the ground
    // and 3D settings.
    if (g.onScreen) {
        out.push_back(control(&GraphicSettings::screenWidth, g));
        out.push_back(button("Top left", PanelAction::TopLeft));
        out.push_back(button("Top right", PanelAction::TopRight));
        out.push_back(button("Bottom left", PanelAction::BottomLeft));
        out.push_back(button("Bottom right", PanelAction::BottomRight));
        return;
    }
    out.push_back(control(&GraphicSettings::width, g));
    // modelHeight is the height for a width of 1: at 1.5, a model 2 m wide is given as 3.00 m
    // tall.
    if (model)
        out.push_back(hint(formatted("It is %.2f m tall.", g.width * context.modelHeight)));
    out.push_back(control(&GraphicSettings::turn, g));
    if (liesFlat(g, model))
        out.push_back(control(&GraphicSettings::bend, g));
    if (model)
        out.push_back(button("Tip it over", PanelAction::TipOver));
    out.push_back(button("Centre in the rectangle", PanelAction::Centre));

    out.push_back(heading("3D"));
    if (g.standAngle > 0) {
        PanelControl lean = control(&GraphicSettings::standAngle, g);
        // The setting is the angle from the ground, but the slider shows the lean away from
        // upright: 90 shows as 0 and 60 as 30.
        lean.inverted = true;
        out.push_back(lean);
    }
    if (!model) {
        PanelControl thickness = control(&GraphicSettings::thickness, g);
        // The control stays in its place but is disabled, with a reason for its label. That text
        // has no number in it, hence showsValue is off. The thickness itself is kept.
        if (!context.thicknessOffered) {
            thickness.format = "Thickness: not for see-through animations";
            thickness.enabled = false;
            thickness.showsValue = false;
        }
        out.push_back(thickness);
    }
    out.push_back(control(&GraphicSettings::aboveGround, g));
    out.push_back(control(&GraphicSettings::spin, g));
    if (!liesFlat(g, model)) {
        out.push_back(control(&GraphicSettings::shadow, g));
        // These two write through the context's pointers, not into this graphic's settings.
        out.push_back(slider("Light comes from, for all graphics", "%.0f degrees", context.lightFrom, -180, 180, -40));
        out.push_back(slider("Height of the light, for all graphics", "%.0f degrees", context.lightHeight, 10, 90, 50));
    }
    // The limit of 15 degrees matches the one in addLook: a picture at 40 gets this choice, while
    // one at 12 gets the playersInFront checkbox there instead. Change both together, or a picture
    // could end up with both or neither.
    if (model || g.standAngle > 15) {
        out.push_back(control(&GraphicSettings::players, g));
        if (g.players == PlayersByPosition)
            out.push_back(hint("Works where it stands on grass."));
        else if (g.players == PlayersInFront)
            out.push_back(hint("Only for where there is grass all around it in the picture. Anything that is not "
                               "grass will cover it."));
    }
}

// The two key sliders appear only while the box is ticked, so ticking it takes effect on the list
// at the next build.
void addPlayerKey(std::vector<PanelControl>& out, Look& look) {
    out.push_back(control(&Look::playersInFront, look));
    if (!look.playersInFront)
        return;
    out.push_back(control(&Look::keyTolerance, look));
    out.push_back(control(&Look::keySoftness, look));
}

void addLook(std::vector<PanelControl>& out, GraphicSettings& g, bool model) {
    Look& look = g.look;
    bool flat = liesFlat(g, model);
    out.push_back(heading(flat ? "Blend with the ground" : "Look"));
    PanelControl strength = control(&Look::strength, look);
    // Replaces the table's default, since the strength to go back to depends on the graphic's
    // kind. This has to come before push_back, which stores a copy.
    strength.reset = resetStrength(g, model);
    out.push_back(strength);
    // A flat graphic gets all the blending settings, one standing on the ground only the white
    // match and perhaps the checkbox, and one on the screen none of them.
    if (flat) {
        for (float Look::*blend :
             {&Look::matchWhite, &Look::groundTexture, &Look::followLight, &Look::edgeSoftness, &Look::grain})
            out.push_back(control(blend, look));
        addPlayerKey(out, look);
    } else if (!g.onScreen) {
        out.push_back(control(&Look::matchWhite, look));
        if (!model && g.standAngle <= 15)
            out.push_back(control(&Look::playersInFront, look));
    }

    out.push_back(heading("Colour"));
    for (float Look::*colour :
         {&Look::brightness, &Look::contrast, &Look::saturation, &Look::hue, &Look::warmth, &Look::sharpness})
        out.push_back(control(colour, look));
    out.push_back(button("Reset the look", PanelAction::ResetLook));
    out.push_back(hint(resetHint));
}

} // namespace

std::vector<ListRow> listRows(const GraphicList& list, const std::vector<GraphicSettings>& graphics) {
    std::vector<ListRow> rows;
    // Counts down so that the graphic drawn on top, the last one, heads the list. The test comes
    // before the decrement, so an unsigned index ends correctly at 0 and empty lists give no rows.
    // Rows point to names and flags in both lists and hold only until those change.
    for (size_t i = std::min(graphics.size(), list.contents.size()); i-- > 0;)
        rows.push_back({i, &list.contents[i].name, &graphics[i].shown, i == list.selected});
    return rows;
}

PanelButtons panelButtons(const GraphicList& list, const std::vector<GraphicSettings>& graphics) {
    PanelButtons b{};
    bool room = graphics.size() < maxGraphics;
    // The 8 is written out in the text, so it must change along with maxGraphics.
    b.addLabel = room ? "Add a graphic or 3D model" : "Add a graphic (8 at most)";
    b.canAdd = b.canAddScoreboard = b.canCopy = room;
    // Written as selected + 1, because size() - 1 would wrap round to a huge number for an empty
    // list.
    b.canToFront = list.selected + 1 < graphics.size();
    // The same limit as in removeGraphic, which keeps the last graphic.
    b.canRemove = graphics.size() >= 2;
    bool model = false;
    if (list.selected < list.contents.size()) {
        const GraphicContent& content = list.contents[list.selected];
        b.selectedText = "Selected: " + content.name;
        b.isBoard = content.isBoard;
        model = content.model != nullptr;
    }
    b.chooseLabel = model ? "Choose another file for it" : "Choose another picture for it";
    return b;
}

float shownValue(const PanelControl& c) {
    if (!c.value)
        return 0;
    // Inverts first and scales second: a screen width of 0.25 at scale 100 shows as 25.
    return (c.inverted ? 90 - *c.value : *c.value) * c.scale;
}

void setShownValue(const PanelControl& c, float shown) {
    if (!c.value)
        return;
    // Undoes shownValue in reverse order and clamps last, because the limits are in the record's
    // unit. A lean of 85 becomes an angle of 5, is raised to 10 and then shows as 80.
    float value = shown / c.scale;
    if (c.inverted)
        value = 90 - value;
    *c.value = std::clamp(value, c.low, c.high);
}

// The reset value is already in the record's unit, so it is stored without scaling or inverting.
// Drags are left alone, as they are not resettable.
void resetControl(const PanelControl& c) {
    if (c.value && c.resettable)
        *c.value = c.reset;
}

std::vector<PanelControl> graphicControls(GraphicSettings& g, GraphicContent& content, const PanelContext& context) {
    std::vector<PanelControl> out;
    bool model = content.model != nullptr;
    if (content.isMoving()) {
        out.push_back(checkbox("Repeat the animation", &content.repeat));
        out.push_back(button("Play it from the start", PanelAction::PlayFromStart));
        // A null or an empty text both mean that there is no problem to show.
        if (context.playerProblem && *context.playerProblem)
            out.push_back(make(ControlKind::Warning, context.playerProblem, ""));
    }
    addPosition(out, g, model, context);
    addLook(out, g, model);
    return out;
}

// True means that `g` has been changed here. False leaves it untouched, and the caller has to
// carry out the action itself.
bool applyPanelAction(PanelAction action, GraphicSettings& g, const GraphicContent& content,
                      const PanelContext& context) {
    static const std::pair<PanelAction, Placement> placements[] = {{PanelAction::PlaceLying, Placement::Lying},
                                                                   {PanelAction::PlaceStanding, Placement::Standing},
                                                                   {PanelAction::PlaceScreen, Placement::Screen}};
    static const std::pair<PanelAction, ScreenCorner> corners[] = {
        {PanelAction::TopLeft, ScreenCorner::TopLeft},
        {PanelAction::TopRight, ScreenCorner::TopRight},
        {PanelAction::BottomLeft, ScreenCorner::BottomLeft},
        {PanelAction::BottomRight, ScreenCorner::BottomRight}};
    for (auto& [a, placement] : placements)
        if (a == action) {
            choosePlacement(g, placement);
            return true;
        }
    for (auto& [a, corner] : corners)
        if (a == action) {
            placeInCorner(g, corner, context.outputAspect, content.picture);
            return true;
        }
    // Reached only when the action was in neither table, as a match returns at once.
    if (action == PanelAction::Centre) {
        centreInRectangle(g, context.field);
        return true;
    }
    if (action == PanelAction::ResetLook) {
        resetLook(g, content.model != nullptr);
        return true;
    }
    return false; // tipping a model over and restarting an animation belong elsewhere
}

} // namespace vdt
