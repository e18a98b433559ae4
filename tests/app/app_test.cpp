// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "app/selftest.h"
#include "panels/operator_view.h"
#include "session/session_state.h"
#include "tests/test_files.h"

using namespace vdt;

// Runs operator sessions without a window and checks the state that inputs, start requests and the
// self-test leave behind. Each test makes its own sessions, so nothing carries over between them.
// The input tests start and close sources, some on the SessionState inside a session, where flags
// can be set by hand. The start tests parse a command line and apply it through the session or its
// view, and the last test runs self-test passes against a view.
TEST(Inputs, DemoChoiceConnectsAndDisconnectResetsTheLens) {
    OperatorSession app;
    app.setLensCurve(0.1);
    app.startInput({InputKind::Demo, "Demo pitch", "", 0});
    ASSERT_TRUE(app.source());
    EXPECT_EQ(app.inputText(), "Demo pitch");
    EXPECT_EQ(app.currentInput().kind, InputKind::Demo);
    // The argument is a deadline, not a duration: the demo gets up to 30 s to deliver its first
    // frame, while the later take with plain nowMs() finds only a frame that is already there.
    FramePtr frame = app.engine().input.take(nowMs() + 30000);
    EXPECT_TRUE(frame);

    app.closeInput();
    EXPECT_FALSE(app.source());
    EXPECT_TRUE(app.inputText().empty());
    EXPECT_TRUE(app.currentInput().empty());
    EXPECT_EQ(app.scene().lensCurve, 0);
    EXPECT_FALSE(app.engine().input.take(nowMs())) << "no stale frame after disconnecting";
    EXPECT_EQ(app.engine().input.replacedCount(), 0u);
}

// The counterpart of the test above: with openedWaiting set, the 0.1 belongs to the setup being
// opened, so closing the old input must not reset it to 0.
TEST(Inputs, DisconnectWhileOpeningASetupKeepsTheLens) {
    SessionState app{nullptr}; // inside the session: a setup opened, its views not yet judged
    app.scene.lensCurve = 0.1;
    app.openedWaiting = true;
    app.closeInput();
    EXPECT_EQ(app.scene.lensCurve, 0.1);
}

