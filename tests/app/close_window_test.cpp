// Closing the operator window while it sends: the question, and Ctrl+Q.
#include "tests/app/demo_window.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vdt;

namespace {

// A UDP port nobody uses at the moment.
int freePort() {
    int probe = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

} // namespace

TEST_F(DemoWindow, CtrlQClosesAtOnceWithoutOutputsAndAsksFirstWhileSending) {
    app->startInput(demoChoice());
    ASSERT_TRUE(waitForTrackedPicture()) << app->status().error;
    key(SDL_SCANCODE_Q, KMOD_LCTRL);
    EXPECT_TRUE(view->closeConfirmed) << "nothing is sent, so Ctrl+Q closes without a question";
    view->closeConfirmed = false; // this test's window goes on

    click(tabAt(3)); // Output
    app->editOutputPanel().settings.srtPort = freePort();
    auto start = findInPanel("Start SRT");
    ASSERT_TRUE(start);
    click(*start);
    ASSERT_TRUE(framesUntil([&] { return app->outputsRunning() == 1; })) << "the SRT output did not start";

    key(SDL_SCANCODE_Q, KMOD_LCTRL);
    EXPECT_FALSE(view->closeConfirmed);
    ASSERT_TRUE(view->closeQuestion);
    frame(last);
    ASSERT_TRUE(windowNamed("Close Verdanta?")) << "the question is not shown";
    cv::Rect middle(1360 / 2 - 200, 820 / 2 - 60, 400, 120);
    auto keep = findIn("Close Verdanta?", "Keep sending", middle);
    ASSERT_TRUE(keep);
    click(*keep);
    EXPECT_FALSE(view->closeQuestion);
    EXPECT_FALSE(view->closeConfirmed) << "\"Keep sending\" closed the window";
    EXPECT_EQ(app->outputsRunning(), 1);

    key(SDL_SCANCODE_Q, KMOD_LCTRL);
    frame(last);
    auto close = findIn("Close Verdanta?", "Close", middle);
    ASSERT_TRUE(close);
    click(*close);
    EXPECT_TRUE(view->closeConfirmed) << "\"Close\" did not close";
}
