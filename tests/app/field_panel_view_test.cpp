// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "panel_frames.h"
#include "panels/input_panel.h"
#include "panels/operator_view.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

// Works the controls of the Field page by pressing, dragging and right-clicking items by their
// ids, then reads the result from the session's scene or the view's preview. Each test makes an
// OperatorSession, an OperatorView and a PanelFrames in that order, as each is built from the one
// before. Two tests run without an input and pin sizes, limits and disabled controls. The other
// two start the demo and draw frames until the engine reports a tracked picture, and since
// tracking can drop for a moment, they wait again before steps that need it.
constexpr Tab fieldTab = Tab::Field;

// Compares the corners in order, so the same rectangle started from another corner counts as
// different. Each pair may lie up to 1e-3 apart, which absorbs float rounding.
bool sameCorners(const Corners& a, const Corners& b) {
    for (size_t i = 0; i < 4; i++)
        if (cv::norm(a[i] - b[i]) > 1e-3)
            return false;
    return true;
}

} // namespace

TEST(FieldPanel, TheRectanglesSizeCarriesTheGraphicsAlong) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, fieldTab);
    // A reference, so the checks below read the graphic as the page has changed it.
    const GraphicSettings& g = app.scene().graphics[0];
    ASSERT_FLOAT_EQ(g.x, 10);

    ui.press(ui.id("##size"));
    ui.press(ui.entryId("Tennis court, from the end"));
    EXPECT_FLOAT_EQ(app.scene().fieldWidth, 10.97f);
    EXPECT_FLOAT_EQ(app.scene().fieldLength, 23.77f);
    // The field starts 20 m wide and 12 m long, and the graphic keeps its share of it: x goes from
    // 10 to 10 * 10.97 / 20 = 5.485, and y from 6 to 6 * 23.77 / 12 = 11.885.
    EXPECT_NEAR(g.x, 10 * 10.97 / 20, 1e-4);
    EXPECT_NEAR(g.width, 10 * 10.97 / 20, 1e-4);
    EXPECT_NEAR(g.y, 6 * 23.77 / 12, 1e-4);

    // Kept from before the drag, so that the graphic's growth can be compared with the field's
    // growth from 10.97.
    float x = g.x;
    ASSERT_TRUE(ui.drag(ui.id("##across"), 200));
    EXPECT_GT(app.scene().fieldWidth, 20) << "0.1 m per pixel";
    EXPECT_NEAR(g.x / x, app.scene().fieldWidth / 10.97, 1e-4);
    // Long enough to run well past the end of the range, so the result is the limit itself and
    // does not hang on the exact number of pixels.
    ASSERT_TRUE(ui.drag(ui.id("##away"), -1000));
    EXPECT_FLOAT_EQ(app.scene().fieldLength, 0.1f) << "held at the lower end";

    // One press toggles the box, so this relies on learning being on in a new session.
    ui.press(ui.id("Keep learning new views"));
    EXPECT_FALSE(app.scene().learning);

    float width = app.scene().fieldWidth;
    ui.press(ui.id("Reset the corners"));
    EXPECT_FLOAT_EQ(app.scene().fieldWidth, width) << "no picture yet: nothing changes";
    EXPECT_TRUE(sameCorners(app.scene().corners, Corners{}));
}

