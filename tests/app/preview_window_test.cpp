// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The operator window on the demo pitch, in this process, with the pointer
// given to the toolkit as its input events: dragging a graphic in the preview.
#include <gtest/gtest.h>

#include <SDL.h>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

#include <imgui.h>
#include <imgui/backends/imgui_impl_opengl3.h>
#include <imgui/backends/imgui_impl_sdl.h>

#include "compositor/gpu_context.h"
#include "panels/input_panel.h"
#include "panels/operator_frame.h"
#include "panels/operator_view.h"
#include "panels/preview.h"
#include "platform/window_system.h"
#include "tests/app/demo_window.h"

using namespace vdt;

namespace {

// The demo window, with drags that wait while the field is lost.
class PreviewWindow : public DemoWindow {
protected:
    // One frame with the pointer held down at `at`. While the engine has lost
    // the field (on slow frames the demo's camera can run ahead of the
    // tracker) the preview shows no field to drag on and the drag waits; the
    // pointer holds still until the field is found again.
    void dragFrame(cv::Point2d at) {
        frame({at, true});
        for (int i = 0; i < 3000 && !view->preview.view.fieldShown; i++)
            frame({at, true});
    }
};

// The toolkit keeps the pointer on whole pixels.
cv::Point2d pointerSeen() {
    ImVec2 at = ImGui::GetIO().MousePos;
    return {at.x, at.y};
}

cv::Point2d centreOf(const GraphicSettings& graphic) {
    return {graphic.x, graphic.y};
}

} // namespace

TEST_F(PreviewWindow, DraggingTheGraphicsBodyMovesItAndItsHandleFollowsThePointer) {
    app->startInput(demoChoice());
    app->showTab(Tab::Graphic);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;

    const GraphicSettings before = app->scene().graphics[0];
    // The camera may have carried the centre some way from where the last
    // frame showed it, so the press can land metres from the centre.
    auto pressed = pressBeside(5, {6, 4}, DragMove); // the body, beside its centre
    ASSERT_TRUE(pressed);
    cv::Point2d grab = *pressed;
    auto grabbed = groundUnder(view->preview.view, pointerSeen());
    ASSERT_TRUE(grabbed);
    const cv::Point2d held = *grabbed - centreOf(app->scene().graphics[0]);
    for (int step = 1; step <= 20; step++) {
        dragFrame(grab + cv::Point2d(7 * step, 2.5 * step));
        ASSERT_TRUE(view->preview.view.fieldShown) << "the field was not found again, step " << step;
        // Through this frame's mapping the grabbed ground point is under the
        // pointer and handle 5 on the centre. The centre's distance from the
        // pointer on screen is not kept: perspective and the camera's zoom
        // change how long the grabbed metres look.
        const PreviewScene& seen = view->preview.view;
        cv::Point2d centre = centreOf(app->scene().graphics[0]);
        EXPECT_LT(distance(groundToScreen(seen, centre + held), pointerSeen()), 0.05) << "step " << step;
        EXPECT_LT(distance(view->preview.handles[5], groundToScreen(seen, centre)), 0.05) << "step " << step;
    }
    frame({grab + cv::Point2d(140, 50), false});
    EXPECT_EQ(view->preview.dragMode, DragNone);
    const GraphicSettings& after = app->scene().graphics[0];
    EXPECT_GT(std::hypot(after.x - before.x, after.y - before.y), 0.5);
    EXPECT_EQ(after.width, before.width);

    // Once let go, the graphic stays on the ground while the camera moves on.
    for (int i = 0; i < 30; i++)
        frame({grab + cv::Point2d(140, 50), false});
    EXPECT_EQ(app->scene().graphics[0].x, after.x);
    EXPECT_EQ(app->scene().graphics[0].y, after.y);
}

TEST_F(PreviewWindow, ACornerFollowsThePointerOnTheFieldTab) {
    app->startInput(demoChoice());
    app->showTab(Tab::Field);
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;

    auto pressed = pressBeside(3, {0, 0}, 3);
    ASSERT_TRUE(pressed);
    cv::Point2d grab = *pressed;
    for (int step = 1; step <= 10; step++) {
        cv::Point2d at = grab + cv::Point2d(6 * step, -4 * step);
        dragFrame(at);
        ASSERT_TRUE(view->preview.view.fieldShown) << "the field was not found again, step " << step;
        EXPECT_LT(distance(view->preview.handles[3], at), 12) << "step " << step;
    }
    frame({grab + cv::Point2d(60, -40), false});
    EXPECT_EQ(view->preview.dragMode, DragNone);
}
