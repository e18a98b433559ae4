// Small things of the operator window on the demo: the copy's name, where a
// new picture lands, deselecting, the tab keys and the password's eye.
#include "tests/app/demo_window.h"

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "panels/preview.h"

using namespace vdt;

namespace {

bool wholeInPicture(const OperatorView& window) {
    const PreviewScene& view = window.preview.view;
    auto shapes = graphicShapes(window, view);
    const GraphicShape& shape = shapes.at(window.session.graphics().selected);
    if (shape.kind == ShapeKind::Absent)
        return false;
    for (const cv::Point2d& p : shape.outline)
        if (p.x < view.x || p.y < view.y || p.x > view.x + view.k * view.width || p.y > view.y + view.k * view.height)
            return false;
    return true;
}

} // namespace

TEST_F(DemoWindow, CopiesAreNumberedAndANewPictureLandsInSight) {
    app->startInput(demoChoice());
    app->showTab(Tab::Graphic);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    auto copy = findInPanel("Copy", 112 + 60);
    ASSERT_TRUE(copy);
    click(*copy);
    copy = findInPanel("Copy", 112 + 60); // the list above it grew by a row
    ASSERT_TRUE(copy);
    click(*copy);
    ASSERT_EQ(app->graphics().contents.size(), 3u);
    EXPECT_EQ(app->graphics().contents[1].name, "Sample logo 2");
    EXPECT_EQ(app->graphics().contents[2].name, "Sample logo 3");

    // On a large rectangle the placing rule puts a new picture out of sight;
    // on a still picture the test sees what the placing saw.
    ASSERT_TRUE(holdTrackedPicture());
    app->setFieldSizeLeavingGraphics(105, 68);
    framesUntil([] { return false; }, 3);
    std::string path = std::string(::testing::TempDir()) + "/wide banner.png";
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(100, 800, CV_8UC4, cv::Scalar(40, 200, 250, 255))));
    app->openFile(path);
    std::filesystem::remove(path);
    ASSERT_EQ(app->graphics().contents.size(), 4u) << app->graphics().graphicMessage;
    frame(last);
    EXPECT_TRUE(wholeInPicture(*view)) << "the new picture is not whole in the picture";
}

TEST_F(DemoWindow, EmptyPitchDeselectsAndTheNumberKeysChooseTabs) {
    app->startInput(demoChoice());
    app->showTab(Tab::Graphic);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    ASSERT_TRUE(holdTrackedPicture());
    const PreviewScene& seen = view->preview.view;
    auto middle = groundUnder(seen, pictureToScreen(seen, {0.5 * seen.width, 0.5 * seen.height}));
    ASSERT_TRUE(middle);
    GraphicSettings first = app->scene().graphics[0];
    first.x = float(middle->x);
    first.y = float(middle->y);
    first.width = 6;
    app->changeGraphic(0, first);
    framesUntil([] { return false; }, 3);
    cv::Point2d emptyPitch(seen.x + seen.k * seen.width * 0.05, seen.y + seen.k * seen.height * 0.95);
    click(emptyPitch);
    EXPECT_TRUE(view->preview.deselected) << "a click on empty pitch kept the selection";
    EXPECT_EQ(view->preview.dragMode, DragNone);
    auto pressed = pressBeside(7, {0, 0}, DragMove); // the first graphic's centre
    ASSERT_TRUE(pressed);
    frame({*pressed, false});
    EXPECT_FALSE(view->preview.deselected) << "a click on the graphic did not select it again";

    const std::pair<SDL_Scancode, Tab> keys[] = {{SDL_SCANCODE_2, Tab::Field},
                                                 {SDL_SCANCODE_4, Tab::Output},
                                                 {SDL_SCANCODE_3, Tab::Graphic},
                                                 {SDL_SCANCODE_1, Tab::Input}};
    for (auto [code, tab] : keys) {
        key(code);
        EXPECT_EQ(app->tab(), tab) << "key " << SDL_GetScancodeName(code);
    }
}

TEST_F(DemoWindow, ThePasswordsEyeShowsAndHidesIt) {
    app->startInput(demoChoice());
    OutputSettings outputs = typedOutputSettings(app->outputPanel());
    outputs.rtspMode = RtspMode::Server;
    app->changeOutputSettings(outputs);
    click(tabAt(3));
    ASSERT_EQ(app->tab(), Tab::Output);
    auto eye = findInPanel("##eye", 112 + 340 - 16 - 24);
    ASSERT_TRUE(eye) << "no eye beside the password";
    EXPECT_FALSE(app->outputPanel().showPassword);
    click(*eye);
    EXPECT_TRUE(app->outputPanel().showPassword);
    click(*eye);
    EXPECT_FALSE(app->outputPanel().showPassword);
}