TEST(FieldPanel, FirstPictureResetsTheCornersAndMeasuresTheGrass) {
    OperatorSession app;
    OperatorView appView(app);
    app.startInput(demoChoice());
    PanelFrames ui(appView, fieldTab);
    // The colour comes last in the chain of first picture, tracking, corner reset and measurement,
    // so this one wait covers them all.
    ASSERT_TRUE(ui.framesUntil([&] { return app.scene().colourMeasured != 0; }))
        << "the field colour was not measured once the demo was tracked";
    // Must stay a reference: the waits below read held and tracked again after each frame, and a
    // copy would not change.
    const EngineStatus& status = app.status();
    EXPECT_EQ(app.scene().generationSeen, status.generation);
    EXPECT_TRUE(sameCorners(app.scene().corners, defaultCorners(status.frameWidth, status.frameHeight)));
    EXPECT_FALSE(app.colourMeasurePending());
    auto colour = app.scene().fieldColour;
    EXPECT_GT(colour[1], colour[0]) << "grass is green";
    EXPECT_GT(colour[1], colour[2]) << "grass is green";

    // Spoils both things the reset has to restore: one corner moves by 40, and the width becomes
    // 30 instead of 20.
    Corners moved = app.scene().corners;
    moved[0].x += 40;
    app.setCorners(moved);
    app.setFieldSizeLeavingGraphics(30, app.scene().fieldLength);
    // Held on a tracked frame, so that the camera stays where the reset saw it.
    for (int attempt = 0; attempt < 10 && !(status.held && status.tracking.tracked); attempt++) {
        // On a second try the picture is still held, perhaps on an untracked frame, so it is let
        // go first to bring in new frames.
        app.setHoldPicture(false);
        ui.framesUntil([&] { return !status.held && status.tracking.tracked; });
        // The hold may catch a later frame than the tracked one just seen, which is why the loop
        // tests both flags together.
        app.setHoldPicture(true);
        ui.framesUntil([&] { return status.held; });
    }
    ASSERT_TRUE(status.held && status.tracking.tracked);
    ui.press(ui.id("Reset the corners"));
    // Where the defaults lie in the picture in view, however far the camera turned since the scan.
    std::vector<cv::Point2f> shown = cornersInPicture(app.scene().corners, status.tracking.homography, status.lensNow,
                                                      {status.frameWidth, status.frameHeight});
    // The defaults are positions in the picture, so they are compared with the corners carried
    // into the present view, not with the stored ones, which differ once the camera has turned.
    Corners defaults = defaultCorners(status.frameWidth, status.frameHeight);
    for (size_t i = 0; i < 4; i++)
        EXPECT_LT(cv::norm(shown[i] - defaults[i]), 0.01) << "corner " << i;
    EXPECT_FLOAT_EQ(app.scene().fieldWidth, 20);
    app.setHoldPicture(false);
    ASSERT_TRUE(ui.framesUntil([&] { return !status.held && status.tracking.tracked; }));

    // Black wipes out the first measurement, so the green value checked below can come only from
    // the button.
    app.setFieldColour({0, 0, 0}, false);
    ui.press(ui.id("Measure inside the rectangle"));
    EXPECT_EQ(app.scene().colourMeasured, 1);
    EXPECT_GT(app.scene().fieldColour[1], 0.1f);

    uint64_t scan = app.scene().generationSeen;
    ui.press(ui.id("Scan the field from this picture"));
    EXPECT_TRUE(ui.framesUntil([&] { return app.scene().generationSeen != scan; })) << "no new scan began";
}

