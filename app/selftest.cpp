// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The self-test's steps: a table of drags over the preview's handles, each
// counted in passes of the main loop from -10 to 44:
//   -10       once the field is tracked, the scene is put back to a known state
//   -10..-1   the step's tab is selected; -1 waits for tracking
//   0..4      the handle and the values are noted; the button goes down at 4
//   5         a press that started no drag of that handle is let go, and the
//             step starts again from the scene its preparation left
//   7..       the pointer moves from the handle, reaching the whole move at 26;
//             it keeps to the picture point pressed as the camera moves
//   38        a drag that saw a frame without the field starts its step again;
//             otherwise, once a frame has the field, the step is judged, its
//             line written, the button goes up
// Then the corners are put on the demo's penalty area, the picture is held,
// the field scanned again and the picture let go, judged against the demo's
// own penalty area; then the setup is saved, changed, opened again and compared.
#include "app/selftest.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/measure.h"
#include "frame/log.h"
#include "inputs/demo.h"
#include "panels/graphics_panel_view.h"
#include "panels/operator_view.h"
#include "panels/preview.h"
#include "session/setup_actions.h"

namespace vdt {

namespace {

constexpr int firstCount = -10, pressCount = 4, moveCount = 6, judgeCount = 38, lastSentCount = 40, lastCount = 44;
constexpr int saveAndOpenPasses = 400;
// A loaded machine may lose the moving demo for a few seconds: the judgement
// waits that long for the field, but not for ever.
constexpr int maxJudgementWaits = 900, maxPressRetries = 3;

// The drag a press on each handle starts: a corner, turning, moving, the
// resize corner (1, 1), moving after selecting, the post.
int dragModeFor(int handle) {
    switch (handle) {
    case 6:
        return 2;
    case 7:
        return DragMove;
    default:
        return handle;
    }
}

bool fieldTracked(const OperatorView& ui) {
    return ui.session.source() && ui.session.status().hasVideo && ui.session.status().tracking.tracked &&
           ui.session.status().frameWidth > 0;
}

double groundDistance(const GraphicSettings& a, const GraphicSettings& b) {
    return std::hypot(double(a.x) - b.x, double(a.y) - b.y);
}

bool samePlace(const GraphicSettings& a, const GraphicSettings& b) {
    return a.x == b.x && a.y == b.y;
}

SelfTestValues noteValues(const OperatorView& ui) {
    SelfTestValues values;
    const auto& graphics = ui.session.scene().graphics;
    values.graphicCount = graphics.size();
    values.selected = ui.session.graphics().selected;
    if (!graphics.empty()) {
        values.selectedGraphic = graphics[std::min(values.selected, graphics.size() - 1)];
        values.first = graphics.front();
        values.last = graphics.back();
    }
    values.corner0 = ui.session.scene().corners[0];
    values.postHeight = ui.session.scene().postHeight;
    values.postLean = ui.session.scene().postLean;
    return values;
}

// The default corners for the frame, expressed in the reference picture so
// that they show at their default place in the current one: through the
// preview's own mapping of the frame on screen.
void resetFieldWhereItShows(OperatorView& ui) {
    const EngineStatus& status = ui.session.status();
    ui.session.resetCorners();
    PreviewScene view = ui.preview.view;
    view.tracking = toMatx(status.tracking.homography);
    view.lens = status.lensNow;
    Corners corners = defaultCorners(status.frameWidth, status.frameHeight);
    for (auto& corner : corners) {
        cv::Point2d reference = screenToReference(view, pictureToScreen(view, cv::Point2d(corner)));
        corner = cv::Point2f(float(reference.x), float(reference.y));
    }
    ui.session.setCorners(corners);
}

// The preview's mapping of the last pass with the newest status: what the
// coming pass will draw. The picture moves with the camera between passes.
PreviewScene freshView(OperatorView& ui) {
    const PreviewScene& last = ui.preview.view;
    if (last.k <= 0)
        return last;
    EngineStatus status = ui.session.engine().readStatus();
    return previewScene(ui.session.scene(), status, last.x, last.y, last.k * last.width, last.k * last.height);
}

// Where the handle shows in the coming pass, so that the press lands on it.
cv::Point2d handleNow(OperatorView& ui, const PreviewScene& view, int handle) {
    if (view.k <= 0)
        return ui.preview.handles[size_t(handle)];
    PreviewState state = ui.preview;
    publishHandles(state, view, ui.session.scene().corners, graphicShapes(ui, view), ui.session.graphics().selected);
    return state.handles[size_t(handle)];
}

// Whether the handle sits on the picture and moves with it: everything but a
// screen graphic's handles.
bool handleOnPicture(const OperatorView& ui, int handle) {
    const auto& graphics = ui.session.scene().graphics;
    if (handle == 5 || handle == 6) {
        size_t selected = ui.session.graphics().selected;
        return selected >= graphics.size() || !graphics[selected].onScreen;
    }
    if (handle == 7)
        return graphics.empty() || !graphics[0].onScreen;
    return true;
}

void placeFlat(GraphicSettings& graphic, float x, float y, float width) {
    graphic.x = x;
    graphic.y = y;
    graphic.width = width;
    graphic.turn = 0;
    graphic.bend = 0;
}

// The newest frame with the status the engine published with it.
std::pair<FramePtr, EngineStatus> newestWithStatus(Pipeline& engine) {
    for (;;) {
        EngineStatus before = engine.readStatus();
        FramePtr frame = engine.latest();
        EngineStatus after = engine.readStatus();
        if (!frame || before.processedFrames == after.processedFrames)
            return {frame, after};
    }
}

double demoSeconds(const VideoFrame& frame) {
    return double(frame.number - 1) / DemoMode{}.rate;
}

// The demo's penalty area in the newest frame, taken back into the scan's
// reference picture through that frame's tracking.
Corners cornersOnTruth(Pipeline& engine, const DemoScene& demo) {
    auto [frame, status] = newestWithStatus(engine);
    Corners truth = demoPenaltyArea(demo, frame ? demoSeconds(*frame) : 0), corners;
    cv::Matx33d back = toMatx(status.tracking.homography).inv();
    for (size_t i = 0; i < 4; i++) {
        cv::Vec3d p = back * cv::Vec3d(truth[i].x, truth[i].y, 1);
        corners[i] = cv::Point2f(float(p[0] / p[2]), float(p[1] / p[2]));
    }
    return corners;
}

// How far the corners, where the preview shows them on the newest frame, lie
// from the demo's penalty area in it, in pixels: the largest of the four.
double truthError(Pipeline& engine, const SceneSettings& scene, const DemoScene& demo) {
    auto [frame, status] = newestWithStatus(engine);
    if (!frame)
        return 1e9;
    auto seen = cornersInPicture(scene.corners, status.tracking.homography, status.lensNow,
                                 {status.frameWidth, status.frameHeight});
    Corners truth = demoPenaltyArea(demo, demoSeconds(*frame));
    double largest = 0;
    for (size_t i = 0; i < 4; i++)
        largest = std::max(largest, double(cv::norm(seen[i] - truth[i])));
    return largest;
}

bool sameGraphic(const GraphicSettings& a, const GraphicSettings& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.turn == b.turn && a.bend == b.bend &&
           a.standAngle == b.standAngle && a.thickness == b.thickness && a.onScreen == b.onScreen &&
           a.screenX == b.screenX && a.screenY == b.screenY && a.screenWidth == b.screenWidth;
}

} // namespace

const std::vector<SelfTestStep>& selfTestSteps() {
    static const std::vector<SelfTestStep> steps = {
        {"drag the graphic", 2, 5, -90, -60},
        {"turn the graphic", 2, 4, -10, 50},
        {"resize the graphic", 2, 6, 40, 25},
        {"drag a field corner", 1, 0, -40, -20},
        {"select another graphic and drag it", 2, 7, 60, 50},
        {"drag a scoreboard on the screen", 2, 5, 80, 60},
        {"resize the scoreboard", 2, 6, 40, 4},
        {"drag a standing graphic", 2, 5, 70, 30},
        {"turn a standing graphic", 2, 4, -10, 40},
        {"resize a standing graphic", 2, 6, 40, 10},
        {"match a real post", 1, 8, 8, -60},
    };
    return steps;
}

bool selfTestPassed(int step, const SelfTestValues& before, const SelfTestValues& after, double handleDistance) {
    const GraphicSettings& was = before.selectedGraphic;
    const GraphicSettings& now = after.selectedGraphic;
    double turned = std::abs(double(now.turn) - was.turn);
    bool grew = now.width > was.width * 1.05f;
    switch (step) {
    case 0:
        return handleDistance <= 12 && groundDistance(now, was) > 0.5;
    case 1:
        return turned > 3;
    case 2:
        return grew;
    case 3:
        return handleDistance <= 12 && cv::norm(after.corner0 - before.corner0) > 5;
    case 4:
        return handleDistance <= 25 && after.graphicCount == 2 && after.selected == 0 &&
               groundDistance(after.first, before.first) > 0.5 && samePlace(after.last, before.last);
    case 5:
        return handleDistance <= 3 &&
               std::hypot(double(now.screenX) - was.screenX, double(now.screenY) - was.screenY) > 0.03 &&
               samePlace(after.first, before.first);
    case 6:
        return now.screenWidth > was.screenWidth * 1.05f && now.screenX == was.screenX;
    case 7:
        return handleDistance <= 25 && groundDistance(now, was) > 0.5 && now.width == was.width;
    case 8:
        return turned > 3 && now.x == was.x;
    case 9:
        return grew && now.x == was.x;
    case 10:
        return handleDistance <= 12 && (after.postHeight != 1 || after.postLean != 0);
    default:
        return false;
    }
}

std::string selfTestLine(const char* name, bool passed, double handleDistance, const SelfTestValues& after) {
    const GraphicSettings& graphic = after.selectedGraphic;
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %s (handle is %.1f px from the pointer; position %.2f, %.2f, width %.2f, turn %.1f; posts "
                  "%.0f %%, %.1f degrees)\n",
                  name, passed ? "ok" : "FAILED", handleDistance, graphic.x, graphic.y, graphic.width, graphic.turn,
                  after.postHeight * 100.0, after.postLean);
    return line;
}

SelfTest::Pointer SelfTest::pass(OperatorView& ui) {
    if (phase != Phase::Done)
        passCount++;
    if (phase == Phase::Steps)
        stepPass(ui);
    else if (phase == Phase::HoldAndRescan)
        holdAndRescanPass(ui);
    else if (phase != Phase::Done)
        saveAndOpenPass(ui);
    return pointer;
}

void SelfTest::stepPass(OperatorView& ui) {
    const SelfTestStep& row = selfTestSteps()[size_t(step)];
    if (count < 0) {
        ui.session.showTab(Tab(row.tab));
        if (count == firstCount && fieldTracked(ui))
            prepare(ui, step);
        else if (count == firstCount || (count == -1 && !fieldTracked(ui)))
            return;
    } else if (count <= pressCount) {
        PreviewScene view = freshView(ui);
        handleAtPress = handleNow(ui, view, row.handle);
        // The drag runs over the picture point pressed, wherever the camera takes it.
        anchorOnScreen = handleAtPress;
        anchored = view.tracked && handleOnPicture(ui, row.handle);
        if (anchored)
            anchor = screenToReference(view, handleAtPress);
        before = noteValues(ui);
        fieldLost = false;
        pointer = {float(handleAtPress.x), float(handleAtPress.y), count == pressCount};
    } else if (count == pressCount + 1 && ui.preview.dragMode != dragModeFor(row.handle) &&
               pressRetries < maxPressRetries) {
        // The frame that took the press showed another picture than the pass
        // that placed the pointer (a newer one, or one without the field), and
        // the press missed: let go, and start again from the step's scene, put
        // where it shows in the picture of then.
        pressRetries++;
        logLine("selftest", std::string(row.name) + ": the press missed its handle; the step starts again (" +
                                std::to_string(pressRetries) + " of " + std::to_string(maxPressRetries) + ").");
        pointer.down = false;
        count = firstCount;
        return;
    } else if (count == judgeCount && fieldLost && pressRetries < maxPressRetries) {
        // A frame without the field moved nothing on the ground, and once it
        // is found again the camera has moved on: the drag says nothing, so
        // the step starts again, as after a missed press.
        pressRetries++;
        logLine("selftest", std::string(row.name) + ": the field was lost during the drag; the step starts again (" +
                                std::to_string(pressRetries) + " of " + std::to_string(maxPressRetries) + ").");
        pointer.down = false;
        count = firstCount;
        return;
    } else if (count == judgeCount && anchored && !ui.preview.view.fieldShown && judgementWaits < maxJudgementWaits) {
        // A frame without tracking shows nothing on the ground: the judgement
        // waits, the button held, for one that has the field, and the pointer
        // stays on its picture point, so that the drag goes on from there.
        judgementWaits++;
        movePointer(ui, row, 1);
        return;
    } else if (count == judgeCount) {
        if (judgementWaits > 0)
            logLine("selftest", std::string(row.name) + ": the judgement waited " + std::to_string(judgementWaits) +
                                    " passes for a frame with the field.");
        judgementWaits = 0;
        pressRetries = 0;
        judge(ui, step); // against the pointer the last pass showed
        pointer.down = false;
    } else if (count < lastSentCount) {
        fieldLost = fieldLost || (anchored && !ui.preview.view.fieldShown);
        movePointer(ui, row, std::min(std::max(count - moveCount, 0) / 20.0, 1.0));
    }
    if (++count <= lastCount)
        return;
    count = firstCount;
    if (++step == int(selfTestSteps().size()))
        phase = Phase::HoldAndRescan;
}

// The corners on the demo's penalty area; the picture held; the field
// scanned again from the held frame; the picture let go. The corners must
// stay on the penalty area on the held frame and on the live pictures after.
void SelfTest::holdAndRescanPass(OperatorView& ui) {
    if (++rescanPasses > maxJudgementWaits) {
        logLine("selftest", "Holding, scanning again and letting go did not finish within " +
                                std::to_string(maxJudgementWaits) + " passes (stage " + std::to_string(rescanStage) +
                                ").");
        ui.session.setHoldPicture(false);
        finishHoldAndRescan(ui, false, "did not finish");
        return;
    }
    const EngineStatus& status = ui.session.status();
    bool followed = ui.session.scene().generationSeen == status.generation;
    switch (rescanStage) {
    case 0:
        ui.session.showTab(Tab::Field);
        if (!fieldTracked(ui) || !followed || status.held)
            return;
        truth = std::make_shared<DemoScene>(buildDemoScene(status.frameWidth, status.frameHeight, false, 0));
        ui.session.setCorners(cornersOnTruth(ui.session.engine(), *truth));
        rescanStage = 1;
        return;
    case 1:
        ui.session.setHoldPicture(true);
        if (!status.held)
            return;
        rescanGeneration = status.generation;
        ui.session.rescan();
        rescanStage = 2;
        return;
    case 2:
        if (status.generation == rescanGeneration || !followed || !status.tracking.tracked)
            return;
        heldError = truthError(ui.session.engine(), ui.session.scene(), *truth);
        ui.session.setHoldPicture(false);
        rescanStage = 3;
        rescanPasses = 0;
        return;
    default:
        if (status.held || !fieldTracked(ui) || ++rescanStage < 3 + 15)
            return; // fifteen passes after the release, tracked
        double liveError = truthError(ui.session.engine(), ui.session.scene(), *truth);
        char figures[160];
        std::snprintf(figures, sizeof figures,
                      "corners %.2f px from the penalty area on the held frame, %.2f px after the release", heldError,
                      liveError);
        finishHoldAndRescan(ui, heldError < 2 && liveError < 2 && status.generation == rescanGeneration + 1, figures);
    }
}

void SelfTest::finishHoldAndRescan(OperatorView& ui, bool passed, const std::string& figures) {
    text += "hold, scan again, release: " + std::string(passed ? "ok" : "FAILED") + " (" + figures + ")\n";
    if (!passed)
        failed++;
    truth.reset();
    startSaving(ui);
}

void SelfTest::startSaving(OperatorView& ui) {
    phase = Phase::Saving;
    saved = noteValues(ui);
    savedCorners = ui.session.scene().corners;
    checkPasses = 0;
    ui.session.saveSetup(setupFile);
}

void SelfTest::movePointer(OperatorView& ui, const SelfTestStep& row, double g) {
    // A frame without tracking leaves the point where it last showed.
    if (PreviewScene view = freshView(ui); anchored && view.tracked)
        anchorOnScreen = referenceToScreen(view, anchor);
    pointer.x = float(anchorOnScreen.x + row.moveX * ui.scale * g);
    pointer.y = float(anchorOnScreen.y + row.moveY * ui.scale * g);
}

void SelfTest::prepare(OperatorView& ui, int which) {
    resetFieldWhereItShows(ui);
    if (pressRetries > 0) {
        // Again after a missed press: the graphics as they were prepared.
        for (size_t i = 0; i < preparedGraphics.size(); i++)
            ui.session.changeGraphic(i, preparedGraphics[i]);
        ui.session.selectGraphic(preparedSelection);
        ui.preview.postTool = which == 10;
        return;
    }
    finishPreparing(ui, which);
    preparedGraphics = ui.session.scene().graphics;
    preparedSelection = ui.session.graphics().selected;
}

void SelfTest::finishPreparing(OperatorView& ui, int which) {
    if (ui.session.scene().graphics.empty())
        return;
    GraphicSettings first = ui.session.scene().graphics[0];
    if (which == 4)
        placeFlat(first, 5, 6, 6);
    else
        placeFlat(first, 10, 6, 10);
    if (which == 7) {
        first.standAngle = 90;
        first.thickness = 0.3f;
        first.width = 6;
    }
    ui.session.changeGraphic(0, first);
    switch (which) {
    case 4:
        if (ui.session.copySelected()) {
            size_t copy = ui.session.graphics().selected;
            GraphicSettings graphic = ui.session.scene().graphics[copy];
            placeFlat(graphic, 15, 6, 6);
            ui.session.changeGraphic(copy, graphic);
        }
        break;
    case 5:
        ui.session.addBoard();
        break;
    case 7:
        ui.session.selectGraphic(0);
        break;
    case 10:
        ui.preview.postTool = true; // as the Field panel's "match a real post" arms it
        break;
    default:
        break;
    }
}

void SelfTest::judge(OperatorView& ui, int which) {
    const SelfTestStep& row = selfTestSteps()[size_t(which)];
    cv::Point2d handle = ui.preview.handles[size_t(row.handle)];
    double distance = std::hypot(handle.x - pointer.x, handle.y - pointer.y) / ui.scale;
    SelfTestValues after = noteValues(ui);
    bool passed = selfTestPassed(which, before, after, distance);
    text += selfTestLine(row.name, passed, distance, after);
    if (!passed)
        failed++;
}

void SelfTest::saveAndOpenPass(OperatorView& ui) {
    if (++checkPasses > saveAndOpenPasses) {
        logLine("selftest",
                "The save-and-open check did not finish within " + std::to_string(saveAndOpenPasses) + " passes.");
        finishCheck(ui, false);
        return;
    }
    if (phase == Phase::Saving) {
        if (ui.session.saving())
            return; // the save runs; its answer is taken by the operator frame
        if (ui.session.message() != "Setup saved") {
            logLine("selftest", "Saving " + std::string(setupFile) + ": " + ui.session.message());
            finishCheck(ui, false);
            return;
        }
        if (!ui.session.scene().graphics.empty()) {
            GraphicSettings first = ui.session.scene().graphics[0];
            placeFlat(first, 10, 6, 10);
            first.standAngle = 0;
            first.thickness = 0;
            ui.session.changeGraphic(0, first);
        }
        Corners corners = ui.session.scene().corners;
        corners[0].x += 60;
        ui.session.setCorners(corners);
        ui.session.setUpright(1, ui.session.scene().postLean);
        ui.session.openSetup(setupFile);
        phase = Phase::Opening;
        return;
    }
    if (ui.session.opening() || ui.session.openedWaiting() || !fieldTracked(ui))
        return;
    SelfTestValues opened = noteValues(ui);
    bool same = opened.graphicCount == saved.graphicCount && sameGraphic(opened.first, saved.first) &&
                sameGraphic(opened.last, saved.last) && opened.postHeight == saved.postHeight &&
                opened.postLean == saved.postLean;
    for (size_t i = 0; i < 4; i++)
        same = same && cv::norm(ui.session.scene().corners[i] - savedCorners[i]) < 1e-3;
    finishCheck(ui, same);
}

void SelfTest::finishCheck(OperatorView&, bool passed) {
    text += std::string("save and open the setup: ") + (passed ? "ok" : "FAILED") + "\n";
    if (!passed)
        failed++;
    std::error_code ignored;
    std::filesystem::remove(setupFile, ignored);
    pointer.down = false;
    phase = Phase::Done;
}

} // namespace vdt
