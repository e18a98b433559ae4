// Changing the input on air in the operator window: addresses are checked
// before they are tried, and a new input takes over only once it has sent a
// picture.
#include "tests/app/demo_window.h"

using namespace vdt;

TEST_F(DemoWindow, ABadAddressIsExplainedAndASilentSourceLeavesTheDemoOn) {
    app->startInput(demoChoice());
    ASSERT_TRUE(waitForTrackedPicture()) << app->statusCopy.error;
    Source* demo = app->source.get();

    auto field = findInPanel("##stream");
    ASSERT_TRUE(field) << "no stream address field in the Input panel";
    click(*field);
    type("srt://127.0.0.1");
    EXPECT_EQ(streamAddressProblem(app->streamAddress.data()), "An SRT address needs a port, like srt://host:9000.");
    // "Connect to stream" is disabled and says why when the pointer is on it.
    bool explained = false;
    for (double y = field->y + 20; y < field->y + 140 && !explained; y += 4) {
        frame({{field->x, y}, false});
        explained = tooltipShown();
    }
    EXPECT_TRUE(explained) << "the disabled button has no tooltip";
    saveShot("input-address-without-port.png");

    // A port, but nobody sends there: the demo stays for 10 s, then the
    // panel says the current input was kept.
    // Away from the first click, which a quick machine would make a double
    // click that selects the whole address.
    click(*field + cv::Point2d(20, 0));
    type(":9");
    ASSERT_EQ(streamAddressProblem(app->streamAddress.data()), "");
    auto connect = findInPanel("Connect to stream");
    ASSERT_TRUE(connect);
    click(*connect);
    ASSERT_TRUE(app->trial.source) << "the new input was not tried beside the demo";
    EXPECT_EQ(app->source.get(), demo);
    double started = nowMs();
    bool demoStopped = false;
    framesUntil(
        [&] {
            demoStopped = demoStopped || !app->statusCopy.hasVideo || app->source.get() != demo;
            return !app->trial.source;
        },
        100000);
    double waited = nowMs() - started;
    EXPECT_FALSE(demoStopped) << "the demo stopped while the stream was tried";
    EXPECT_GT(waited, 9000);
    EXPECT_LT(waited, 14000);
    EXPECT_EQ(app->inputNote, "That source sent no picture, so the current input was kept.");
    frame(last);
    saveShot("input-kept-after-silent-source.png");
    EXPECT_EQ(app->currentInput.kind, InputKind::Demo);

    // A source that sends takes over without a gap.
    auto demoButton = findInPanel("Use the demo pitch");
    ASSERT_TRUE(demoButton);
    click(*demoButton);
    uint64_t processed = app->statusCopy.processedFrames;
    EXPECT_TRUE(framesUntil([&] { return app->source.get() != demo && !app->trial.source; }))
        << "the new demo did not take over";
    EXPECT_TRUE(app->inputNote.empty());
    EXPECT_TRUE(framesUntil([&] { return app->statusCopy.processedFrames > processed + 10; }));
    EXPECT_TRUE(app->statusCopy.hasVideo);
}
