// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Undo and redo in the operator window on the demo: one drag is one step,
// graphics come back with their pictures, and the history keeps 50 steps.
#include "tests/app/demo_window.h"

#include "panels/preview.h"

using namespace vdt;

class UndoWindow : public DemoWindow {
protected:
    void undo() { key(SDL_SCANCODE_Z, KMOD_LCTRL); }
    void redo() { key(SDL_SCANCODE_Z, KMOD_LCTRL | KMOD_LSHIFT); }
    void startHeld(Tab tab) {
        app->startInput(demoChoice());
        app->showTab(tab);
        ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
        // A still picture, so that handles stay where they are shown.
        ASSERT_TRUE(holdTrackedPicture());
    }
};

TEST_F(UndoWindow, OneDragIsOneStepAndRedoPutsItBack) {
    startHeld(Tab::Graphic);
    const GraphicSettings before = app->scene().graphics[0];
    auto pressed = pressBeside(5, {6, 4}, DragMove);
    ASSERT_TRUE(pressed);
    for (int step = 1; step <= 20; step++)
        frame({*pressed + cv::Point2d(5 * step, 2 * step), true});
    frame({*pressed + cv::Point2d(100, 40), false});
    frame({*pressed + cv::Point2d(100, 40), false});
    const GraphicSettings moved = app->scene().graphics[0];
    ASSERT_GT(std::hypot(moved.x - before.x, moved.y - before.y), 0.5);
    EXPECT_EQ(app->history().undoSteps(), 1u) << "a drag of 20 frames is not one step";

    undo();
    EXPECT_EQ(app->scene().graphics[0], before);
    redo();
    EXPECT_EQ(app->scene().graphics[0], moved);

    // A copy added with the panel goes with undo and comes back with redo.
    auto copy = findInPanel("Copy", 112 + 60);
    ASSERT_TRUE(copy);
    click(*copy);
    ASSERT_EQ(app->scene().graphics.size(), 2u);
    uint64_t copied = app->scene().graphics[1].id;
    undo();
    EXPECT_EQ(app->scene().graphics.size(), 1u);
    EXPECT_EQ(app->graphics().contents.size(), 1u);
    redo();
    ASSERT_EQ(app->scene().graphics.size(), 2u);
    EXPECT_EQ(app->scene().graphics[1].id, copied);
    EXPECT_FALSE(app->graphics().contents[1].picture.empty());
    EXPECT_TRUE(app->scene().onAir) << "undo is not meant to take the graphic off air";
}

TEST_F(UndoWindow, ACornerDragIsUndoneAndTheHistoryHoldsFiftySteps) {
    startHeld(Tab::Field);
    cornersInView();
    const Corners before = app->scene().corners;
    auto pressed = pressBeside(2, {0, 0}, 2);
    ASSERT_TRUE(pressed);
    for (int step = 1; step <= 10; step++)
        frame({*pressed + cv::Point2d(2 * step, 2 * step), true});
    frame({*pressed + cv::Point2d(20, 20), false});
    frame({*pressed + cv::Point2d(20, 20), false});
    ASSERT_NE(app->scene().corners, before);
    undo();
    EXPECT_EQ(app->scene().corners, before);

    // 55 panel values one after another: the oldest five fall out.
    for (int i = 1; i <= 55; i++) {
        app->setFieldSizeLeavingGraphics(float(10 + i), app->scene().fieldLength);
        frame(last);
    }
    EXPECT_EQ(app->history().undoSteps(), EditHistory::steps);
    for (int i = 0; i < 60; i++)
        undo();
    EXPECT_EQ(app->scene().fieldWidth, 15.0f) << "the history does not hold 50 steps";
}
