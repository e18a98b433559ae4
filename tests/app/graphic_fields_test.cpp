// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Each setting of a graphic in every place that reads its table: the setup
// file keeps it within the file's range and reads back what it wrote, the
// Graphics panel clamps and resets it, and the remote control takes it within
// the panel's range and answers it under its name.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "graphics/graphic_fields.h"
#include "graphics/graphics_panel.h"
#include "graphics/placement.h"
#include "session/remote_control.h"
#include "session/session_state.h"
#include "setup/setup_file.h"
#include "tests/test_files.h"

using namespace vdt;
using Json = nlohmann::json;
using test::lineOf;

namespace {

// Picks the record that a field's member pointers belong to: the nested look for a Look field,
// otherwise the graphic itself. The result refers into `g`, so a write through it changes the
// caller's graphic.
template <typename Record> Record& partOf(GraphicSettings& g) {
    if constexpr (std::is_same_v<Record, Look>)
        return g.look;
    else
        return g;
}

// Gives the setting's address without its type, so that it can be compared with whichever pointer
// a control holds. A field must have one of its three member pointers set, because `choice` is
// used without a check once the other two are null.
template <typename Record> const void* settingIn(const SettingField<Record>& field, Record& record) {
    if (field.number)
        return &(record.*field.number);
    if (field.flag)
        return &(record.*field.flag);
    return &(record.*field.choice);
}

// The three ways a graphic is placed; between them the panel offers every
// control it has.
std::vector<GraphicSettings> placements() {
    // `lying` is left as default settings make it, and it stays first because `offering` falls
    // back on element 0.
    GraphicSettings lying, standing, screen;
    choosePlacement(standing, Placement::Standing);
    choosePlacement(screen, Placement::Screen);
    return {lying, standing, screen};
}

// Builds the panel's controls for a private copy of a graphic. The controls point into this
// object's own members, so they may be used only while it lives, and a copied Panel would still
// have controls pointing into the one it came from.
struct Panel {
    GraphicSettings graphic;
    GraphicContent content;
    float lightFrom = -40, lightHeight = 50;
    PanelContext context;
    std::vector<PanelControl> controls;

