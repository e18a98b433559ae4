// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <opencv2/imgcodecs.hpp>

#include "graphics/scoreboard.h"
#include "models/model.h"
#include "panel_frames.h"
#include "panels/operator_view.h"
#include "tests/inputs/peer.h"
#include "tests/test_files.h"

using namespace vdt;

namespace {

// Each test opens its PanelFrames on this tab, so the controls it looks up by label are the ones
// drawn there.
constexpr Tab graphicTab = Tab::Graphic;

// Looks up the selection anew at each call, so the result follows a press that selects another
// graphic. The reference points into the scene's list and must not be kept while graphics are
// added or removed.
const GraphicSettings& selected(const OperatorSession& app) {
    return app.scene().graphics[app.graphics().selected];
}

// The selected graphic's settings changed as `change` says.
void changeSelected(OperatorSession& app, const std::function<void(GraphicSettings&)>& change) {
    // Works on a copy and hands it back through `changeGraphic`, so the change takes the session's
    // own way in and the scene is not written to directly.
    GraphicSettings graphic = selected(app);
    change(graphic);
    app.changeGraphic(app.graphics().selected, graphic);
}

} // namespace

TEST(GraphicsPanel, ButtonsCopyMoveAndRemoveWithinTheLimits) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    ASSERT_EQ(app.scene().graphics.size(), 1u);
    ASSERT_EQ(app.graphics().contents.size(), 1u);
    EXPECT_EQ(app.graphics().contents[0].name, "Sample logo");

    ui.press(ui.id("Remove"));
    EXPECT_EQ(app.scene().graphics.size(), 1u) << "the only graphic cannot be removed";

    ui.press(ui.id("Copy"));
    ASSERT_EQ(app.scene().graphics.size(), 2u);
    // The copy becomes the selected graphic and gets a new id, 1 beside the original's 0. The ids
    // tell the two apart below, where their places in the list change.
    EXPECT_EQ(app.graphics().selected, 1u);
    EXPECT_EQ(app.scene().graphics[1].id, 1u);
    EXPECT_FLOAT_EQ(app.scene().graphics[1].x, 21) << "placed beside the original, 1.1 widths along";

    ui.press(ui.rowId(0, "Sample logo"));
    EXPECT_EQ(app.graphics().selected, 0u) << "the list's rows select";
    // The end of the list is the front: graphic 0 moves from index 0 to index 1, and the selection
    // moves with it. A second press finds it there already and must leave the order alone.
    ui.press(ui.id("To front"));
    EXPECT_EQ(app.scene().graphics[1].id, 0u);
    EXPECT_EQ(app.graphics().selected, 1u);
    ui.press(ui.id("To front"));
    EXPECT_EQ(app.scene().graphics[1].id, 0u) << "already in front";

    ui.press(ui.rowId(1, "##on"));
    EXPECT_FALSE(app.scene().graphics[1].shown);
    ui.press(ui.rowId(1, "##on"));
    EXPECT_TRUE(app.scene().graphics[1].shown);

    // Two graphics exist here, so six presses fill the list. The loop depends on each press adding
    // one.
    while (app.scene().graphics.size() < 8)
        ui.press(ui.id("Copy"));
    ui.press(ui.id("Copy"));
    EXPECT_EQ(app.scene().graphics.size(), 8u) << "Copy is disabled at eight";
    EXPECT_TRUE(ui.find(ui.id("Add a graphic (8 at most)"))) << "the add button says why it is disabled";

    // The selection is changed past the panel, so a frame is drawn before the press to let the
    // panel show graphic 7.
    app.selectGraphic(7);
    ui.frame();
    ui.press(ui.id("Remove"));
    EXPECT_EQ(app.scene().graphics.size(), 7u);
    EXPECT_EQ(app.graphics().selected, 6u) << "removing the last selects the new last";
    // Contents are matched to graphics by index, so both lists must shrink together.
    EXPECT_EQ(app.graphics().contents.size(), 7u);
}

