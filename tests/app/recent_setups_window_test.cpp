// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The side bar's "Recent" in the operator window on the demo: the setups
// saved lately, newest first; choosing one opens it.
#include "tests/app/demo_window.h"

#include "tests/test_files.h"

using namespace vdt;

TEST_F(DemoWindow, RecentOffersTheSetupsSavedLatelyAndOpensTheChosenOne) {
    test::TempFolder files{"recent"};
    app->startRemembering(files.pathOf("config"));
    std::string older = files.pathOf("Semi final.vdt"), newer = files.pathOf("Final.vdt");
    for (const std::string& path : {older, newer}) {
        app->saveSetup(path);
        ASSERT_TRUE(framesUntil([&] { return !app->setupBusy(); }, 3000));
        ASSERT_EQ(app->message(), "Setup saved");
    }
    click({56, 820 - 136 + 18});
    ImGuiWindow* list = windowNamed("##Popup");
    ASSERT_NE(list, nullptr) << "the list did not open";
    // The second row: the older setup.
    cv::Point2d row(list->Pos.x + 30, list->Pos.y + list->WindowPadding.y + ImGui::GetTextLineHeightWithSpacing() +
                                          ImGui::GetTextLineHeight() / 2);
    click(row);
    EXPECT_TRUE(framesUntil([&] { return !app->setupBusy() && app->setupPath() == older; }, 3000)) << app->setupPath();
    EXPECT_EQ(app->message(), "Setup opened");
    EXPECT_EQ(windowNamed("##Popup"), nullptr) << "the list stayed open";
}
