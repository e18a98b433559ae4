// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The NDI sections of the Input and Output panels through real operator
// frames, with the stand-in runtime (tests/ndi_runtime) or without any.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "inputs/ndi_source.h"
#include "panel_frames.h"
#include "panels/input_panel.h"
#include "panels/operator_view.h"
#include "session/command_line.h"
#include "tests/ndi_runtime/ndi_support.h"

using namespace vdt;
using namespace vdt::test;

namespace {

constexpr Tab inputTab = Tab::Input, outputTab = Tab::Output;

bool listed(OperatorSession& app, const std::string& name) {
    auto names = app.ndiSources().names();
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Another program's NDI source, sending a small picture 30 times a second.
class RemoteSource {
public:
    explicit RemoteSource(const std::string& name) : sender(name) {
        thread = std::thread([this] {
            std::vector<uint8_t> pixels(64 * 36 * 4, 90);
            while (!stop.load()) {
                ndi::VideoFrameV2 video;
                video.width = 64;
                video.height = 36;
                video.fourcc = ndi::fourccBgra;
                video.data = pixels.data();
                video.lineStride = 64 * 4;
                sender.send(video);
                std::this_thread::sleep_for(std::chrono::milliseconds(33));
            }
        });
    }
    ~RemoteSource() {
        stop.store(true);
        thread.join();
    }

    RawSender sender;

private:
    std::atomic<bool> stop{false};
    std::thread thread;
};

} // namespace

TEST(NdiPanels, TheInputPanelListsASourceByNameAndConnectsToIt) {
    NdiWorld world;
    RemoteSource camera("Camera 1");
    ASSERT_TRUE(camera.sender.ok());
    std::string name = ndiNetworkName("Camera 1");
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, inputTab);
    ASSERT_TRUE(ui.framesUntil([&] { return listed(app, name); }));
    EXPECT_EQ(app.ndiSources().closedText(), ndiChooseText);
    ui.press(ui.id("Connect to NDI source"));
    EXPECT_FALSE(app.source()) << "nothing is chosen yet";

    ui.press(ui.id("##ndisrc"));
    ui.press(ui.entryId(name + "##0"));
    EXPECT_EQ(app.ndiSources().closedText(), name);
    ui.press(ui.id("Connect to NDI source"));
    ASSERT_TRUE(dynamic_cast<NdiSource*>(app.source()));
    EXPECT_EQ(app.currentInput(), (InputChoice{InputKind::Ndi, name, name, 0}));
    EXPECT_EQ(app.inputText(), name);
    EXPECT_TRUE(ui.framesUntil([&] { return app.status().hasVideo; }, 60)) << app.source()->statusText();
    EXPECT_EQ(app.status().frameWidth, 64);

    // A source sent by another program on this computer joins the list.
    std::string probe = ndiRuntimeFolder("bare") + "/ndi_probe";
    FILE* far = popen(("'" + probe + "' send Far 60").c_str(), "r");
    ASSERT_TRUE(far);
    EXPECT_TRUE(ui.framesUntil([&] { return listed(app, ndiNetworkName("Far")); }));
    EXPECT_TRUE(listed(app, name));
    pclose(far);
}

TEST(NdiPanels, TheOutputPanelSendsUnderItsNameWhichTheInputPanelThenLeavesOut) {
    NdiWorld world;
    RemoteSource other("Other");
    OperatorSession app;
    OperatorView appView(app);
    OutputSettings outputs = typedOutputSettings(app.outputPanel());
    outputs.ndiName = "Studio";
    app.changeOutputSettings(outputs);
    PanelFrames ui(appView, outputTab);
    ui.press(ui.id("Start NDI"));
    EXPECT_FALSE(app.ndiOutput()) << "not without video";

    app.startInput(demoChoice());
    ASSERT_TRUE(ui.framesUntil([&] { return app.status().hasVideo; }, 60));
    ui.press(ui.id("Start NDI"));
    ASSERT_TRUE(app.ndiOutput());
    EXPECT_EQ(app.ndiOutput()->name, "Studio");
    EXPECT_TRUE(app.outputRunning());
    EXPECT_TRUE(ui.framesUntil([&] { return app.ndiOutput()->statusText() == ndiNoReceivers; }))
        << app.ndiOutput()->statusText();

    // A receiver elsewhere sees the finished picture.
    RawReceiver receiver(ndiNetworkName("Studio"));
    ndi::VideoFrameV2 header;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(receiver.capture(header, bytes));
    EXPECT_EQ(header.width, app.status().frameWidth / 2 * 2);
    EXPECT_TRUE(ui.framesUntil([&] { return app.ndiOutput()->isSending(); }));

    app.showTab(inputTab);
    ASSERT_TRUE(ui.framesUntil([&] { return listed(app, ndiNetworkName("Other")); }));
    EXPECT_FALSE(listed(app, ndiNetworkName("Studio"))) << "this computer's own output is no input for it";

    app.showTab(outputTab);
    ui.frame();
    ui.press(ui.id("Stop NDI"));
    EXPECT_FALSE(app.ndiOutput());
}

TEST(NdiPanels, WithoutARuntimeBothSectionsSaySoAndNothingElseChanges) {
    if (loadNdi().loaded)
        GTEST_SKIP() << "a runtime was loaded earlier in this process";
    NdiWorld world;
    unsetenv("NDI_RUNTIME_DIR_V6");
    OperatorSession app;
    OperatorView appView(app);
    PanelFrames ui(appView, outputTab);
    EXPECT_FALSE(app.ndiOutputAvailable(nowMs()));
    EXPECT_TRUE(ui.find(ui.id(ndiWebsiteButton))) << "the missing-runtime help with its button";
    ui.press(ui.id("Start NDI"));
    EXPECT_FALSE(app.ndiOutput());

    app.showTab(inputTab);
    ASSERT_TRUE(ui.framesUntil([&] { return !app.ndiSources().listing(); }));
    EXPECT_EQ(app.ndiSources().closedText(), ndiLookingText);
    EXPECT_FALSE(app.ndiSources().canConnect());
    EXPECT_TRUE(ui.find(ui.id(ndiWebsiteButton))) << "the Input panel does not say that the library is missing";
    EXPECT_FALSE(ui.find(ui.id("##ndisrc"))) << "the Input panel still looks for sources it cannot find";
    ui.press(ui.id("Use the demo pitch"));
    EXPECT_TRUE(app.source()) << "the other inputs work as before";
}

TEST(NdiPanels, TheCommandLineOpensTheFirstSourceWhoseNameHoldsTheText) {
    EXPECT_EQ(optionValue("--demo --from-ndi=Cam --ndi", "--from-ndi="), "Cam");
    EXPECT_EQ(optionValue("--from-ndi= --demo", "--from-ndi="), "");
    EXPECT_FALSE(optionValue("--demo", "--from-ndi="));

    NdiWorld world;
    RemoteSource first("Cam A"), second("Cam B");
    OperatorSession app;
    EXPECT_FALSE(app.connectFirstNdiSource("Nowhere", listNdiSources, 2, 10));
    EXPECT_FALSE(app.source());
    ASSERT_TRUE(app.connectFirstNdiSource("Cam B", listNdiSources));
    EXPECT_EQ(app.currentInput(), (InputChoice{InputKind::Ndi, ndiNetworkName("Cam B"), ndiNetworkName("Cam B"), 0}));
    app.closeInput();
    ASSERT_TRUE(app.connectFirstNdiSource("", listNdiSources));
    EXPECT_EQ(app.inputText(), ndiNetworkName("Cam A")) << "any source, the first in the list";
}