TEST(Inputs, AnotherModeOfTheRunningCameraClosesItFirst) {
    // Stand-ins for device nodes: a second handle on a streaming camera is
    // refused, so only a different device may be tried beside the live one.
    test::TempFolder folder("devices");
    std::ofstream(folder.pathOf("video0")) << "";
    std::ofstream(folder.pathOf("video1")) << "";
    // The link gives video0 a second name, so comparing the path strings alone would take one
    // device for two.
    std::filesystem::create_symlink(folder.pathOf("video0"), folder.pathOf("usb-Camera-video-index0"));
    struct Case {
        const char* what;
        std::string running, chosen;
        // True when the choice must wait in app.trial while the running source stays; false when
        // it must replace that source at once.
        bool tried;
    } cases[] = {
        {"the same path", folder.pathOf("video0"), folder.pathOf("video0"), false},
        {"its stable link", folder.pathOf("video0"), folder.pathOf("usb-Camera-video-index0"), false},
        {"another camera", folder.pathOf("video0"), folder.pathOf("video1"), true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        SessionState app{nullptr};
        app.startInput({InputKind::Device, "Camera", c.running, 0});
        ASSERT_TRUE(app.source);
        app.statusCopy.hasVideo = true; // as if the camera were live
        // Kept only to compare addresses later; in the cases that replace the source it may
        // dangle, so it must not be dereferenced.
        Source* running = app.source.get();
        // The last value is 3 where the running input has 0, so even with the same path the two
        // choices differ and the comparison below can tell which one is current.
        InputChoice chosen{InputKind::Device, "Camera", c.chosen, 3};
        app.startInput(chosen);
        EXPECT_EQ(bool(app.trial.source), c.tried);
        if (c.tried) {
            EXPECT_EQ(app.source.get(), running) << "the live camera went before the new one sent a picture";
            EXPECT_EQ(app.currentInput.value, c.running);
        } else {
            EXPECT_TRUE(app.source);
            EXPECT_EQ(app.currentInput, chosen) << "the new mode did not replace the running one";
        }
    }
}

TEST(Inputs, UnknownKindOnlyDisconnects) {
    OperatorSession app;
    app.startInput({InputKind::Demo, "Demo pitch", "", 0});
    // The first pass has a running demo to close; the other two start with no source and must
    // leave it so. "Demo" with a capital must not start the demo again.
    for (const char* kind : {"Demo", "camera", ""}) {
        app.startInput({inputKindNamed(kind), "Something", "x", 0});
        EXPECT_FALSE(app.source()) << kind;
        EXPECT_TRUE(app.inputText().empty());
        EXPECT_TRUE(app.currentInput().empty());
    }
}

TEST(StartRequest, CopiesStandBoardAndTabAreAppliedInTheTablesOrder) {
    OperatorSession app;
    OperatorView appView(app);
    app.applyStartRequest(parseCommandLine("--copies=3 --stand --board --demo --field"));
    auto& graphics = app.scene().graphics;
    ASSERT_EQ(graphics.size(), 5u); // the first, three copies and the scoreboard
    // Each copy is placed beside the first (at 21 m), then 6·k m further, k counting down.
    const float expectedX[] = {33, 27, 21};
    for (size_t i = 0; i < 3; i++) {
        EXPECT_FLOAT_EQ(graphics[i + 1].x, expectedX[i]) << i;
        EXPECT_FLOAT_EQ(graphics[i + 1].width, 6) << i;
        EXPECT_EQ(graphics[i + 1].standAngle, 0) << "copied before the first stood";
    }
    EXPECT_EQ(graphics[0].standAngle, 90);
    EXPECT_FLOAT_EQ(graphics[0].thickness, 0.3f);
    EXPECT_FLOAT_EQ(graphics[0].look.strength, 1.0f);
    // An untouched session's first graphic is 10 wide, so the request narrowed it as well as its
    // copies.
    EXPECT_FLOAT_EQ(graphics[0].width, 6);
    EXPECT_EQ(app.graphics().selected, 0u) << "the standing graphic is selected";
    // The board comes after the first graphic and its three copies, hence index 4.
    ASSERT_TRUE(app.graphics().contents[4].isBoard);
    EXPECT_TRUE(app.graphics().contents[4].board.clock.running);
    EXPECT_FALSE(app.graphics().contents[4].picture.empty());
    EXPECT_EQ(app.currentInput().kind, InputKind::Demo);
    EXPECT_EQ(app.tab(), Tab::Field);
    EXPECT_FALSE(appView.selftest);
}

TEST(StartRequest, AtMostEightGraphicsAndNoCopiesForZero) {
    OperatorSession many;
    OperatorView manyView(many);
    // The first graphic counts towards the limit, so only seven of the 20 copies are made. The
    // view is passed in because the self-test flag is set on it.
    applyStartRequest(manyView, parseCommandLine("--copies=20 --selftest"));
    EXPECT_EQ(many.scene().graphics.size(), 8u);
    EXPECT_TRUE(manyView.selftest);
    OperatorSession none;
    OperatorView noneView(none);
    applyStartRequest(noneView, parseCommandLine("--copies=0"));
    EXPECT_EQ(none.scene().graphics.size(), 1u);
    EXPECT_EQ(none.tab(), Tab::Input);
}

TEST(StartRequest, AFileToOpenThatIsNotThereIsNamedInTheMessage) {
    // A setup, a picture and a clip by their endings: a missing file must give the same message
    // for each.
    for (const char* name : {"Match.vdt", "logo.png", "clip.mp4"}) {
        std::string path = std::string(::testing::TempDir()) + "/not here/" + name;
        OperatorSession app;
        OperatorView appView(app);
        app.applyStartRequest(parseCommandLine("--open=" + path));
        EXPECT_EQ(app.message(), "There is no file " + path + ", so nothing was opened.") << name;
        EXPECT_FALSE(app.setupBusy()) << name;
        EXPECT_FALSE(app.source()) << name;
        EXPECT_EQ(app.scene().graphics.size(), 1u) << name;
    }
}

TEST(SelfTestWaiting, WithoutATrackedFieldTheFirstStepNeverLeavesItsWaitingPass) {
    OperatorSession app; // no input: the field is never tracked
    OperatorView appView(app);
    SelfTest selftest;
    // The tab changes although the step is still waiting, so only the preparation and the pointer
    // presses depend on a tracked field.
    for (int i = 0; i < 200; i++) {
        SelfTest::Pointer pointer = selftest.pass(appView);
        EXPECT_FALSE(pointer.down);
    }
    EXPECT_FALSE(selftest.finished());
    EXPECT_EQ(selftest.report(), "");
    EXPECT_EQ(app.tab(), Tab::Graphic) << "the first step's tab";
    EXPECT_FLOAT_EQ(app.scene().graphics[0].width, 10) << "nothing prepared";
}
