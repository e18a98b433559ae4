#include <gtest/gtest.h>

#include "app/app.h"

using namespace vdt;

TEST(Inputs, DemoChoiceConnectsAndDisconnectResetsTheLens) {
    App app;
    app.scene.lensCurve = 0.1;
    app.startInput({"demo", "Demo pitch", "", 0});
    ASSERT_TRUE(app.source);
    EXPECT_EQ(app.inputText, "Demo pitch");
    EXPECT_EQ(app.currentInput.kind, "demo");
    FramePtr frame = app.pipeline.input.take(nowMs() + 30000);
    EXPECT_TRUE(frame);

    app.closeInput();
    EXPECT_FALSE(app.source);
    EXPECT_TRUE(app.inputText.empty());
    EXPECT_TRUE(app.currentInput.empty());
    EXPECT_EQ(app.scene.lensCurve, 0);
    EXPECT_FALSE(app.pipeline.input.take(nowMs())) << "no stale frame after disconnecting";
    EXPECT_EQ(app.pipeline.input.replacedCount(), 0u);
}

TEST(Inputs, DisconnectWhileOpeningASetupKeepsTheLens) {
    App app;
    app.scene.lensCurve = 0.1;
    app.openedWaiting = true;
    app.closeInput();
    EXPECT_EQ(app.scene.lensCurve, 0.1);
}

TEST(Inputs, UnknownKindOnlyDisconnects) {
    App app;
    app.startInput({"demo", "Demo pitch", "", 0});
    for (const char* kind : {"Demo", "camera", ""}) {
        app.startInput({kind, "Something", "x", 0});
        EXPECT_FALSE(app.source) << kind;
        EXPECT_TRUE(app.inputText.empty());
        EXPECT_TRUE(app.currentInput.empty());
    }
}
