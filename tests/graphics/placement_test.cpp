// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "graphics/placement.h"

using namespace vdt;

namespace {

// Checks the rules that fill in a graphic's settings when it is made, copied, replaced or moved
// between lying, standing and the screen. The tests change a GraphicSettings through these
// functions and compare its fields with numbers worked out by hand. Two strengths recur: 0.88 for
// a picture lying flat, and 1 for a standing picture, a screen picture or a model. No test changes
// this field size, whose middle at x = 10 decides on which side a new graphic is put.
const FieldSize field{20, 12};

// Strength is set here because default settings start at 0.88, the strength of a flat picture.
GraphicSettings standing() {
    GraphicSettings g;
    g.standAngle = 90;
    g.look.strength = 1;
    return g;
}

} // namespace

TEST(Kinds, PlacementAndLyingFlat) {
    GraphicSettings g;
    EXPECT_EQ(placementOf(g), Placement::Lying);
    EXPECT_TRUE(liesFlat(g, false));
    EXPECT_FALSE(liesFlat(g, true)) << "a model always stands by its own shape";
    g.thickness = 0.2f;
    EXPECT_EQ(placementOf(g), Placement::Lying);
    EXPECT_FALSE(liesFlat(g, false)) << "thick is not flat";

    choosePlacement(g, Placement::Standing);
    EXPECT_EQ(g.standAngle, 90);
    choosePlacement(g, Placement::Screen);
    EXPECT_EQ(placementOf(g), Placement::Screen);
    EXPECT_EQ(g.standAngle, 90) << "the screen keeps the ground settings for later";
    choosePlacement(g, Placement::Lying);
    EXPECT_FALSE(g.onScreen);
    EXPECT_EQ(g.standAngle, 0);
}

TEST(Kinds, StrengthFollowsTheKindOnlyFromItsDefault) {
    struct Case {
        float strength;
        Placement to;
        float expected;
    } cases[] = {
        {0.88f, Placement::Standing, 1.0f}, {0.88f, Placement::Screen, 1.0f}, {0.8f, Placement::Standing, 0.8f},
        {1.0f, Placement::Lying, 0.88f},    {0.95f, Placement::Lying, 0.95f},
    };
    for (auto& c : cases) {
        GraphicSettings g = c.to == Placement::Lying ? standing() : GraphicSettings{};
        g.look.strength = c.strength;
        // Flatness must be read before choosePlacement changes the settings, since
        // strengthFollowsKind compares the old kind with the new. A flat graphic at 0.88 that is
        // made to stand goes to 1; one at 0.8 has left the default, so it keeps its value.
        bool wasFlat = liesFlat(g, false);
        choosePlacement(g, c.to);
        strengthFollowsKind(g, wasFlat, false);
        EXPECT_FLOAT_EQ(g.look.strength, c.expected) << c.strength;
    }
    GraphicSettings g;
    bool wasFlat = liesFlat(g, false);
    g.x += 3;
    strengthFollowsKind(g, wasFlat, false);
    EXPECT_FLOAT_EQ(g.look.strength, 0.88f) << "no change of kind, no change of strength";
}

TEST(ScreenCorners, KeepTheGraphicInsideTheMargins) {
    GraphicSettings g;
    g.screenWidth = 0.2f;
    cv::Mat picture(100, 400, CV_8UC4); // 4:1, so h = 0.2 * 16/9 / 4
    double h = 0.2 * (16.0 / 9.0) / 4;
    // Screen positions are fractions of the output and give the graphic's centre. The margins are
    // 0.04 at the sides and 0.05 above and below, so the left x is 0.04 + 0.2 / 2 = 0.14, and with
    // h about 0.089 the upper y is about 0.094.
    struct Case {
        ScreenCorner corner;
        double x, y;
    } cases[] = {
        {ScreenCorner::TopLeft, 0.14, 0.05 + h / 2},
        {ScreenCorner::TopRight, 0.86, 0.05 + h / 2},
        {ScreenCorner::BottomLeft, 0.14, 0.95 - h / 2},
        {ScreenCorner::BottomRight, 0.86, 0.95 - h / 2},
    };
    for (auto& c : cases) {
        // An output size of 0 by 0 counts as 16:9, the shape h was worked out for.
        placeInCorner(g, c.corner, outputAspect(0, 0), picture);
        EXPECT_NEAR(g.screenX, c.x, 1e-6);
        EXPECT_NEAR(g.screenY, c.y, 1e-6);
    }
    // With both aspects 1 the height equals the width of 0.2, so the centre lies at 0.05 + 0.2 /
    // 2.
    placeInCorner(g, ScreenCorner::TopLeft, outputAspect(1000, 1000), cv::Mat());
    EXPECT_NEAR(g.screenY, 0.15, 1e-6) << "square output, no picture yet: aspect 1";
}

