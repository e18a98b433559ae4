// Calibrating on the moving demo camera in the operator window: holding the
// picture, corners that are refused, and the grade after the corners moved.
#include "tests/app/demo_window.h"

#include "frame/frame.h"
#include "panels/preview.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

cv::Mat lumaCopy(const FramePtr& frame) {
    return frame ? lumaOf(*frame).clone() : cv::Mat();
}

std::string gradeShown(const OperatorSession& app) {
    bool registered = app.status().registeredFrames >= app.registeredNeeded();
    return statusBarValues(true, app.status(), false, registered)[2].text;
}

} // namespace

TEST_F(DemoWindow, HoldingThePictureKeepsThePreviewStillWhileTrackingAndTheOutputGoOn) {
    app->startInput(demoChoice());
    auto output = std::make_shared<FrameSlot>();
    app->engine().setOutputs({output});
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    click(tabAt(1)); // Field
    ASSERT_EQ(app->tab(), Tab::Field);

    ASSERT_TRUE(holdTrackedPicture()) << "Space did not hold the picture";
    ASSERT_TRUE(app->scene().holdPicture);
    cornersInView();
    Homography heldView = app->status().tracking.homography;
    cv::Point2d corner = view->preview.handles[0];
    uint64_t processed = app->status().processedFrames, registered = app->status().registeredFrames;
    cv::Mat firstOut = lumaCopy(output->take(nowMs() + 2000));
    framesUntil([] { return false; }, 40);
    cv::Mat laterOut = lumaCopy(output->take(nowMs() + 2000));

    EXPECT_GT(app->status().processedFrames, processed + 5) << "the engine stopped while held";
    EXPECT_EQ(app->status().tracking.homography, heldView) << "the held frame's camera changed";
    EXPECT_GT(app->status().registeredFrames, registered + 5) << "tracking stopped while held";
    EXPECT_LT(distance(view->preview.handles[0], corner), 0.01) << "the corner moved on screen while held";
    ASSERT_FALSE(firstOut.empty());
    ASSERT_FALSE(laterOut.empty());
    EXPECT_GT(cv::norm(firstOut, laterOut, cv::NORM_L1) / double(firstOut.total()), 0.5)
        << "the outputs stopped with the held picture";

    // A corner dragged on the held picture stays exactly under the pointer,
    // and the grade comes back once live pictures are registered against
    // the new corners, the picture still held.
    auto pressed = pressBeside(0, {0, 0}, 0);
    ASSERT_TRUE(pressed);
    for (int step = 1; step <= 10; step++)
        frame({*pressed + cv::Point2d(-3 * step, -2 * step), true});
    frame({*pressed + cv::Point2d(-30, -20), false});
    saveShot("field-page-held.png");
    EXPECT_LT(distance(view->preview.handles[0], *pressed + cv::Point2d(-30, -20)), 1.5);
    EXPECT_TRUE(framesUntil([&] { return gradeShown(*app) == "Good"; }, 100))
        << "the live pictures registered against the new corners did not bring the grade back";
    EXPECT_TRUE(app->status().held);

    // Another tab shows that the picture is held, and its sign lets it go.
    click(tabAt(2)); // Graphics
    ASSERT_EQ(app->tab(), Tab::Graphic);
    EXPECT_TRUE(app->scene().holdPicture) << "leaving the Field tab let the picture go";
    ImGui::ActivateItem(ImGui::FindWindowByName("operator")->GetID("###heldSign"));
    framesUntil([] { return false; }, 2);
    EXPECT_FALSE(app->scene().holdPicture) << "the sign of the held picture is not on the Graphics tab";
    EXPECT_TRUE(framesUntil([&] {
        return !app->status().held && app->status().tracking.tracked &&
               app->status().registeredFrames >= app->registeredNeeded();
    })) << "tracking did not go on after the hold";
    EXPECT_NE(app->status().tracking.homography, heldView) << "the preview stayed on the held frame";
}

TEST_F(DemoWindow, CornersInTheBlackBarsOrWithTheHorizonBelowAreRefusedWithAMessage) {
    app->startInput(demoChoice());
    app->showTab(Tab::Field);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    ASSERT_TRUE(holdTrackedPicture());
    cornersInView();
    const Corners before = app->scene().corners;

    // Up into the bar above the letterboxed picture.
    auto pressed = pressBeside(0, {0, 0}, 0);
    ASSERT_TRUE(pressed);
    double barY = view->preview.view.y - 8;
    ASSERT_GT(barY, 24) << "the picture has no bar above it in this window";
    for (int step = 1; step <= 10; step++)
        frame({{pressed->x, pressed->y + (barY - pressed->y) * step / 10}, true});
    EXPECT_EQ(view->preview.refusal, CornerRefusal::OutsidePicture);
    EXPECT_GT(app->scene().corners[0].y, 0) << "the corner went into the bar";
    frame({{pressed->x, barY}, false});
    EXPECT_EQ(view->preview.refusal, CornerRefusal::OutsidePicture) << "the message went with the release";

    // Back, then far left: the top side grows longer than the bottom one
    // and the sides would meet below the rectangle.
    app->setCorners(before);
    framesUntil([] { return false; }, 3);
    pressed = pressBeside(0, {0, 0}, 0);
    ASSERT_TRUE(pressed);
    EXPECT_EQ(view->preview.refusal, CornerRefusal::None) << "a new press keeps the old message";
    double left = view->preview.view.x + 4;
    for (int step = 1; step <= 20; step++)
        frame({{pressed->x + (left - pressed->x) * step / 20, pressed->y}, true});
    frame({{left, pressed->y}, false});
    EXPECT_EQ(view->preview.refusal, CornerRefusal::Horizon);
    EXPECT_TRUE(horizonAboveCorners(app->scene().corners, app->status().frameHeight))
        << "the corners kept have the horizon below them";
    EXPECT_LT(app->scene().corners[0].x, before[0].x) << "the corner did not move as far as it could";
    EXPECT_STREQ(cornerRefusalText(CornerRefusal::Horizon),
                 "Those corners would put the horizon across or below the rectangle, so the last good corners "
                 "were kept.");
}
