// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include "panel_frames.h"
#include "panels/operator_view.h"

using namespace vdt;

namespace {

// Presses the widgets of the Input tab's capture section frame by frame and checks what the
// session chose and connected. Functions passed to listCaptureDevicesWith supply devices and
// modes, so no camera is needed. Lists may arrive some frames after they are asked for, so the
// tests wait with framesUntil before using them.
constexpr Tab inputTab = Tab::Input;

// The names are equal on purpose; only the paths show which device was connected.
std::vector<CaptureDevice> twoCameras() {
    return {{"USB Camera", u"/dev/v4l/by-id/usb-first"}, {"USB Camera", u"/dev/v4l/by-id/usb-second"}};
}

// The mode expected as the first offer is second here, so simply taking the first entry would fail
// the test.
std::vector<CaptureMode> modesOf(const std::u16string&) {
    return {{0, 1280, 720, 60, "YUY2"}, {1, 1920, 1080, 30, "MJPG"}, {2, 3840, 2160, 30, "NV12"}};
}

} // namespace

TEST(CaptureSection, ChoosesADeviceAndModeAndConnects) {
    OperatorSession app;
    OperatorView appView(app);
    app.listCaptureDevicesWith(twoCameras, modesOf);
    PanelFrames ui(appView, inputTab);
    ui.framesUntil([&] { return !app.capture().listingDevices(); });
    ASSERT_EQ(app.capture().devices().size(), 2u);

    ui.press(ui.id("Connect"));
    EXPECT_FALSE(app.source()) << "Connect waits for a device and its modes";

    // Two devices of the same name stay apart.
    ui.press(ui.id("##dev"));
    // ImGui hides what follows "##" but uses it in the ID, so the index keeps equal names apart.
    ui.press(ui.entryId("USB Camera##1"));
    EXPECT_EQ(app.capture().chosenDevice(), 1);
    ui.framesUntil([&] { return !app.capture().modes().empty(); });
    EXPECT_EQ(app.capture().chosenMode(), 1) << "1920 x 1080 at 30 fps is offered first";

    ui.press(ui.id("##mode"));
    ui.press(ui.entryId(modeLabel(modesOf(u"")[0]) + "##0"));
    EXPECT_EQ(app.capture().chosenMode(), 0);

    ui.press(ui.id("Connect"));
    ASSERT_TRUE(app.source());
    EXPECT_EQ(app.currentInput(), (InputChoice{InputKind::Device, "USB Camera", "/dev/v4l/by-id/usb-second", 0}));

    ui.press(ui.id("Refresh list"));
    ui.framesUntil([&] { return !app.capture().listingDevices(); });
    EXPECT_EQ(app.capture().chosenDevice(), -1) << "a new list chooses no device";
}

TEST(CaptureSection, WithoutDevicesNothingConnects) {
    OperatorSession app;
    OperatorView appView(app);
    app.listCaptureDevicesWith([] { return std::vector<CaptureDevice>{}; }, modesOf);
    PanelFrames ui(appView, inputTab);
    ui.framesUntil([&] { return !app.capture().listingDevices(); });
    EXPECT_EQ(app.capture().deviceText(), "No devices found");
    // Opening the empty list must not leave a choice that Connect could use.
    ui.press(ui.id("##dev"));
    ui.frame();
    ui.press(ui.id("Connect"));
    EXPECT_FALSE(app.source());
}
