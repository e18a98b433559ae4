// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "graphics/graphic_fields.h"

namespace vdt {

namespace {

using W = FieldWidget;
using G = GraphicSettings;

// Holds two constant tables, one row per setting of a graphic or of its look, and gives them out
// as spans through settingFields. A row reaches its setting by a pointer to member, so the lookups
// and the panel can use it on whichever record they are given. Lookups return references into the
// tables, which live as long as the program. Rows that share a line name stand in that line's
// order, so moving one changes the setup format. The texts here stand for the players values 0, 1
// and 2.
const char* const playersOptions[] = {"In front or behind, by where they stand", "Always behind it",
                                      "Always in front of it"};

// The preview drags a graphic over the ground without a limit of its own and
// keeps one on the screen within the picture.
const GraphicField graphicTable[] = {
    {.name = "shown", .line = "place", .flag = &G::shown},
    {.name = "x", .line = "place", .number = &G::x, .edit = {-100000, 100000}, .file = {-100000, 100000}},
    {.name = "y", .line = "place", .number = &G::y, .edit = {-100000, 100000}, .file = {-100000, 100000}},
    {.name = "width",
     .line = "place",
     .number = &G::width,
     .edit = {0.05, 500},
     .file = {0.05, 500},
     .widget = W::Drag,
     .format = "Width: %.2f m",
     .speed = 0.05f},
    {.name = "turn",
     .line = "place",
     .number = &G::turn,
     .edit = {-360, 360},
     .file = {-100000, 100000},
     .widget = W::Drag,
     .format = "Turn: %.1f degrees",
     .speed = 0.25f},
    {.name = "bend",
     .line = "place",
     .number = &G::bend,
     .edit = {-1, 1},
     .file = {-1, 1},
     .widget = W::Percent,
     .label = "Bend, to follow curved lines"},
    {.name = "onScreen", .line = "screen", .flag = &G::onScreen, .remote = false}, // the placement's radios
    {.name = "screenX", .line = "screen", .number = &G::screenX, .edit = {0, 1}, .file = {-1, 2}},
    {.name = "screenY", .line = "screen", .number = &G::screenY, .edit = {0, 1}, .file = {-1, 2}},
    {.name = "screenWidth",
     .line = "screen",
     .number = &G::screenWidth,
     .edit = {0.02, 2},
     .file = {0.01, 4},
     .widget = W::Drag,
     .format = "Width: %.1f %% of the picture",
     .scale = 100,
     .speed = 0.1f},
    // Shown as "Lean back", 90 minus the angle; offered only while standing.
    {.name = "standAngle",
     .line = "body",
     .number = &G::standAngle,
     .edit = {10, 90},
     .file = {0, 90},
     .widget = W::Slider,
     .label = "Lean back",
     .format = "%.0f degrees",
     .reset = 90},
    {.name = "thickness",
     .line = "body",
     .number = &G::thickness,
     .edit = {0, 20},
     .file = {0, 100},
     .widget = W::Drag,
     .format = "Thickness: %.2f m",
     .speed = 0.01f},
    {.name = "aboveGround",
     .line = "body",
     .number = &G::aboveGround,
     .edit = {0, 100},
     .file = {0, 1000},
     .widget = W::Drag,
     .format = "Above the ground: %.2f m",
     .speed = 0.02f},
    {.name = "spin",
     .line = "body",
     .number = &G::spin,
     .edit = {-30, 30},
     .file = {-1000, 1000},
     .widget = W::Slider,
     .label = "Spin",
     .format = "%.1f turns a minute"},
    {.name = "shadow",
     .line = "body",
     .number = &G::shadow,
     .edit = {0, 1},
     .file = {0, 1},
     .widget = W::Percent,
     .label = "Shadow"},
    {.name = "players",
     .line = "body",
     .choice = &G::players,
     .edit = {0, 2},
     .file = {0, 2},
     .widget = W::Combo,
     .label = "Players",
     .options = playersOptions},
};

// A row for a setting from 0 to 1, shown as a percentage: 0.35 reads as 35%. Both ranges are the
// same, so 1.3 in a setup file is clamped to 1. Format and scale are left out because the panel
// sets its own for Percent, and without a reset a right click goes back to the default in Look.
constexpr LookField fraction(const char* name, float Look::*number, const char* label) {
    // Flag and choice stay null, as only one of the three pointers may be set. The initialisers
    // must follow the order in which SettingField declares its members.
    return {.name = name,
            .line = "look",
            .number = number,
            .edit = {0, 1},
            .file = {0, 1},
            .widget = W::Percent,
            .label = label};
}

// Where the file range is wider, a setup file may hold more than the panel offers: a contrast of 3
// is read as 3, but moving the slider brings it to 2 at most. Ranges are in the record's unit, so
// brightness shows as -50% to 50%. Both key settings start at 0.01 in the file range, which keeps
// zero out.
const LookField lookTable[] = {
    fraction("strength", &Look::strength, "Strength"), // reset by the graphic's kind, not the default
    fraction("matchWhite", &Look::matchWhite, "Match white to the painted lines"),
    {.name = "brightness",
     .line = "look",
     .number = &Look::brightness,
     .edit = {-0.5, 0.5},
     .file = {-1, 1},
     .widget = W::Percent,
     .label = "Brightness"},
    {.name = "contrast",
     .line = "look",
     .number = &Look::contrast,
     .edit = {0, 2},
     .file = {0, 4},
     .widget = W::Percent,
     .label = "Contrast"},
    {.name = "saturation",
     .line = "look",
     .number = &Look::saturation,
     .edit = {0, 2},
     .file = {0, 4},
     .widget = W::Percent,
     .label = "Saturation"},
    {.name = "hue",
     .line = "look",
     .number = &Look::hue,
     .edit = {-180, 180},
     .file = {-180, 180},
     .widget = W::Slider,
     .label = "Hue",
     .format = "%.0f degrees"},
    {.name = "warmth",
     .line = "look",
     .number = &Look::warmth,
     .edit = {-1, 1},
     .file = {-1, 1},
     .widget = W::Percent,
     .label = "Warmth"},
    fraction("sharpness", &Look::sharpness, "Sharpness"),
    fraction("edgeSoftness", &Look::edgeSoftness, "Edge softness"),
    fraction("groundTexture", &Look::groundTexture, "Ground texture"),
    fraction("followLight", &Look::followLight, "Follow light and shadow"),
    fraction("grain", &Look::grain, "Camera grain"),
    {.name = "playersInFront",
     .line = "look",
     .flag = &Look::playersInFront,
     .widget = W::Checkbox,
     .label = "Players in front of the graphic"},
    {.name = "keyTolerance",
     .line = "look",
     .number = &Look::keyTolerance,
     .edit = {0.1, 2},
     .file = {0.01, 5},
     .widget = W::Slider,
     .label = "Colour difference that counts as a player",
     .format = "%.2f"},
    {.name = "keySoftness",
     .line = "look",
     .number = &Look::keySoftness,
     .edit = {0.05, 1},
     .file = {0.01, 5},
     .widget = W::Slider,
     .label = "Edge blend around players",
     .format = "%.2f"},
};

} // namespace

// The span takes its length from the array, so a new row needs no count changed anywhere.
template <> std::span<const GraphicField> settingFields<GraphicSettings>() {
    return graphicTable;
}

// fieldOf(&Look::hue) ends up here and goes down the rows until number matches. It throws for a
// member without a row, so a new setting needs its row before the panel asks for it.
template <> std::span<const LookField> settingFields<Look>() {
    return lookTable;
}

} // namespace vdt
