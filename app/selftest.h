// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The self-test ("--selftest"): the program drives its own preview with
// pointer drags, one step of its own per pass of the main loop, checks what
// each drag did, saves and reopens a setup and writes a report. The main loop
// feeds the pointer it asks for to the toolkit in place of the platform's,
// with a fixed time step, and ends with the number of failed steps.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "graphics/graphic.h"
#include "tracking/field.h"

namespace vdt {

struct OperatorView;
struct DemoScene;

// One row of the step table; `tab` and `handle` as the preview numbers them.
struct SelfTestStep {
    const char* name;
    int tab;
    int handle;
    float moveX, moveY; // in units of the interface scale
};
const std::vector<SelfTestStep>& selfTestSteps();

// What a step compares before and after its drag.
struct SelfTestValues {
    size_t graphicCount = 0;
    size_t selected = 0;
    GraphicSettings selectedGraphic, first, last;
    cv::Point2f corner0;
    float postHeight = 1, postLean = 0;
};

// Whether step `step` passed: `handleDistance` is the pointer's distance from
// the handle's new place, in units of the interface scale.
bool selfTestPassed(int step, const SelfTestValues& before, const SelfTestValues& after, double handleDistance);

// "%s: %s (handle is ... px from the pointer; ...)\n"
std::string selfTestLine(const char* name, bool passed, double handleDistance, const SelfTestValues& after);

class SelfTest {
public:
    struct Pointer {
        float x = 0, y = 0;
        bool down = false;
    };

    static constexpr float timeStep = 1.0f / 30;

    // One pass, before the toolkit's frame: the test's own step, then the
    // pointer the toolkit is to see in this frame.
    Pointer pass(OperatorView& ui);

    bool finished() const { return phase == Phase::Done; }
    int passes() const { return passCount; }
    int failures() const { return failed; }
    const std::string& report() const { return text; }

    static constexpr const char* reportFile = "selftest.txt";
    static constexpr const char* setupFile = "selftest.vdt";

private:
    enum class Phase { Steps, HoldAndRescan, Saving, Opening, Done };
    void stepPass(OperatorView& ui);
    void prepare(OperatorView& ui, int step);
    void finishPreparing(OperatorView& ui, int step);
    void movePointer(OperatorView& ui, const SelfTestStep& row, double g);
    void judge(OperatorView& ui, int step);
    void holdAndRescanPass(OperatorView& ui);
    void finishHoldAndRescan(OperatorView& ui, bool passed, const std::string& figures);
    void startSaving(OperatorView& ui);
    void saveAndOpenPass(OperatorView& ui);
    void finishCheck(OperatorView& ui, bool passed);

    Phase phase = Phase::Steps;
    int passCount = 0;
    int step = 0;
    int count = -10;
    SelfTestValues before;
    cv::Point2d handleAtPress;
    bool anchored = false; // the drag follows the picture point pressed
    cv::Point2d anchor;    // that point, in the reference picture
    cv::Point2d anchorOnScreen;
    int judgementWaits = 0;                        // passes the judgement waited for a tracked frame
    int pressRetries = 0;                          // times this step started again
    bool fieldLost = false;                        // a frame of this drag was without the field
    std::vector<GraphicSettings> preparedGraphics; // as the step's preparation left them
    size_t preparedSelection = 0;
    Pointer pointer;
    // "hold, scan again, release", against the demo pitch's own penalty area.
    int rescanStage = 0;
    int rescanPasses = 0;
    uint64_t rescanGeneration = 0;
    double heldError = -1;
    std::shared_ptr<DemoScene> truth; // the demo's camera, made when the phase starts
    int checkPasses = 0;
    SelfTestValues saved;
    Corners savedCorners{};
    std::string text;
    int failed = 0;
};

} // namespace vdt