    explicit Panel(const GraphicSettings& placed) : graphic(placed) {
        // The context takes addresses, so the two light angles are members and not locals of the
        // constructor: they have to last as long as the controls do.
        context.lightFrom = &lightFrom;
        context.lightHeight = &lightHeight;
        controls = graphicControls(graphic, content, context);
    }
    template <typename Record> const PanelControl* control(const SettingField<Record>& field) {
        // The address is taken in the same `graphic` that the controls were built from; a setting
        // of any other copy would match nothing. It is never null, so the pointers a control
        // leaves null cannot match by accident.
        const void* setting = settingIn(field, partOf<Record>(graphic));
        for (const PanelControl& c : controls)
            if (c.value == setting || c.flag == setting || c.choice == setting)
                return &c;
        return nullptr;
    }
};

// A placement in which the panel offers the setting; the first one for a
// setting it never shows as a control.
template <typename Record> GraphicSettings offering(const SettingField<Record>& field) {
    // The temporary Panel is gone once the condition is decided, so the control it finds serves
    // only as a yes or no. Callers get the placement and build a Panel of their own from it.
    for (const GraphicSettings& placed : placements())
        if (Panel(placed).control(field))
            return placed;
    EXPECT_EQ(field.widget, FieldWidget::None) << field.name << " is offered in no placement";
    return placements()[0];
}

std::string rangeText(const FieldRange& range) {
    char text[96];
    // Going through float and %g gives the short form of a bound: 0.05 becomes about 0.0500000007
    // as a float, and six significant digits print it as 0.05 again.
    std::snprintf(text, sizeof text, "from %g to %g", double(float(range.low)), double(float(range.high)));
    return text;
}

// The smallest setup the reader takes: one graphic with a picture.
Setup oneGraphic(const GraphicSettings& g) {
    Setup setup;
    setup.scene.graphics = {g};
    GraphicContent content;
    content.name = "Logo";
    // Six rows by eight columns with four channels, the last of them at 255 throughout.
    content.picture = cv::Mat(6, 8, CV_8UC4, cv::Scalar(10, 20, 30, 255));
    setup.contents.push_back(content);
    return setup;
}

// An empty answer from the reader means success. If no graphic was read, default settings are
// returned, so that the caller's comparison goes on without indexing an empty list.
GraphicSettings readBack(const std::string& text) {
    Setup read;
    EXPECT_EQ(readSetupText(text, read), "");
    return read.scene.graphics.empty() ? GraphicSettings{} : read.scene.graphics[0];
}

// The setup text with the field's own number on its line replaced by `token`.
template <typename Record> std::string withToken(const SettingField<Record>& field, const std::string& token) {
    // Starts from the text of a default graphic, so that the replaced token is the only thing in
    // it that differs from what the writer makes.
    std::string text = setupText(oneGraphic(GraphicSettings{}));
    std::string line = lineOf(text, field.line);
    std::vector<std::string> words;
    // Splits at single spaces: "place 0 2 3" becomes "place", "0", "2", "3". The last word has no
    // space after it, which makes `end` npos and ends the loop.
    for (size_t at = 0; at != std::string::npos;) {
        size_t end = line.find(' ', at);
        words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
        at = end == std::string::npos ? end : end + 1;
    }
    // Word 0 is the line's name, so values start at 1, and each earlier field of the table on the
    // same line moves the slot on by one. With two such fields before it, a field has slot 3.
    // Fields are matched by address, so `field` must be the table's own entry: a copy would never
    // match, and the slot would run past the line's last value.
    size_t slot = 1;
    for (const SettingField<Record>& other : settingFields<Record>()) {
        if (&other == &field)
            break;
        slot += std::string_view(other.line) == field.line;
    }
    EXPECT_LT(slot, words.size()) << field.name;
    if (slot < words.size())
        words[slot] = token;
    std::string changed = words[0];
    for (size_t i = 1; i < words.size(); i++)
        changed += " " + words[i];
    return text.replace(text.find(line), line.size(), changed);
}

// Takes the graphic by value because `partOf` needs one that can be changed; this also lets
// callers pass a temporary, such as the result of `readBack`.
template <typename Record> double valueIn(const SettingField<Record>& field, GraphicSettings g) {
    return fieldValue(field, partOf<Record>(g));
}

// Stores a double as the setting's own type. Numbers are narrowed to float, which is why the tests
// compare with `float(value)`, and choices lose any fraction.
template <typename Record> void setIn(const SettingField<Record>& field, GraphicSettings& g, double value) {
    Record& record = partOf<Record>(g);
    if (field.number)
        record.*field.number = float(value);
    else if (field.flag)
        record.*field.flag = value > 0.5;
    else
        record.*field.choice = int32_t(value);
}

double span(const FieldRange& range) {
    return range.high - range.low;
}

// Both tables, each field with its record's type.
template <typename Each> void forEveryField(Each each) {
    // `each` is called with two different field types, so it has to be generic, as a lambda taking
    // `const auto&` is. A return or a failed ASSERT inside it leaves only the current field, and
    // the remaining ones still run.
    for (const GraphicField& field : settingFields<GraphicSettings>())
        each(field);
    for (const LookField& field : settingFields<Look>())
        each(field);
}

} // namespace

TEST(GraphicFields, SetupFileKeepsEachSettingWithinItsRangeAndReadsBackWhatItWrote) {
    forEveryField([](const auto& field) {
        SCOPED_TRACE(field.name);
        if (field.flag) {
            // A flag is a number in the file, and these two lie on either side of one half: 0.4
            // reads as off and 0.6 as on.
            EXPECT_EQ(valueIn(field, readBack(withToken(field, "0.4"))), 0);
            EXPECT_EQ(valueIn(field, readBack(withToken(field, "0.6"))), 1);
            return;
        }
        // What the panel and the remote control may set must come back from
        // the file unchanged.
        for (double value : {field.file.low, field.file.high, field.edit.low, field.edit.high}) {
            GraphicSettings g;
            setIn(field, g, value);
            EXPECT_EQ(valueIn(field, readBack(setupText(oneGraphic(g)))), float(value)) << value;
        }
        // Tries values just outside and far outside. For a range from 0 to 2 these are -0.02 and
        // 2.02, then -6 and 8; each must come back as the nearer end. They are put into the text
        // directly, so it is the reader that has to clamp them.
        for (double beyond : {0.01, 3.0}) {
            double below = field.file.low - beyond * span(field.file);
            double above = field.file.high + beyond * span(field.file);
            EXPECT_EQ(valueIn(field, readBack(withToken(field, setupNumber(below)))), float(field.file.low)) << below;
            EXPECT_EQ(valueIn(field, readBack(withToken(field, setupNumber(above)))), float(field.file.high)) << above;
        }
    });
}