TEST(FieldPanel, LensAndStandingControlsWithoutAPicture) {
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, fieldTab);
    ui.press(ui.id("Measure again"));
    EXPECT_FALSE(app.measuringLens()) << "disabled while the picture is not tracked";
    ui.press(ui.id("###post"));
    EXPECT_FALSE(appView.preview.postTool) << "disabled while the picture is not tracked";
    app.setLensCurve(0.1);
    // Two outcomes pass: the right-click could not be made at all, or it was made and left the
    // curve at 0.1 instead of resetting it.
    EXPECT_TRUE(!ui.rightClick(ui.id("##lens")) || app.scene().lensCurve == 0.1) << "the slider is disabled too";

    ui.press(ui.id("Measure the lens curve while scanning"));
    EXPECT_TRUE(app.measuringLens());
    EXPECT_TRUE(app.scene().measureLens) << "ticked while the Field page is open";
    // The box is not pressed again here; leaving the page alone must switch the scene's flag off.
    // A frame is drawn after the change before the flag is read.
    app.showTab(Tab::Input);
    ui.frame();
    EXPECT_FALSE(app.scene().measureLens) << "not while another page is open";
    app.showTab(fieldTab);
    ui.frame();

    // Moves the values away from their defaults, so that the right-clicks below have something to
    // bring back: height to 1, lean to 0 and angle to -1.
    app.setUpright(2, 12);
    app.setViewAngle(40);
    ASSERT_TRUE(ui.rightClick(ui.id("##Height correction")));
    EXPECT_FLOAT_EQ(app.scene().postHeight, 1);
    ASSERT_TRUE(ui.rightClick(ui.id("##Lean correction")));
    EXPECT_FLOAT_EQ(app.scene().postLean, 0);
    ASSERT_TRUE(ui.rightClick(ui.id("##Angle of view")));
    EXPECT_FLOAT_EQ(app.scene().viewAngle, -1) << "worked out again";
    ASSERT_TRUE(ui.drag(ui.id("##Angle of view"), 60));
    EXPECT_GE(app.scene().viewAngle, 0) << "moving it sets the angle";
    EXPECT_LE(app.scene().viewAngle, 110);
    ASSERT_TRUE(ui.drag(ui.id("##postHeight"), 100000));
    // This setting is kept in the view's preview, not in the scene as the two corrections above
    // are.
    EXPECT_FLOAT_EQ(appView.preview.postHeightSetting, 30) << "held at the upper end";
}

TEST(FieldPanel, LensAndStandingControlsOnATrackedPicture) {
    OperatorSession app;
    OperatorView appView(app);
    app.startInput(demoChoice());
    PanelFrames ui(appView, fieldTab);
    // A loaded machine may lose the demo for a frame now and then; every step
    // that needs a tracked picture waits for one.
    auto whenTracked = [&] { return ui.framesUntil([&] { return app.status().tracking.tracked; }); };

    ASSERT_TRUE(whenTracked());
    // ImGui makes the id from the part after ### alone, so the same id still finds the button when
    // its label changes.
    ui.press(ui.id("###post"));
    EXPECT_TRUE(appView.preview.postTool);
    ui.press(ui.id("###post")); // now "Cancel", enabled whatever the tracking
    EXPECT_FALSE(appView.preview.postTool);

    // Tracking may have been lost during the frames just drawn, and this button is disabled
    // without it.
    ASSERT_TRUE(whenTracked());
    ui.press(ui.id("Measure again"));
    EXPECT_TRUE(app.measuringLens()) << "measuring again ticks the checkbox";

    // The curve is written only once the slider is let go.
    ImGuiIO& io = ImGui::GetIO();
    // The slider is disabled while tracking is lost, which can spoil a drag, so up to three are
    // tried until one leaves a curve.
    for (int attempt = 0; attempt < 3 && app.scene().lensCurve == 0; attempt++) {
        ASSERT_TRUE(whenTracked());
        auto at = ui.find(ui.id("##lens"));
        ASSERT_TRUE(at);
        // The drag is done by hand rather than with ui.drag, so that the curve can be read between
        // the steps. Ten steps of 5 pixels move the pointer 50 to the right.
        io.MouseDown[0] = true;
        ui.frame();
        for (int step = 1; step <= 10; step++) {
            io.MousePos = ImVec2(at->x + 5 * step, at->y);
            ui.frame();
            EXPECT_EQ(app.scene().lensCurve, 0) << "not while it is dragged";
        }
        // Letting go is what writes the curve, and the page notices it in the next frame.
        io.MouseDown[0] = false;
        ui.frame();
    }
    EXPECT_NE(app.scene().lensCurve, 0);
    EXPECT_GE(app.scene().lensCurve, -0.1);
    EXPECT_LE(app.scene().lensCurve, 0.3);

    // The new curve starts a new scan; once that is tracked, right-click resets it.
    for (int attempt = 0; attempt < 3 && app.scene().lensCurve != 0; attempt++)
        if (whenTracked())
            ui.rightClick(ui.id("##lens"));
    EXPECT_EQ(app.scene().lensCurve, 0) << "right-click resets it";
}
