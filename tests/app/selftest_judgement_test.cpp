// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The self-test's judgements: each passes what a working drag does and fails
// a drag that went wrong by a little.
#include <gtest/gtest.h>

#include "app/selftest.h"

using namespace vdt;

namespace {

// The baseline is one graphic at 10, 6, with first, last and selectedGraphic holding equal copies.
// A test that then edits only selectedGraphic leaves first and last at the old position.
SelfTestValues flatGraphic() {
    SelfTestValues values;
    values.graphicCount = 1;
    values.selectedGraphic.x = 10;
    values.selectedGraphic.y = 6;
    values.first = values.last = values.selectedGraphic;
    return values;
}

} // namespace

TEST(SelfTestJudgement, PassesWorkingDragsAndFailsFaultyOnes) {
    SelfTestValues before = flatGraphic();
    SelfTestValues moved = before;
    moved.selectedGraphic.x = 11;
    SelfTestValues turned = before;
    // Together with the 2.5 below, this brackets the smallest turn that step 1 accepts. The 2.5
    // row has a handle distance of 0, so only the turn can fail it.
    turned.selectedGraphic.turn = 3.5f;
    SelfTestValues barelyTurned = before;
    barelyTurned.selectedGraphic.turn = 2.5f;
    SelfTestValues grown = before;
    grown.selectedGraphic.width = 10.6f;
    SelfTestValues grownAndShifted = grown;
    // The width stays at 10.6 as in grown, so the 0.01 shift in x alone must make step 9 fail.
    grownAndShifted.selectedGraphic.x = 10.01f;
    SelfTestValues cornerMoved = before;
    cornerMoved.corner0 = {6, 0};
    SelfTestValues measured = before;
    measured.postHeight = 1.2f;

    struct Case {
        int step;
        // A reference, so the values above must outlive the table. Rows that pass before here
        // stand for a drag that changed nothing.
        const SelfTestValues& after;
        double handleDistance;
        bool passes;
    } cases[] = {
        {0, moved, 11.9, true},    {0, moved, 12.5, false}, // the graphic did not follow the pointer
        {0, before, 0, false},                              // nothing moved
        {1, turned, 100, true},    {1, barelyTurned, 0, false},    {2, grown, 50, true},
        {3, cornerMoved, 1, true}, {3, cornerMoved, 13, false},    {7, moved, 24, true},
        {9, grown, 0, true},       {9, grownAndShifted, 0, false}, // a resize must not move the graphic
        {10, measured, 3, true},   {10, before, 3, false},         // no post tool: nothing measured
        {11, moved, 0, false},                                     // no such step
    };
    // EXPECT_EQ lets the loop go on after a mismatch, and the streamed step and distance tell
    // which row failed.
    for (const Case& c : cases)
        EXPECT_EQ(selfTestPassed(c.step, before, c.after, c.handleDistance), c.passes)
            << c.step << " at " << c.handleDistance;
}

TEST(SelfTestJudgement, TwoGraphicsStepAndScoreboardStep) {
    SelfTestValues before = flatGraphic();
    before.graphicCount = 2;
    before.selected = 1;
    before.last.x = 15;
    // The selection goes from 1 to 0 and first.x from 10 to 12, while last stays at 15. The two
    // failing variants below each break one of these conditions.
    SelfTestValues after = before;
    after.selected = 0;
    after.first.x = 12;
    EXPECT_TRUE(selfTestPassed(4, before, after, 20));
    SelfTestValues lastMoved = after;
    lastMoved.last.x = 15.5f;
    EXPECT_FALSE(selfTestPassed(4, before, lastMoved, 20));
    SelfTestValues notSelected = after;
    notSelected.selected = 1;
    EXPECT_FALSE(selfTestPassed(4, before, notSelected, 20));

    SelfTestValues board = flatGraphic();
    board.selectedGraphic.onScreen = true;
    SelfTestValues dragged = board;
    // Step 5 passes at 2.9 and fails at 3.5, a tighter limit than step 0, which still passes at
    // 11.9.
    dragged.selectedGraphic.screenX += 0.05f;
    EXPECT_TRUE(selfTestPassed(5, board, dragged, 2.9));
    EXPECT_FALSE(selfTestPassed(5, board, dragged, 3.5)); // a few pixels behind the pointer
}

TEST(SelfTestJudgement, ReportLine) {
    SelfTestValues values = flatGraphic();
    values.selectedGraphic.width = 10;
    values.postHeight = 1;
    // The distance 0.44 is rounded to 0.4, and a postHeight of 1 is printed as 100 %.
    EXPECT_EQ(selfTestLine("drag the graphic", true, 0.44, values),
              "drag the graphic: ok (handle is 0.4 px from the pointer; position 10.00, 6.00, width 10.00, turn 0.0; "
              "posts 100 %, 0.0 degrees)\n");
    // Eleven steps are numbered 0 to 10, which is why step 11 must fail in the table above.
    EXPECT_EQ(selfTestSteps().size(), 11u);
}
