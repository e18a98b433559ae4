// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include "outputs/rtsp_server.h"
#include "outputs/stream_output.h"
#include "panels/input_panel.h"
#include "panels/operator_frame.h"
#include "panels/operator_view.h"
#include "tests/outputs/helpers.h"

namespace vdt {
namespace {

// Real operator frames on the Output tab, without a window: a built font
// atlas and no renderer, buttons pressed the way the keyboard presses them.
class OutputTab {
public:
    explicit OutputTab(OperatorView& view) : view(view) {
        context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(1360, 2400);
        unsigned char* pixels = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
        view.session.showTab(Tab::Output);
        frame();
    }
    ~OutputTab() { ImGui::DestroyContext(context); }

    void frame() {
        ImGui::GetIO().DeltaTime = 1.0f / 60;
        ImGui::NewFrame();
        operatorFrame(view, 1360, 2400);
        ImGui::Render();
    }
    void press(const char* label) {
        for (ImGuiWindow* window : GImGui->Windows)
            if (window->Active && std::string(window->Name).starts_with("operator/panel_"))
                ImGui::ActivateItem(window->GetID(label));
        frame();
        frame();
    }

private:
    OperatorView& view;
    ImGuiContext* context = nullptr;
};

TEST(OutputPanelView, StartsOutputsThatReceiversReachAndStopsThem) {
    OperatorSession app;
    OperatorView appView(app);
    OutputTab ui(appView);
    const OutputPanelState& panel = app.outputPanel();
    auto typePassword = [&](const std::string& password) {
        OutputSettings outputs = typedOutputSettings(panel);
        outputs.rtspPassword = password;
        app.changeOutputSettings(outputs);
    };
    OutputSettings outputs = typedOutputSettings(panel);
    outputs.srtPort = test::freePort(true);
    outputs.rtspPort = test::freePort(false);
    app.changeOutputSettings(outputs);

    // Without video nothing starts, whatever the settings.
    typePassword("corner flag");
    ui.press("Start RTSP");
    ui.press("Start SRT");
    EXPECT_FALSE(app.streamOutput(srtOutput) || app.streamOutput(rtspOutput));

    app.startInput(demoChoice());
    ASSERT_TRUE(test::eventually(
        [&] {
            ui.frame();
            return app.status().hasVideo;
        },
        60));
    // The server does not start without a password for its receivers.
    typePassword("");
    ui.press("Start RTSP");
    EXPECT_FALSE(app.streamOutput(rtspOutput));
    typePassword("corner flag");
    ui.press("Start RTSP");
    ui.press("Start SRT");
    ASSERT_TRUE(dynamic_cast<RtspServer*>(app.streamOutput(rtspOutput)));
    auto* srt = dynamic_cast<StreamOutput*>(app.streamOutput(srtOutput));
    ASSERT_TRUE(srt);
    EXPECT_EQ(srt->url, "srt://0.0.0.0:" + std::to_string(panel.settings.srtPort) + "?mode=listener&latency=120000");
    EXPECT_TRUE(app.outputRunning());

    // The engine hands its finished pictures to both; the server takes
    // receivers once it has its first picture.
    ASSERT_TRUE(test::eventually(
        [&] {
            ui.frame();
            return app.streamOutput(rtspOutput)->statusText().starts_with("Ready for receivers");
        },
        60))
        << app.streamOutput(rtspOutput)->statusText();
    std::string port = std::to_string(panel.settings.rtspPort);
    struct Receiver {
        std::string url;
        std::vector<std::string> options;
    } receivers[] = {{"rtsp://verdanta:corner%20flag@127.0.0.1:" + port + "/live", {"-rtsp_transport", "tcp"}},
                     {"srt://127.0.0.1:" + std::to_string(panel.settings.srtPort), {}}};
    for (const Receiver& receiver : receivers) {
        test::TempFile file(".yuv");
        test::Process reader(test::ffmpegReader(receiver.url, 5, file.path, receiver.options));
        EXPECT_EQ(reader.wait(60), 0) << receiver.url << "\n" << reader.output();
        EXPECT_EQ(test::readRawFrames(file.path, 1280, 720).size(), 5u) << receiver.url;
    }

    ui.press("Stop RTSP");
    ui.press("Stop SRT");
    EXPECT_FALSE(app.streamOutput(srtOutput) || app.streamOutput(rtspOutput));
    EXPECT_FALSE(app.outputRunning());
}

} // namespace
} // namespace vdt
