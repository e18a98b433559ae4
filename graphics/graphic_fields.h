// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Each setting of a graphic described once, one table per record: the name the
// remote control knows it by, the setup file line that holds it, the range the
// Graphics panel and the remote control allow, the range the setup reader
// clamps to, and the panel's label and format. The default is the record's own
// (a default-made `GraphicSettings` or `Look`). The Graphics panel, the setup
// reader and writer and the remote control all read these tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>

#include "graphics/graphic.h"

namespace vdt {

struct FieldRange {
    double low = 0, high = 0;
    // As the record keeps it: 0.1 is within "0.1 to 2" though the float
    // nearest to 0.1 lies above it.
    bool contains(float value) const { return value >= float(low) && value <= float(high); }
};

// How the Graphics panel shows a setting; None for those it does not show as a
// control of its own (dragged in the preview, or set by its radios and list).
enum class FieldWidget {
    None,
    Drag,    // the format holds the label
    Slider,  // label above, then the slider with `format`
    Percent, // a fraction shown × 100 as "%.0f%%"
    Checkbox,
    Combo,
};

template <typename Record> struct SettingField {
    const char* name = ""; // the remote control's key, the record's field
    const char* line = ""; // the setup file line; the table's order is the line's order
    // Exactly one is set.
    float Record::*number = nullptr;
    bool Record::*flag = nullptr;
    int32_t Record::*choice = nullptr;
    FieldRange edit = {}; // what the panel and the remote control allow, in the setting's unit
    // What the setup reader keeps: a value outside is clamped, not refused, so
    // every file an earlier writer made still reads.
    FieldRange file = {};
    FieldWidget widget = FieldWidget::None;
    const char* label = "";
    const char* format = "";
    float scale = 1;                           // shown = value × scale
    float speed = 0;                           // drags, shown units per pixel
    std::optional<float> reset = {};           // a right click, when it is not the default
    std::span<const char* const> options = {}; // combos
    bool remote = true;                        // the remote control takes and answers it
};

using GraphicField = SettingField<GraphicSettings>;
using LookField = SettingField<Look>;

template <typename Record> std::span<const SettingField<Record>> settingFields();
template <> std::span<const GraphicField> settingFields<GraphicSettings>();
template <> std::span<const LookField> settingFields<Look>();

// The setup file's lines, in the order the writer puts them.
inline constexpr const char* graphicLines[] = {"place", "look", "screen", "body"};

template <typename Record> double fieldValue(const SettingField<Record>& field, const Record& record) {
    if (field.number)
        return record.*field.number;
    if (field.flag)
        return record.*field.flag ? 1 : 0;
    if (field.choice)
        return record.*field.choice;
    return 0;
}

template <typename Record> double fieldDefault(const SettingField<Record>& field) {
    static const Record defaults{};
    return fieldValue(field, defaults);
}

// The field of `member`; a member no table describes is a fault of the program.
template <typename Record, typename Value> const SettingField<Record>& fieldOf(Value Record::*member) {
    for (const SettingField<Record>& field : settingFields<Record>()) {
        if constexpr (std::is_same_v<Value, float>) {
            if (field.number == member)
                return field;
        } else if constexpr (std::is_same_v<Value, bool>) {
            if (field.flag == member)
                return field;
        } else if (field.choice == member) {
            return field;
        }
    }
    throw std::logic_error("A setting of a graphic is missing from its table.");
}

template <typename Record> const SettingField<Record>* fieldNamed(std::string_view name) {
    for (const SettingField<Record>& field : settingFields<Record>())
        if (name == field.name)
            return &field;
    return nullptr;
}

} // namespace vdt
