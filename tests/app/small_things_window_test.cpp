// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Small things of the operator window on the demo: the copy's name, where a
// new picture lands, deselecting, the tab keys and the password's eye.
#include "tests/app/demo_window.h"

#include <filesystem>

#include <opencv2/imgcodecs.hpp>

#include "panels/preview.h"
#include "tracking/field.h"

using namespace vdt;

namespace {

// Tests every outline point against the picture's rectangle on the screen, edges included. With k
// = 0.5, a picture 1280 wide that starts at x = 468 ends at 1108. An absent shape is refused
// before the loop, as having no point outside must not pass for being in sight.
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
    // The second copy counts on to 3 rather than adding a number to a name that has one, as
    // "Sample logo 2 2" would.
    EXPECT_EQ(app->graphics().contents[1].name, "Sample logo 2");
    EXPECT_EQ(app->graphics().contents[2].name, "Sample logo 3");

    // On a large rectangle the placing rule puts a new picture out of sight;
    // on a still picture the test sees what the placing saw.
    ASSERT_TRUE(holdTrackedPicture());
    app->setFieldSizeLeavingGraphics(105, 68);
    // A condition that never holds turns framesUntil into a plain count of frames, here three for
    // the new field size to reach the preview.
    framesUntil([] { return false; }, 3);
    std::string path = std::string(::testing::TempDir()) + "/wide banner.png";
    ASSERT_TRUE(cv::imwrite(path, cv::Mat(100, 800, CV_8UC4, cv::Scalar(40, 200, 250, 255))));
    app->openFile(path);
    // The file can go at once, because openFile must have read the picture by its return: the
    // count is checked with no frame in between.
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
    // Goes from the picture to the screen and on to the ground, which gives the field position
    // shown at the picture's middle. The result is optional, so it is checked before use.
    auto middle = groundUnder(seen, pictureToScreen(seen, {0.5 * seen.width, 0.5 * seen.height}));
    ASSERT_TRUE(middle);
    GraphicSettings first = app->scene().graphics[0];
    first.x = float(middle->x);
    first.y = float(middle->y);
    first.width = 6;
    app->changeGraphic(0, first);
    framesUntil([] { return false; }, 3);
    // The panel says what the preview shows: with nothing selected the
    // selected graphic's own buttons go.
    const char* choose = "Choose another picture for it";
    auto chooseAt = findInPanel(choose);
    ASSERT_TRUE(chooseAt);
    auto chooseShown = [&] {
        // HoveredId is set while a frame is drawn, so the pointer is put on the remembered spot
        // and a frame run first. Without the button nothing there has its id, and the answer is
        // false.
        frame({*chooseAt, false});
        return GImGui->HoveredId == windowNamed("operator/panel")->GetID(choose);
    };
    // 5 % across and 95 % down the picture, near its lower left corner and well away from the
    // graphic just placed in the middle.
    cv::Point2d emptyPitch(seen.x + seen.k * seen.width * 0.05, seen.y + seen.k * seen.height * 0.95);
    click(emptyPitch);
    EXPECT_TRUE(view->preview.deselected) << "a click on empty pitch kept the selection";
    EXPECT_EQ(view->preview.dragMode, DragNone);
    EXPECT_FALSE(chooseShown()) << "the panel still shows a graphic as selected";
    auto pressed = pressBeside(7, {0, 0}, DragMove); // the first graphic's centre
    ASSERT_TRUE(pressed);
    // Lets the button go where it was pressed, so that the press ends as a click and does not move
    // the graphic.
    frame({*pressed, false});
    EXPECT_FALSE(view->preview.deselected) << "a click on the graphic did not select it again";
    EXPECT_TRUE(chooseShown());

    // The list's row of the same graphic selects it again too.
    click(emptyPitch);
    // Without this the row's check below would pass even if clicking the row did nothing.
    ASSERT_TRUE(view->preview.deselected);
    ImGuiWindow* panel = windowNamed("operator/panel");
    int row = 0;
    // Builds the id as Dear ImGui does for a label inside PushID(0): the panel's id seeds the hash
    // of the row number, and that seeds the hash of the name. A change in how the list nests its
    // ids has to be followed here.
    ImGuiID rowId = ImHashStr(app->graphics().contents[0].name.c_str(), 0, ImHashData(&row, sizeof row, panel->ID));
    std::optional<cv::Point2d> rowAt;
    for (double y = 8; y < 400 && !rowAt; y += 4) {
        frame({{112 + 170, y}, false});
        if (GImGui->HoveredId == rowId)
            rowAt = cv::Point2d(112 + 170, y);
    }
    ASSERT_TRUE(rowAt) << "the list has no row for the first graphic";
    click(*rowAt);
    EXPECT_FALSE(view->preview.deselected) << "the list's row did not select the graphic again";
    EXPECT_TRUE(chooseShown());