TEST(GraphicFields, SetupFileStartsEachGraphicFromTheDefaults) {
    GraphicSettings changed;
    forEveryField([&](const auto& field) {
        // Moves every setting off its default: a flag is flipped, anything else goes to the upper
        // end of the panel's range.
        setIn(field, changed, field.flag ? 1 - fieldDefault(field) : field.edit.high);
        // Without this check, a field whose default is that upper end would pass the test below
        // without proving anything.
        ASSERT_NE(valueIn(field, changed), fieldDefault(field)) << field.name;
    });
    std::string text = setupText(oneGraphic(changed));
    // Takes out each line that holds settings, with the line break that `lineOf` leaves off, so
    // the reader has no values to take and must supply the defaults itself.
    for (const char* line : graphicLines)
        text.erase(text.find(lineOf(text, line)), lineOf(text, line).size() + 1);
    GraphicSettings read = readBack(text);
    forEveryField([&](const auto& field) { EXPECT_EQ(valueIn(field, read), fieldDefault(field)) << field.name; });
}

TEST(GraphicFields, SetupFileListsTheSettingsInTheOrderOfItsLines) {
    GraphicSettings g;
    g.shown = false;
    g.x = 2, g.y = 3, g.width = 4, g.turn = 5, g.bend = 0.5f;
    // Look is filled by position, so a member added in the middle shifts all the values after it.
    // The fractions here are exact in binary, so they print without rounding digits.
    g.look = {0.5f, 0.25f, -0.125f, 1.5f, 1.25f, 30, -0.5f, 0.75f, 0.0625f, 0.375f, 0.625f, 0.875f, false, 1.75f, 0.5f};
    g.onScreen = true, g.screenX = 0.25f, g.screenY = 0.75f, g.screenWidth = 0.5f;
    g.standAngle = 45, g.thickness = 2, g.aboveGround = 3, g.spin = -4, g.shadow = 0.25f, g.players = 1;
    std::string text = setupText(oneGraphic(g));
    EXPECT_EQ(lineOf(text, "place"), "place 0 2 3 4 5 0.5");
    EXPECT_EQ(lineOf(text, "look"), "look 0.5 0.25 -0.125 1.5 1.25 30 -0.5 0.75 0.0625 0.375 0.625 0.875 0 1.75 0.5");
    EXPECT_EQ(lineOf(text, "screen"), "screen 1 0.25 0.75 0.5");
    EXPECT_EQ(lineOf(text, "body"), "body 45 2 3 -4 0.25 1");
    // The leading line break makes each search match only at the start of a line.
    EXPECT_LT(text.find("\nplace"), text.find("\nlook"));
    EXPECT_LT(text.find("\nlook"), text.find("\nscreen"));
    EXPECT_LT(text.find("\nscreen"), text.find("\nbody"));
}

TEST(GraphicFields, PanelClampsAndResetsEachSettingToItsTable) {
    forEveryField([](const auto& field) {
        if (field.widget == FieldWidget::None)
            return;
        SCOPED_TRACE(field.name);
        GraphicSettings placed = offering(field);
        Panel panel(placed);
        const PanelControl* c = panel.control(field);
        ASSERT_TRUE(c);
        // For flags and choices it is enough that the panel offers them; clamping and resetting
        // are checked for numbers only.
        if (!field.number)
            return;
        // Turns a stored value into what the control displays, the form `setShownValue` takes. An
        // inverted control with scale 1 shows a stored 30 as 60; a plain one with scale 100 shows
        // 0.25 as 25.
        auto shown = [c](double value) { return float((c->inverted ? 90 - value : value) * c->scale); };
        const FieldRange& range = field.edit;
        setShownValue(*c, shown(range.high + 0.01 * span(range)));
        EXPECT_EQ(valueIn(field, panel.graphic), float(range.high));
        setShownValue(*c, shown(range.low - 0.01 * span(range)));
        EXPECT_EQ(valueIn(field, panel.graphic), float(range.low));
        setShownValue(*c, shown(range.low + 0.25 * span(range)));
        // Inside the range the value is converted to the shown form and back, so a small rounding
        // error is allowed. The ends above must be met exactly.
        EXPECT_NEAR(valueIn(field, panel.graphic), range.low + 0.25 * span(range), 1e-4 * span(range));
        if (!c->resettable)
            return;
        resetControl(*c);
        // A field's own reset value goes before its default.
        double reset = field.reset ? *field.reset : fieldDefault(field);
        if (std::string_view(field.name) == "strength")
            reset = resetStrength(placed, false); // by the graphic's kind
        EXPECT_EQ(valueIn(field, panel.graphic), float(reset));
    });
}

