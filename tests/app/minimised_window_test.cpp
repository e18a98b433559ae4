// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The real program with its window minimised goes on serving the remote
// control: a setup saved and then opened through it finishes, and the state
// it publishes says the setup is no longer busy.
#include <gtest/gtest.h>

#include <boost/beast/websocket.hpp>

#include "tests/app/http_client.h"
#include "tests/app/program_window.h"
#include "tests/shared_helpers.h"

using namespace program_test;

namespace {

// The state the remote control publishes, as its event stream sends it first
// on connecting; null when it could not be read.
nlohmann::json publishedState(int port) {
    namespace beast = boost::beast;
    using tcp = boost::asio::ip::tcp;
    try {
        boost::asio::io_context io;
        beast::websocket::stream<beast::tcp_stream> ws(io);
        beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(10));
        beast::get_lowest_layer(ws).connect(
            tcp::endpoint(boost::asio::ip::address_v4::loopback(), static_cast<unsigned short>(port)));
        ws.handshake("127.0.0.1:" + std::to_string(port), "/api/events");
        for (int i = 0; i < 4; i++) {
            beast::flat_buffer buffer;
            ws.read(buffer);
            auto message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
            if (message.is_object() && message.value("type", "") == "change")
                return message["state"];
        }
    } catch (const std::exception&) {
    }
    return nullptr;
}

bool setupIdle(int port) {
    nlohmann::json state = publishedState(port);
    return state.is_object() && state.contains("setup") && state["setup"].value("busy", true) == false;
}

class MinimisedWindow : public OperatorWindow {
protected:
    void SetUp() override {
        port = vdt::test::freePort(false);
        // The remote control saves setups only in a folder the operator chose.
        arguments = {"--demo", "--remote=" + std::to_string(port), std::string("--remote-folder=") + VDT_BUILD_DIR};
        OperatorWindow::SetUp();
    }
    void TearDown() override {
        OperatorWindow::TearDown();
        if (manager > 0)
            stopProgram(manager, SIGKILL);
        std::filesystem::remove(path);
    }

    // A desktop's window manager (openbox) takes the window over, and is
    // asked to minimise it as the title bar's button would.
    bool minimise() {
        manager = spawn({"openbox", "--sm-disable"}, {"DISPLAY=" + x.name}, nullptr);
        if (manager <= 0)
            return false;
        Atom wmState = XInternAtom(display, "WM_STATE", False);
        auto managed = [&] {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            bool has = XGetWindowProperty(display, window.window, wmState, 0, 2, False, wmState, &type, &format,
                                          &count, &after, &data) == Success &&
                       type == wmState && count > 0;
            if (data)
                XFree(data);
            return has;
        };
        if (!vdt::test::eventually(managed, 30))
            return false;
        XIconifyWindow(display, window.window, DefaultScreen(display));
        XSync(display, False);
        return true;
    }

    int setupRequest(const char* what) {
        vdt::HttpRequest request;
        request.method = "POST";
        request.target = std::string("/api/setup/") + what;
        request.body = nlohmann::json{{"path", path}}.dump();
        return vdt::httpCall(port, request).status;
    }

    int port = 0;
    pid_t manager = -1;
    std::string path = std::string(VDT_BUILD_DIR) + "/" + testFileName() + ".vdt";
};

TEST_F(MinimisedWindow, SetupSavedAndOpenedThroughTheRemoteControlFinish) {
    std::filesystem::remove(path);
    ASSERT_TRUE(vdt::test::eventually([&] { return setupIdle(port); }, 60)) << "the remote control did not answer";
    ASSERT_TRUE(minimise()) << "openbox did not take the window over";
    ASSERT_TRUE(vdt::test::eventually(
        [&] { return findWindow(display, DefaultRootWindow(display), "Verdanta") == std::nullopt; }, 10))
        << "the window is still shown";

    ASSERT_EQ(setupRequest("save"), 202);
    EXPECT_TRUE(vdt::test::eventually([&] { return std::filesystem::exists(path); }, 5)) << "no setup was written";
    EXPECT_TRUE(vdt::test::eventually([&] { return setupIdle(port); }, 5)) << "the save never finished";

    ASSERT_EQ(setupRequest("open"), 202);
    EXPECT_TRUE(vdt::test::eventually([&] { return setupIdle(port); }, 5)) << "the open never finished";
    EXPECT_EQ(setupRequest("save"), 202) << "a later save was refused";
}

} // namespace