    // Starting from Graphic, each key asks for a tab other than the one showing, so a key that did
    // nothing would be noticed.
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
    // Starts from what the panel holds now, so that only the RTSP mode differs when the settings
    // are handed back.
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

TEST_F(DemoWindow, EachTabsPanelOpensAtItsTop) {
    app->startInput(demoChoice());
    // The first entry is only the starting point. Field comes again at the end, so a tab visited
    // before is also checked for having kept its old scroll position.
    const int order[] = {1, 3, 2, 0, 1}; // Field, Output, Graphic, Input, Field
    click(tabAt(order[0]));
    for (size_t i = 1; i < std::size(order); i++) {
        ImGuiWindow* panel = windowNamed("operator/panel");
        ImGui::SetScrollY(panel, panel->ScrollMax.y);
        // Dear ImGui applies a scroll request when the window is next begun, so frames must pass
        // before the tab is changed.
        framesUntil([] { return false; }, 2);
        click(tabAt(order[i]));
        panel = windowNamed("operator/panel");
        EXPECT_EQ(panel->Scroll.y, 0) << "tab " << order[i] << " opened where tab " << order[i - 1]
                                      << " was scrolled to";
    }
}

TEST_F(DemoWindow, TheStandardSizeListStartsWithItsFirstSize) {
    app->startInput(demoChoice());
    app->showTab(Tab::Field);
    auto combo = findInPanel("##size");
    ASSERT_TRUE(combo);
    click(*combo);
    frame(last); // the list takes its size and place
    ImGuiWindow* list = windowNamed("##Combo_");
    ASSERT_TRUE(list) << "the list did not open";
    double top = list->Pos.y, x = list->Pos.x + list->Size.x / 2;
    // Where the pointer first lies on each of the first two rows, going down.
    std::vector<double> rows;
    // The row looked for is the one after those found so far, so the second is sought only once
    // the first was met. The limit of two also ends the search.
    for (double y = top; y < top + 80 && rows.size() < 2; y += 1) {
        frame({{x, y}, false});
        if (GImGui->HoveredId == list->GetID(standardSizes[rows.size()].name))
            rows.push_back(y);
    }
    ASSERT_EQ(rows.size(), 2u) << "the first sizes are not at the list's top";
    // If the first row begins 8 pixels down and the second 25, the rows are 17 apart and 8 is
    // below 8.5. A blank row in front would make it 25 against 8.5 and fail.
    EXPECT_LT(rows[0] - top, (rows[1] - rows[0]) / 2) << "the list starts with a blank row";
}

TEST_F(DemoWindow, OutlinesAndHandlesStayOffTheBarsBesideThePicture) {
    app->startInput(demoChoice());
    app->showTab(Tab::Graphic);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    // A screen graphic at the picture's top reaches up into the bar above it.
    GraphicSettings graphic = app->scene().graphics[0];
    graphic.onScreen = true;
    graphic.screenX = 0.5f;
    // Zero places the graphic at the picture's upper edge, where an outline drawn without clipping
    // would run into the bar.
    graphic.screenY = 0.0f;
    graphic.screenWidth = 0.5f;
    app->changeGraphic(0, graphic);
    framesUntil([] { return false; }, 3);
    const PreviewScene& seen = view->preview.view;
    int barTop = 24 + 10, barBottom = int(seen.y) - 2;
    ASSERT_GT(barBottom - barTop, 20) << "the picture has no bar above it in this window";
    saveShot("graphic-bars.png");
    cv::Mat shot = cv::imread(std::string(VDT_BUILD_DIR) + "/graphic-bars.png");
    ASSERT_FALSE(shot.empty());
    // Kept 20 pixels in from the picture's left and right sides, and clear of its upper edge, so
    // that only the bar's background is measured.
    cv::Rect bar(int(seen.x) + 20, barTop, int(seen.k * seen.width) - 40, barBottom - barTop);
    cv::Mat difference;
    cv::absdiff(shot(bar), cv::Scalar(0x0D, 0x0B, 0x0A), difference); // the preview's background, as BGR
    double worst = 0;
    // minMaxLoc takes a single channel, so the three are laid side by side by reshape. The worst
    // value is then the largest deviation of any one colour channel.
    cv::minMaxLoc(difference.reshape(1), nullptr, &worst);
    EXPECT_LE(worst, 3) << "something is drawn over the bar above the picture";
}
