// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "graphics/graphics_panel.h"

using namespace vdt;

namespace {

std::vector<std::string> labels(const std::vector<PanelControl>& controls) {
    std::vector<std::string> out;
    for (auto& c : controls)
        out.push_back(c.label.empty() ? c.format : c.label);
    return out;
}

const PanelControl* find(const std::vector<PanelControl>& controls, const std::string& label) {
    for (auto& c : controls)
        if (c.label == label || c.format == label)
            return &c;
    return nullptr;
}

struct Panel {
    GraphicSettings graphic;
    GraphicContent content;
    float lightFrom = -40, lightHeight = 50;
    PanelContext context;
    Panel() {
        context.lightFrom = &lightFrom;
        context.lightHeight = &lightHeight;
    }
    std::vector<PanelControl> controls() { return graphicControls(graphic, content, context); }
};

} // namespace

TEST(PanelButtons, FollowTheLimits) {
    GraphicList list;
    std::vector<GraphicSettings> graphics(1);
    list.contents.resize(1);
    list.contents[0].name = "Sample logo";
    PanelButtons one = panelButtons(list, graphics);
    EXPECT_STREQ(one.addLabel, "Add a graphic or 3D model");
    EXPECT_TRUE(one.canAdd && one.canCopy && one.canAddScoreboard);
    EXPECT_FALSE(one.canRemove);
    EXPECT_FALSE(one.canToFront);
    EXPECT_EQ(one.selectedText, "Selected: Sample logo");
    EXPECT_STREQ(one.chooseLabel, "Choose another picture for it");

    graphics.resize(8);
    list.contents.resize(8);
    list.selected = 2;
    PanelButtons eight = panelButtons(list, graphics);
    EXPECT_STREQ(eight.addLabel, "Add a graphic (8 at most)");
    EXPECT_FALSE(eight.canAdd || eight.canCopy || eight.canAddScoreboard);
    EXPECT_TRUE(eight.canRemove && eight.canToFront);

    auto rows = listRows(list, graphics);
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows[0].index, 7u) << "frontmost first";
    EXPECT_TRUE(rows[5].selected);
}

TEST(GraphicControls, EachKindShowsItsOwnSections) {
    using Labels = std::vector<std::string>;
    const Labels kinds = {"Position", "Lying on the ground", "Standing up", "Fixed on the screen"};
    const Labels colour = {"Colour",
                           "Brightness",
                           "Contrast",
                           "Saturation",
                           "Hue",
                           "Warmth",
                           "Sharpness",
                           "Reset the look",
                           "Right-click any slider to reset only that one."};
    struct Case {
        const char* what;
        Placement placement;
        Labels expected;
    } cases[] = {
        {"lying",
         Placement::Lying,
         {"Width: %.2f m", "Turn: %.1f degrees", "Bend, to follow curved lines", "Centre in the rectangle", "3D",
          "Thickness: %.2f m", "Above the ground: %.2f m", "Spin", "Blend with the ground", "Strength",
          "Match white to the painted lines", "Ground texture", "Follow light and shadow", "Edge softness",
          "Camera grain", "Players in front of the graphic", "Colour difference that counts as a player",
          "Edge blend around players"}},
        {"standing",
         Placement::Standing,
         {"Width: %.2f m", "Turn: %.1f degrees", "Centre in the rectangle", "3D", "Lean back", "Thickness: %.2f m",
          "Above the ground: %.2f m", "Spin", "Shadow", "Light comes from, for all graphics",
          "Height of the light, for all graphics", "Players", "Works where it stands on grass.", "Look", "Strength",
          "Match white to the painted lines"}},
        {"screen",
         Placement::Screen,
         {"Width: %.1f %% of the picture", "Top left", "Top right", "Bottom left", "Bottom right", "Look", "Strength"}},
    };
    for (auto& c : cases) {
        Panel panel;
        choosePlacement(panel.graphic, c.placement);
        Labels expected = kinds;
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        expected.insert(expected.end(), colour.begin(), colour.end());
        EXPECT_EQ(labels(panel.controls()), expected) << c.what;
    }
}

TEST(GraphicControls, PlayersSettingsFollowTheAngleAndTheMode) {
    Panel panel;
    panel.graphic.standAngle = 12;
    auto low = panel.controls();
    EXPECT_FALSE(find(low, "Players"));
    EXPECT_TRUE(find(low, "Players in front of the graphic")) << "barely raised: the plain checkbox";
    panel.graphic.standAngle = 50;
    panel.graphic.players = PlayersInFront;
    auto high = panel.controls();
    ASSERT_TRUE(find(high, "Players"));
    EXPECT_EQ(find(high, "Players")->options.size(), 3u);
    EXPECT_TRUE(find(high, "Only for where there is grass all around it in the picture. Anything that is not grass "
                           "will cover it."));
    EXPECT_FALSE(find(high, "Players in front of the graphic"));

    panel.graphic.look.playersInFront = false;
    panel.graphic.standAngle = 0;
    EXPECT_FALSE(find(panel.controls(), "Edge blend around players")) << "only while players are in front";
}