class RemoteFields : public ::testing::Test {
protected:
    template <typename Record> RemoteAnswer patch(const SettingField<Record>& field, const Json& value) {
        // Settings of the look are sent nested under "look", the others at the top level of the
        // body; `answered` reads them from the same places.
        Json body = std::is_same_v<Record, Look> ? Json{{"look", {{field.name, value}}}} : Json{{field.name, value}};
        return applyRemoteCommand(app, "PATCH", "/api/graphics/0", body);
    }
    template <typename Record> Json answered(const SettingField<Record>& field) {
        // `graphic` is a copy that is not const, so asking it for a missing name gives null
        // instead of failing. The test of the defaults relies on this for settings that are not
        // remote.
        Json graphic = remoteState(app)["graphics"][0];
        return std::is_same_v<Record, Look> ? graphic["look"][field.name] : graphic[field.name];
    }
    // Replaces the settings but keeps the session's id, since a placement is built from fresh
    // settings and brings an id of its own.
    void put(const GraphicSettings& placed) {
        uint64_t id = app.scene.graphics[0].id;
        app.scene.graphics[0] = placed;
        app.scene.graphics[0].id = id;
    }
    GraphicSettings& graphic() { return app.scene.graphics[0]; }

    SessionState app{nullptr};
};

TEST_F(RemoteFields, EachSettingIsTakenWithinThePanelsRangeAndRefusedJustOutside) {
    forEveryField([this](const auto& field) {
        if (!field.remote)
            return;
        SCOPED_TRACE(field.name);
        GraphicSettings placed = offering(field);
        if (field.flag) {
            for (bool on : {false, true}) {
                put(placed);
                EXPECT_EQ(patch(field, on).status, 200);
                EXPECT_EQ(valueIn(field, graphic()), on ? 1 : 0);
                EXPECT_EQ(answered(field), on);
            }
            return;
        }
        for (double end : {field.edit.low, field.edit.high}) {
            put(placed);
            // A choice is sent as a JSON integer, a number as a JSON float.
            RemoteAnswer answer = field.choice ? patch(field, int64_t(end)) : patch(field, end);
            EXPECT_EQ(answer.status, 200) << end << ": " << answer.body.dump();
            EXPECT_FLOAT_EQ(float(valueIn(field, graphic())), float(end));
            EXPECT_FLOAT_EQ(answered(field).template get<float>(), float(end));
        }
        // One is the smallest step out of a range of whole numbers: choices from 0 to 2 would be
        // tried with -1 and 3.
        double step = field.choice ? 1 : 0.01 * span(field.edit);
        for (double outside : {field.edit.low - step, field.edit.high + step}) {
            put(placed);
            RemoteAnswer answer = field.choice ? patch(field, int64_t(outside)) : patch(field, outside);
            EXPECT_EQ(answer.status, 400) << outside;
            std::string error = answer.body.value("error", "");
            // `rfind` from position 0 finds the text only at the very start, so this checks how
            // the message begins. The full wording is compared for numbers alone.
            EXPECT_EQ(error.rfind("\"" + std::string(field.name) + "\" must be ", 0), 0u) << error;
            if (field.number) {
                EXPECT_EQ(error, "\"" + std::string(field.name) + "\" must be " + rangeText(field.edit) + ".");
            }
            // Compares the whole graphic, so a refused request that altered some other setting
            // would show too. The id is taken over first because `put` kept the session's.
            EXPECT_EQ(graphic(), [&] {
                GraphicSettings same = placed;
                same.id = graphic().id;
                return same;
            }()) << "a refused request changes nothing";
        }
    });
}

TEST_F(RemoteFields, EachSettingIsAnsweredUnderItsNameWithItsDefault) {
    put(GraphicSettings{});
    forEveryField([this](const auto& field) {
        Json answer = answered(field);
        if (!field.remote) {
            EXPECT_TRUE(answer.is_null()) << field.name;
            return;
        }
        ASSERT_FALSE(answer.is_null()) << field.name;
        // Flags are answered as JSON booleans, and reading one as a float would not show whether
        // its type is right.
        if (field.flag)
            EXPECT_EQ(answer.get<bool>(), fieldDefault(field) == 1) << field.name;
        else
            EXPECT_FLOAT_EQ(answer.get<float>(), float(fieldDefault(field))) << field.name;
    });
}
