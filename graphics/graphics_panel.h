// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Everything the Graphics panel shows and does, apart from drawing it: its
// texts, which buttons are enabled, and the controls of the selected graphic
// in order with their labels, formats, ranges and reset values.
#pragma once

#include <string>
#include <vector>

#include "graphics/graphic_list.h"

namespace vdt {

extern const char* const graphicsTitle;
extern const char* const graphicsHint;
extern const char* const showTooltip;
extern const char* const addDialogTitle;
extern const char* const replaceDialogTitle;
extern const char* const graphicFilterName;
extern const char* const graphicFilterPatterns;
extern const char* const resetHint;

// The list, frontmost (last) graphic first.
struct ListRow {
    size_t index;
    const std::string* name;
    const bool* shown;
    bool selected;
};
std::vector<ListRow> listRows(const GraphicList& list, const std::vector<GraphicSettings>& graphics);

struct PanelButtons {
    const char* addLabel;
    bool canAdd, canAddScoreboard, canCopy, canToFront, canRemove;
    std::string selectedText; // "Selected: " and the name
    bool isBoard;             // the Score panel follows instead of the file button
    const char* chooseLabel;
};
PanelButtons panelButtons(const GraphicList& list, const std::vector<GraphicSettings>& graphics);

enum class ControlKind {
    Heading,
    Hint,    // muted colour
    Warning, // amber
    Radio,
    Drag,          // a drag field whose format holds its label
    Slider,        // label above, then a full-width slider with `format`
    PercentSlider, // a fraction shown × 100 as "%.0f%%", label above
    Checkbox,
    Combo,
    Button,
};

enum class PanelAction {
    None,
    PlaceLying,
    PlaceStanding,
    PlaceScreen,
    TopLeft,
    TopRight,
    BottomLeft,
    BottomRight,
    TipOver,
    Centre,
    ResetLook,
    PlayFromStart,
};

struct PanelControl {
    ControlKind kind = ControlKind::Heading;
    std::string label;
    std::string format;
    float* value = nullptr;    // the setting, in its own unit
    bool* flag = nullptr;      // checkboxes
    int32_t* choice = nullptr; // combos
    std::vector<const char*> options;
    float scale = 1;         // shown = value × scale
    float low = 0, high = 0; // in setting units
    float speed = 0;         // drags, shown units per pixel
    float reset = 0;         // in setting units
    bool resettable = false;
    bool inverted = false; // "Lean back": shown = 90 - value
    bool active = false;   // a radio button that is chosen
    bool enabled = true;
    bool showsValue = true; // a disabled drag shows only its label
    PanelAction action = PanelAction::None;
};

// The value a control shows, and setting it from a shown value (clamped to
// the range also when typed).
float shownValue(const PanelControl& control);
void setShownValue(const PanelControl& control, float shown);
// A right click on a slider.
void resetControl(const PanelControl& control);

// Where the panel's actions need to know about the rest of the program.
struct PanelContext {
    FieldSize field;
    double outputAspect = 16.0 / 9.0;
    float* lightFrom = nullptr;
    float* lightHeight = nullptr;
    bool thicknessOffered = true;
    double modelHeight = 0;         // the model's own height for a width of 1
    const char* playerProblem = ""; // the player's current problem text, if any
};

// Sections from the repeat checkbox of animations down to the reset hint, for
// the selected graphic (not a scoreboard's Score panel).
std::vector<PanelControl> graphicControls(GraphicSettings& graphic, GraphicContent& content,
                                          const PanelContext& context);

// Carries out a button or radio. Returns false for actions that belong to
// other parts (tipping a model over, restarting an animation).
bool applyPanelAction(PanelAction action, GraphicSettings& graphic, const GraphicContent& content,
                      const PanelContext& context);

} // namespace vdt
