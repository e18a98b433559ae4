// Closing the operator window while it sends: the question, and Ctrl+Q.
#include "tests/app/demo_window.h"

#include "tests/shared_helpers.h"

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