TEST(GraphicsPanel, ChangingTheKindCarriesTheStrengthAlong) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    // A lying graphic starts at 0.88 and a standing one at 1. A strength still at its kind's value
    // changes with the kind, in both directions, while the 0.8 set further down belongs to neither
    // and is kept.
    EXPECT_FLOAT_EQ(selected(app).look.strength, 0.88f);
    ui.press(ui.id("Standing up"));
    EXPECT_FLOAT_EQ(selected(app).standAngle, 90);
    EXPECT_FLOAT_EQ(selected(app).look.strength, 1.0f);
    // The first press opens the list of choices, and only then is there an entry to press.
    ui.press(ui.id("##Players"));
    ui.press(ui.entryId("Always in front of it"));
    EXPECT_EQ(selected(app).players, PlayersInFront);
    ui.press(ui.id("Lying on the ground"));
    EXPECT_FLOAT_EQ(selected(app).standAngle, 0);
    EXPECT_FLOAT_EQ(selected(app).look.strength, 0.88f);

    changeSelected(app, [](GraphicSettings& s) { s.look.strength = 0.8f; });
    ui.press(ui.id("Fixed on the screen"));
    EXPECT_TRUE(selected(app).onScreen);
    EXPECT_FLOAT_EQ(selected(app).look.strength, 0.8f) << "a tuned strength stays";

    // 30 % of a 16:9 picture, as high as the sample logo's shape makes it.
    const cv::Mat& logo = app.graphics().contents[0].picture;
    // Height as a share of the picture's height: the width share times 16/9, divided by the logo's
    // own proportions. A logo twice as wide as high would give 0.3 * 16 / 9 / 2, about 0.267.
    // Starting with 0.3 keeps the division by 9 from being done in whole numbers.
    double height = 0.3 * 16 / 9 / (double(logo.cols) / logo.rows);
    ui.press(ui.id("Top left"));
    // The position is the graphic's centre, so half its width, 0.15, is added to a margin of 0.04
    // and gives 0.19. On the right it is 0.96 - 0.15 = 0.81, and the margin above and below is
    // 0.05.
    EXPECT_FLOAT_EQ(selected(app).screenX, 0.04f + 0.15f);
    EXPECT_NEAR(selected(app).screenY, 0.05 + height / 2, 1e-6);
    ui.press(ui.id("Bottom right"));
    EXPECT_FLOAT_EQ(selected(app).screenX, 0.96f - 0.15f);
    EXPECT_NEAR(selected(app).screenY, 0.95 - height / 2, 1e-6);
}

TEST(GraphicsPanel, SlidersResetOnARightClickAndDragsStayInRange) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    // Kept through the whole test, which works because no graphic is added or removed here and
    // changes are expected to show in the same element.
    const GraphicSettings& g = selected(app);
    changeSelected(app, [](GraphicSettings& s) {
        s.look.strength = 0.3f;
        s.look.hue = 45;
    });
    ui.frame();
    ASSERT_TRUE(ui.rightClick(ui.id("##Strength")));
    EXPECT_FLOAT_EQ(g.look.strength, 0.88f);
    EXPECT_FLOAT_EQ(g.look.hue, 45) << "only the clicked slider";

    // 400 pixels at 0.05 m add 20 m; the next drag would take away 50 m, more than there is, and
    // so ends at the lower limit.
    ASSERT_TRUE(ui.drag(ui.id("##Width: %.2f m"), 400));
    EXPECT_GT(g.width, 20) << "0.05 m per pixel";
    ASSERT_TRUE(ui.drag(ui.id("##Width: %.2f m"), -1000));
    EXPECT_FLOAT_EQ(g.width, 0.05f) << "held at the lower end";

    // The hue is still 45 from the start of the test, so the button has two changed settings to
    // put back.
    changeSelected(app, [](GraphicSettings& s) { s.look.contrast = 1.7f; });
    ui.press(ui.id("Reset the look"));
    EXPECT_FLOAT_EQ(g.look.contrast, 1);
    EXPECT_FLOAT_EQ(g.look.hue, 0);
}

TEST(GraphicsPanel, AnOpenedPictureIsAddedBesideTheSelectedGraphic) {
    test::TempFolder files("graphics-panel");
    const std::filesystem::path& folder = files.path;
    std::string picture = (folder / "advert.png").string();
    ASSERT_TRUE(cv::imwrite(picture, cv::Mat(40, 80, CV_8UC4, cv::Scalar(0, 0, 255, 255))));
    // It has the ending of a picture but holds plain text, so opening it has to fail on the
    // content and not on the name.
    std::string broken = (folder / "broken.png").string();
    FILE* file = std::fopen(broken.c_str(), "w");
    ASSERT_TRUE(file);
    std::fputs("not a picture", file);
    std::fclose(file);

    OperatorSession app;

    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    app.openFile(picture);
    ASSERT_EQ(app.scene().graphics.size(), 2u);
    EXPECT_EQ(app.graphics().contents[1].name, "advert.png");
    EXPECT_FLOAT_EQ(app.scene().graphics[1].x, 21);
    EXPECT_TRUE(app.graphics().graphicMessage.empty());

    app.openFile(broken);
    EXPECT_EQ(app.scene().graphics.size(), 2u);
    EXPECT_FALSE(app.graphics().graphicMessage.empty());
    ui.frame(); // the message is drawn without trouble
}

