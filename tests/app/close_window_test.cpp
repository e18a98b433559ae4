// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Closing the operator window while it sends or with edits not saved: the
// question, and Ctrl+Q.
#include "tests/app/demo_window.h"

#include "setup/setup_file.h"
#include "tests/shared_helpers.h"
#include "tests/test_files.h"

using namespace vdt;

TEST_F(DemoWindow, CtrlQClosesAtOnceWithoutOutputsAndAsksFirstWhileSending) {
    app->startInput(demoChoice());
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    key(SDL_SCANCODE_Q, KMOD_LCTRL);
    EXPECT_TRUE(view->closeConfirmed) << "nothing is sent, so Ctrl+Q closes without a question";
    view->closeConfirmed = false; // this test's window goes on

    click(tabAt(3)); // Output
    OutputSettings outputs = typedOutputSettings(app->outputPanel());
    outputs.srtPort = test::freePort(true);
    app->changeOutputSettings(outputs);
    auto start = findInPanel("Start SRT");
    ASSERT_TRUE(start);
    click(*start);
    ASSERT_TRUE(framesUntil([&] { return app->outputsRunning() == 1; })) << "the SRT output did not start";

    key(SDL_SCANCODE_Q, KMOD_LCTRL);
    EXPECT_FALSE(view->closeConfirmed);
    ASSERT_TRUE(view->closeQuestion);
    frame(last);
    ASSERT_TRUE(windowNamed("Close Verdanta?")) << "the question is not shown";
    cv::Rect middle(1360 / 2 - 200, 820 / 2 - 60, 400, 120);
    auto keep = findIn("Close Verdanta?", "Keep sending", middle);
    ASSERT_TRUE(keep);
    click(*keep);
    EXPECT_FALSE(view->closeQuestion);
    EXPECT_FALSE(view->closeConfirmed) << "\"Keep sending\" closed the window";
    EXPECT_EQ(app->outputsRunning(), 1);

    key(SDL_SCANCODE_Q, KMOD_LCTRL);
    frame(last);
    auto close = findIn("Close Verdanta?", "Close", middle);
    ASSERT_TRUE(close);
    click(*close);
    EXPECT_TRUE(view->closeConfirmed) << "\"Close\" did not close";
}

// Edits not saved are asked about before the window closes, however it is
// asked to close; "Save and close" closes once the save has succeeded.
TEST_F(DemoWindow, CtrlQWithEditsNotSavedAsksToSaveThem) {
    vdt::test::TempFolder folder("close-unsaved");
    app->startInput(demoChoice());
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    cv::Rect middle(1360 / 2 - 300, 820 / 2 - 80, 600, 160);
    auto ask = [&] {
        view->closeConfirmed = view->closeQuestion = false;
        key(SDL_SCANCODE_Q, KMOD_LCTRL);
        frame(last);
    };

    app->setFieldSize(61, 100);
    frame(last);
    ask();
    EXPECT_FALSE(view->closeConfirmed) << "the edit was about to be lost";
    ASSERT_TRUE(windowNamed("Close Verdanta?")) << "the question is not shown";
    auto keep = findIn("Close Verdanta?", "Keep working", middle);
    ASSERT_TRUE(keep);
    click(*keep);
    EXPECT_FALSE(view->closeQuestion);
    EXPECT_FALSE(view->closeConfirmed) << "\"Keep working\" closed the window";

    // Saved, it closes at once again.
    std::string path = folder.pathOf("match.vdt");
    app->saveSetup(path);
    ASSERT_TRUE(framesUntil([&] { return !app->saving(); }));
    ask();
    EXPECT_TRUE(view->closeConfirmed) << "every edit is saved, yet Ctrl+Q asked";

    // "Save and close" saves under the same name, then closes.
    app->setFieldSize(64, 100);
    frame(last);
    ask();
    ASSERT_FALSE(view->closeConfirmed);
    auto save = findIn("Close Verdanta?", "Save and close", middle);
    ASSERT_TRUE(save);
    click(*save);
    EXPECT_TRUE(framesUntil([&] { return view->closeConfirmed; })) << "\"Save and close\" did not close";
    EXPECT_FALSE(app->history().unsaved());
    vdt::Setup saved;
    EXPECT_EQ(vdt::readSetupFile(path, saved), "");
    EXPECT_FLOAT_EQ(saved.scene.fieldWidth, 64) << "the edit was not saved";

    app->setFieldSize(70, 100);
    frame(last);
    ask();
    auto discard = findIn("Close Verdanta?", "Close without saving", middle);
    ASSERT_TRUE(discard);
    click(*discard);
    EXPECT_TRUE(view->closeConfirmed);
    view->closeConfirmed = false; // this test's window goes on
}