TEST(NewGraphics, ComeBesideTheSelectedOne) {
    GraphicSettings screen;
    screen.onScreen = true;
    screen.x = 3;
    // The screen graphic's x of 3 is not used. The result of 21 is past the field's 20, so a new
    // graphic is not held inside the field.
    GraphicSettings fromScreen = newGraphicSettings(screen, false, false, field);
    EXPECT_FLOAT_EQ(fromScreen.x, 21) << "from the defaults, beside them";
    EXPECT_FLOAT_EQ(fromScreen.y, 6);
    EXPECT_FALSE(fromScreen.onScreen);

    // The step is 1.1 times the width, here 2.2. At 15 the old graphic is past the middle, so the
    // new one goes back to 12.8 and not on to 17.2.
    GraphicSettings right;
    right.x = 15;
    right.width = 2;
    EXPECT_FLOAT_EQ(newGraphicSettings(right, false, false, field).x, 15 - 2.2f) << "towards smaller x";

    // The step follows the graphic's turn: at 90 degrees all 4.4 goes into y.
    GraphicSettings turned;
    turned.turn = 90;
    turned.width = 4;
    GraphicSettings beside = newGraphicSettings(turned, false, false, field);
    EXPECT_NEAR(beside.x, 10, 1e-5);
    EXPECT_NEAR(beside.y, 6 + 4.4, 1e-5);
}

TEST(NewGraphics, StartLyingWithAPlainLook) {
    GraphicSettings t = standing();
    t.thickness = 1;
    t.aboveGround = 2;
    t.spin = 5;
    t.shadow = 0.1f;
    t.players = PlayersBehind;
    t.look.brightness = 0.3f;
    t.look.hue = 40;
    t.look.grain = 0.4f;
    GraphicSettings g = newGraphicSettings(t, false, false, field);
    EXPECT_EQ(g.standAngle, 0);
    EXPECT_EQ(g.thickness, 0);
    EXPECT_EQ(g.aboveGround, 0);
    EXPECT_EQ(g.spin, 0);
    EXPECT_FLOAT_EQ(g.shadow, 0.5f);
    EXPECT_EQ(g.players, PlayersByPosition);
    EXPECT_FLOAT_EQ(g.look.strength, 0.88f);
    EXPECT_EQ(g.look.brightness, 0);
    EXPECT_EQ(g.look.hue, 0);
    EXPECT_FLOAT_EQ(g.look.grain, 0.4f) << "the blend settings are kept";

    GraphicSettings fromModel;
    fromModel.look.strength = 1;
    EXPECT_FLOAT_EQ(newGraphicSettings(fromModel, true, false, field).look.strength, 0.88f);
}

TEST(NewGraphics, AModelIsAtMostThreeMetresWide) {
    struct Case {
        float width;
        float expected;
    } cases[] = {{10, 3}, {2, 2}};
    for (auto& c : cases) {
        GraphicSettings t;
        t.width = c.width;
        // A turn left in place would shorten the step along x, at 30 degrees from 3.3 to about
        // 2.86. So the turn must be cleared, and the width cut from 10 to 3, before the new place
        // is worked out.
        t.turn = 30;
        t.bend = 0.5f;
        GraphicSettings g = newGraphicSettings(t, false, true, field);
        EXPECT_FLOAT_EQ(g.width, c.expected);
        EXPECT_EQ(g.turn, 0);
        EXPECT_EQ(g.bend, 0);
        EXPECT_FLOAT_EQ(g.look.strength, 1);
        EXPECT_FLOAT_EQ(g.x, 10 + 1.1f * c.expected) << "placed beside with the new width";
    }
}

TEST(Copies, ScreenGraphicsMoveDownAndGroundOnesAside) {
    // A copy on the screen moves down by 0.12 but stops at 0.95, where 0.9 would otherwise give
    // 1.02.
    GraphicSettings screen;
    screen.onScreen = true;
    screen.screenY = 0.9f;
    EXPECT_FLOAT_EQ(copiedSettings(screen, field).screenY, 0.95f);
    screen.screenY = 0.3f;
    EXPECT_FLOAT_EQ(copiedSettings(screen, field).screenY, 0.42f);

    GraphicSettings ground = standing();
    ground.x = 4;
    ground.width = 3;
    GraphicSettings copy = copiedSettings(ground, field);
    EXPECT_FLOAT_EQ(copy.x, 4 + 3.3f);
    EXPECT_EQ(copy.standAngle, 90) << "everything else is copied";
}