// The switch edits the panel's copy of the content; what reaches the
// session is what the next frame shows.
TEST(GraphicsPanel, TheRepeatSwitchReachesTheAnimatedGraphic) {
    test::TempFolder files("graphics-panel-repeat");
    std::string gif = (files.path / "flag.gif").string();
    // One second at ten frames a second gives a GIF of several frames, which is what makes the
    // content a moving one.
    ASSERT_TRUE(test::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=80x60:rate=10:duration=1", gif}));

    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    ASSERT_TRUE(app.openFile(gif)) << app.graphics().graphicMessage;
    ASSERT_EQ(app.graphics().selected, 1u);
    ASSERT_TRUE(app.graphics().contents[1].isMoving());
    ASSERT_TRUE(app.graphics().contents[1].repeat);
    // The switch belongs to the graphic just opened, so the panel has to be drawn with it before
    // the switch can be pressed.
    ui.frame();
    ui.press(ui.id("Repeat the animation"));
    EXPECT_FALSE(app.graphics().contents[1].repeat);
    ui.press(ui.id("Repeat the animation"));
    EXPECT_TRUE(app.graphics().contents[1].repeat);
}

TEST(GraphicsPanel, AModelIsAddedAndTippedOverAndAStandingPictureGetsThickness) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    // Needs the sample models of assimp installed at this path. Without them no graphic is added,
    // and the next line stops the test with the panel's message.
    app.openFile("/usr/share/assimp/models/glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb");
    ASSERT_EQ(app.scene().graphics.size(), 2u) << app.graphics().graphicMessage;
    ASSERT_TRUE(app.graphics().contents[1].model);
    EXPECT_FLOAT_EQ(selected(app).width, 3);
    // Kept from before the press, to show that tipping puts another model in its place and does
    // not turn this one.
    auto upright = app.graphics().contents[1].model;
    ui.frame();
    ui.press(ui.id("Tip it over"));
    ASSERT_TRUE(app.graphics().contents[1].model);
    EXPECT_NE(app.graphics().contents[1].model, upright);
    EXPECT_NE(app.graphics().contents[1].model->height, upright->height) << "it lies on another side";

    app.selectGraphic(0); // the sample logo, as a click on its row selects it
    ui.frame();
    ui.press(ui.id("Standing up"));
    // 30 pixels at 0.01 m make 0.3 m; the tolerance allows for an error of one pixel.
    ASSERT_TRUE(ui.drag(ui.id("##Thickness: %.2f m"), 30));
    EXPECT_NEAR(selected(app).thickness, 0.3, 0.011) << "0.01 m per pixel";
}

TEST(GraphicsPanel, AScoreboardIsAddedAndEditedInTheScorePanel) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, graphicTab);
    ui.press(ui.id("Add a scoreboard"));
    ASSERT_EQ(app.scene().graphics.size(), 2u);
    // Refers into the list of contents and is read after every press below, so no graphic may be
    // added or removed from here on.
    const GraphicContent& board = app.graphics().contents[1];
    EXPECT_TRUE(board.isBoard);
    EXPECT_EQ(board.name, "Scoreboard");
    EXPECT_NE(dynamic_cast<Scoreboard*>(board.moving.get()), nullptr) << "its view draws it from now on";
    EXPECT_EQ(board.picture.size(), cv::Size(1610, 150));
    EXPECT_TRUE(selected(app).onScreen);
    EXPECT_FLOAT_EQ(selected(app).screenX, 0.22f);

    // Both teams have buttons labelled "+" and "-", so a button's id is its label hashed with the
    // id of its team's group as the seed.
    ImGuiID home = ui.id("home"), away = ui.id("away");
    ui.press(ImHashStr("+", 0, home));
    ui.press(ImHashStr("+", 0, home));
    ui.press(ImHashStr("-", 0, away));
    EXPECT_EQ(board.board.homeScore, 2);
    EXPECT_EQ(board.board.awayScore, 0) << "scores stop at 0";

    // ImGui makes the id from the part starting at "###", so the button can change its label from
    // Start to Stop and still be found as the same one.
    ui.press(ui.id("Start the clock###clock"));
    EXPECT_TRUE(board.board.clock.running);
    // Writes straight into the buffer behind the entry field, in place of typing. "45:00" is 45 *
    // 60000 = 2700000 ms.
    std::snprintf(appView.clockEntry.data(), appView.clockEntry.size(), "45:00");
    ui.press(ui.id("Set the clock to this"));
    EXPECT_DOUBLE_EQ(board.board.clock.valueMs, 45 * 60000.0);
    EXPECT_TRUE(board.board.clock.running) << "setting keeps the clock running";
    EXPECT_EQ(appView.clockEntry[0], 0) << "the field is emptied";
    ui.press(ui.id("Stop the clock###clock"));
    EXPECT_FALSE(board.board.clock.running);
    // At least, and not exactly, 45 minutes: the clock ran between being set and being stopped,
    // and that time may have been added.
    EXPECT_GE(board.board.clock.valueMs, 45 * 60000.0);

    ui.press(ui.id("Show the clock"));
    EXPECT_FALSE(board.board.showClock);
    // Without the clock the board is 340 pixels narrower, 1270 in place of 1610, at the same
    // height.
    EXPECT_EQ(board.picture.size(), cv::Size(1270, 150)) << "drawn again at once in its new size";
    ui.press(ui.id("Count down"));
    EXPECT_TRUE(board.board.clock.countDown);
}
