// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// A file dialog runs beside the operator window: the window and the preview
// go on while it is open, and its answer is taken when it ends.
#include "tests/app/demo_window.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>

#include <opencv2/imgcodecs.hpp>

#include "tests/test_files.h"

using namespace vdt;

TEST_F(DemoWindow, ThePreviewGoesOnWhileAFileDialogIsOpen) {
    // A stand-in for zenity that takes three seconds to answer.
    test::TempFolder files("slow-dialog");
    std::string folder = files.path.string();
    std::string picture = folder + "/chosen.png";
    ASSERT_TRUE(cv::imwrite(picture, cv::Mat(100, 200, CV_8UC4, cv::Scalar(250, 40, 200, 255))));
    {
        std::ofstream script(folder + "/zenity");
        script << "#!/bin/sh\nsleep 3\necho \"" << picture << "\"\n";
    }
    std::filesystem::permissions(folder + "/zenity", std::filesystem::perms::owner_all);
    const char* path = std::getenv("PATH");
    setenv("PATH", (folder + ":" + (path ? path : "/usr/bin:/bin")).c_str(), 1);

    app->startInput(demoChoice());
    app->showTab(Tab::Graphic);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    auto add = findInPanel("Add a graphic or 3D model");
    ASSERT_TRUE(add);
    auto clicked = std::chrono::steady_clock::now();
    click(*add);
    ASSERT_TRUE(view->dialogOpen()) << "no dialog was started";
    uint64_t processed = app->status().processedFrames;
    int frames = 0;
    double longest = 0; // seconds, of one frame
    std::set<int32_t> previews;
    while (view->dialogOpen() && std::chrono::steady_clock::now() - clicked < std::chrono::seconds(20)) {
        auto begun = std::chrono::steady_clock::now();
        frame(last);
        longest = std::max(longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count());
        frames++;
        previews.insert(view->previewDrawn);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - clicked).count();
    EXPECT_GT(seconds, 2.5) << "the stand-in answered too soon to tell";
    EXPECT_GT(frames, 5) << "the window stood still while the dialog was open";
    EXPECT_LT(longest, 2.0) << "one frame waited for the dialog";
    EXPECT_GT(app->status().processedFrames, processed + 3) << "the engine stood still";
    EXPECT_GE(previews.size(), 2u) << "the preview did not move";
    frame(last);
    ASSERT_EQ(app->graphics().contents.size(), 2u) << "the chosen picture was not added";
    EXPECT_EQ(app->graphics().contents[1].name, "chosen.png");
}