TEST(GraphicControls, SlidersShowTheirUnitsClampAndReset) {
    Panel panel;
    panel.graphic.standAngle = 90;
    auto controls = panel.controls();
    const PanelControl* strength = find(controls, "Strength");
    ASSERT_TRUE(strength);
    EXPECT_EQ(strength->kind, ControlKind::PercentSlider);
    EXPECT_EQ(strength->format, "%.0f%%");
    setShownValue(*strength, 140);
    EXPECT_FLOAT_EQ(panel.graphic.look.strength, 1) << "clamped also when typed";
    setShownValue(*strength, 40);
    EXPECT_FLOAT_EQ(panel.graphic.look.strength, 0.4f);
    resetControl(*strength);
    EXPECT_FLOAT_EQ(panel.graphic.look.strength, 1) << "standing: reset to 1.0";

    const PanelControl* lean = find(controls, "Lean back");
    ASSERT_TRUE(lean);
    EXPECT_FLOAT_EQ(shownValue(*lean), 0);
    setShownValue(*lean, 30);
    EXPECT_FLOAT_EQ(panel.graphic.standAngle, 60);
    setShownValue(*lean, 85);
    EXPECT_FLOAT_EQ(panel.graphic.standAngle, 10);
    resetControl(*lean);
    EXPECT_FLOAT_EQ(panel.graphic.standAngle, 90) << "right click sets it upright";

    const PanelControl* light = find(controls, "Height of the light, for all graphics");
    ASSERT_TRUE(light);
    setShownValue(*light, 2);
    EXPECT_FLOAT_EQ(panel.lightHeight, 10);
    resetControl(*light);
    EXPECT_FLOAT_EQ(panel.lightHeight, 50);

    choosePlacement(panel.graphic, Placement::Lying);
    panel.graphic.look.strength = 0.3f;
    resetControl(*find(panel.controls(), "Strength"));
    EXPECT_FLOAT_EQ(panel.graphic.look.strength, 0.88f);

    choosePlacement(panel.graphic, Placement::Screen);
    auto screenControls = panel.controls(); // the found control points into this list
    const PanelControl* width = find(screenControls, "Width: %.1f %% of the picture");
    ASSERT_TRUE(width);
    EXPECT_FLOAT_EQ(shownValue(*width), 30);
    setShownValue(*width, 500);
    EXPECT_FLOAT_EQ(panel.graphic.screenWidth, 2);
}

TEST(GraphicControls, AnimationsAndModelsGetTheirOwnControls) {
    Panel panel;
    panel.content.movingFile = "/clips/flag.webm";
    panel.context.thicknessOffered = false;
    panel.context.playerProblem = "The video could not be read.";
    auto controls = panel.controls();
    EXPECT_EQ(labels(controls)[0], "Repeat the animation");
    EXPECT_EQ(labels(controls)[1], "Play it from the start");
    EXPECT_EQ(controls[2].kind, ControlKind::Warning);
    const PanelControl* thickness = find(controls, "Thickness: not for see-through animations");
    ASSERT_TRUE(thickness);
    EXPECT_FALSE(thickness->enabled);

    Panel model;
    // The panel only asks whether there is a model; it never reads one.
    model.content.model = std::shared_ptr<const Model>(reinterpret_cast<const Model*>(&model), [](const Model*) {});
    model.context.modelHeight = 0.5;
    model.graphic.width = 3;
    auto modelControls = model.controls();
    EXPECT_FALSE(find(modelControls, "Standing up")) << "a model offers no kind";
    EXPECT_TRUE(find(modelControls, "It is 1.50 m tall."));
    EXPECT_TRUE(find(modelControls, "Tip it over"));
    EXPECT_FALSE(find(modelControls, "Thickness: %.2f m"));
    EXPECT_FALSE(find(modelControls, "Bend, to follow curved lines"));
    EXPECT_TRUE(find(modelControls, "Players"));
    EXPECT_TRUE(find(modelControls, "Look"));
    EXPECT_FALSE(find(modelControls, "Players in front of the graphic"));
}

TEST(PanelActions, PlaceTheGraphic) {
    Panel panel;
    panel.content.picture = cv::Mat(100, 100, CV_8UC4);
    panel.context.field = {16.5f, 40.32f};
    EXPECT_TRUE(applyPanelAction(PanelAction::PlaceScreen, panel.graphic, panel.content, panel.context));
    EXPECT_TRUE(panel.graphic.onScreen);
    EXPECT_TRUE(applyPanelAction(PanelAction::BottomRight, panel.graphic, panel.content, panel.context));
    EXPECT_FLOAT_EQ(panel.graphic.screenX, 0.81f);
    EXPECT_NEAR(panel.graphic.screenY, 0.95 - 0.15 * 16 / 9, 1e-6);
    EXPECT_TRUE(applyPanelAction(PanelAction::PlaceStanding, panel.graphic, panel.content, panel.context));
    EXPECT_EQ(panel.graphic.standAngle, 90);
    EXPECT_TRUE(applyPanelAction(PanelAction::Centre, panel.graphic, panel.content, panel.context));
    EXPECT_FLOAT_EQ(panel.graphic.x, 8.25f);
    EXPECT_FALSE(applyPanelAction(PanelAction::TipOver, panel.graphic, panel.content, panel.context))
        << "belongs to the models";
}