TEST(Replacing, FollowsTheModelChange) {
    GraphicSettings screen;
    screen.onScreen = true;
    screen.width = 8;
    screen.standAngle = 40;
    screen.look.strength = 0.5f;
    // The second argument says whether the new content is a model, the third whether the old one
    // was.
    applyReplace(screen, true, false);
    EXPECT_FALSE(screen.onScreen);
    EXPECT_EQ(screen.standAngle, 0);
    EXPECT_FLOAT_EQ(screen.width, 3);
    EXPECT_FLOAT_EQ(screen.look.strength, 1);

    GraphicSettings model;
    model.look.strength = 1;
    applyReplace(model, false, true);
    EXPECT_FLOAT_EQ(model.look.strength, 0.88f) << "a model becomes a flat picture";

    GraphicSettings raised = standing();
    applyReplace(raised, false, true);
    EXPECT_FLOAT_EQ(raised.look.strength, 1) << "not flat: unchanged";
    GraphicSettings picture = standing();
    picture.width = 9;
    applyReplace(picture, false, false);
    EXPECT_FLOAT_EQ(picture.width, 9);
}

TEST(Scoreboards, StartNearTheTopLeftOfTheScreen) {
    // The ground settings are filled in too: the centre of the field, and half of 16.5 as the
    // width. On the screen the left edge is at 0.22 - 0.36 / 2 = 0.04, the same side margin as in
    // the corners.
    GraphicSettings g = scoreboardSettings(FieldSize{16.5f, 40.32f});
    EXPECT_TRUE(g.onScreen);
    EXPECT_FLOAT_EQ(g.screenX, 0.22f);
    EXPECT_FLOAT_EQ(g.screenY, 0.08f);
    EXPECT_FLOAT_EQ(g.screenWidth, 0.36f);
    EXPECT_FLOAT_EQ(g.x, 8.25f);
    EXPECT_FLOAT_EQ(g.y, 20.16f);
    EXPECT_FLOAT_EQ(g.width, 8.25f);
    EXPECT_FLOAT_EQ(g.look.strength, 1);
}

TEST(Editing, LeanBackCentreAndResetTheLook) {
    GraphicSettings g = standing();
    // Leaning back is measured from upright, so the stored angle is 90 minus it: 30 back is kept
    // as 60, and 95 is first cut to 80.
    EXPECT_EQ(leanBack(g), 0);
    setLeanBack(g, 95);
    EXPECT_EQ(g.standAngle, 10) << "at most 80 degrees back";
    setLeanBack(g, 30);
    EXPECT_EQ(g.standAngle, 60);

    g.x = 1;
    g.turn = 45;
    g.bend = 0.3f;
    centreInRectangle(g, FieldSize{16.5f, 40.32f});
    EXPECT_FLOAT_EQ(g.x, 8.25f);
    EXPECT_FLOAT_EQ(g.y, 20.16f);
    EXPECT_EQ(g.turn, 0);
    EXPECT_EQ(g.bend, 0);

    g.look.contrast = 2;
    g.look.strength = 0.2f;
    // The graphic still stands at 60 degrees from the steps above, so its strength goes back to 1.
    resetLook(g, false);
    EXPECT_EQ(g.look.contrast, 1);
    EXPECT_FLOAT_EQ(g.look.strength, 1) << "standing";
    GraphicSettings flat;
    flat.look.strength = 0.1f;
    resetLook(flat, false);
    EXPECT_FLOAT_EQ(flat.look.strength, 0.88f);
    resetLook(flat, true);
    EXPECT_FLOAT_EQ(flat.look.strength, 1) << "a model";
}

TEST(SeeThrough, AnimationsWithClearPixelsGetNoThickness) {
    SeeThroughCheck check;
    GraphicContent animation;
    animation.movingFile = "/clips/flag.webm";
    animation.picture = cv::Mat(8, 8, CV_8UC4, cv::Scalar(0, 0, 0, 255));
    EXPECT_TRUE(check.thicknessOffered(animation));

    GraphicContent clear = animation;
    // Copying a cv::Mat shares its pixels, so without the clone the next line would change the
    // animation's picture as well.
    clear.picture = animation.picture.clone();
    clear.picture.at<cv::Vec4b>(3, 3)[3] = 250;
    EXPECT_FALSE(check.thicknessOffered(clear)) << "an alpha of 250 counts as see-through";

    GraphicContent still;
    still.picture = clear.picture;
    EXPECT_TRUE(check.thicknessOffered(still)) << "still pictures may always be thick";
}
