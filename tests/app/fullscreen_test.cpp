// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>
// After GoogleTest: Xlib's macros would clash with its names.
#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/sdl_full_screen.h"
#include "compositor/compositor.h"
#include "compositor/display_presenter.h"
#include "compositor/gpu_context.h"
#include "engine/pipeline.h"
#include "inputs/demo.h"
#include "session/full_screen.h"
#include "tests/captured_log.h"
#include "tests/outputs/helpers.h"
// Last: Xlib's macros would clash with the names above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vdt {

// Tests the full-screen output from the list of displays down to the pixels on screen. The
// DisplayList tests work on plain data. The FullScreen tests share one private X server with SDL
// on it, open real windows there, feed them events and read pictures back through GL and from the
// server. One order runs through them: whoever draws into a window is handed an empty NativeWindow
// and must let go before the window is destroyed. PrintTo makes failed window comparisons
// readable; GoogleTest finds it by argument-dependent lookup, so it stays outside the unnamed
// namespace.
void PrintTo(const NativeWindow& window, std::ostream* out) {
    *out << "window " << window.x11;
}

namespace {

TEST(DisplayList, NamesSizesAndTheMainDisplay) {
    std::vector<Display> displays;
    int chosen = 1;
    // An area is left, top, right and bottom, so the second display is 4480 - 1920 = 2560 wide,
    // and that is the width its name must show.
    listDisplays(displays, chosen, {{{0, 0, 1920, 1080}, false}, {{1920, 0, 4480, 1440}, true}});
    ASSERT_EQ(displays.size(), 2u);
    EXPECT_EQ(displays[0].name, "Display 1  (1920 x 1080)");
    EXPECT_EQ(displays[1].name, "Display 2  (2560 x 1440)  main");
    EXPECT_EQ(displays[1].area, (DisplayArea{1920, 0, 4480, 1440}));
    EXPECT_EQ(chosen, 1);
    // The chosen display went away.
    listDisplays(displays, chosen, {{{0, 0, 1920, 1080}, true}});
    // Index 1 is past the end of a list of one, so the choice falls back to the first display.
    EXPECT_EQ(chosen, 0);
    // With no display at all the section must still be built, with a text in place of a name and a
    // button that cannot be pressed.
    listDisplays(displays, chosen, {});
    EXPECT_EQ(displaySection(displays, chosen, false, false).comboText, "No displays");
    EXPECT_FALSE(displaySection(displays, chosen, false, false).buttonEnabled);
}

TEST(DisplayList, SectionButtonFollowsTheWindow) {
    std::vector<Display> displays = {{"Display 1  (1920 x 1080)  main", {0, 0, 1920, 1080}}};
    // The last two arguments say whether the output window is open and whether its closing has
    // been asked for.
    DisplaySection closed = displaySection(displays, 0, false, false);
    EXPECT_EQ(closed.comboText, displays[0].name);
    EXPECT_EQ(closed.button, "Start full-screen output");
    EXPECT_TRUE(closed.highlighted && closed.buttonEnabled && !closed.stops);
    DisplaySection open = displaySection(displays, 0, true, false);
    EXPECT_EQ(open.button, "Stop full-screen output");
    EXPECT_TRUE(open.buttonEnabled && open.stops && !open.highlighted);
    // While the window is still closing the button is disabled, so neither a second stop nor a new
    // start can be asked for.
    EXPECT_FALSE(displaySection(displays, 0, true, true).buttonEnabled);
}

// A private X server of 1920 x 1200, SDL's video on it and the GPU layer on
// the same display.
class FullScreen : public ::testing::Test {
protected:
    // Runs once for all tests of the class. The order matters: the server must answer before
    // DISPLAY is set, and SDL must be running before its X connection can be passed to the GPU
    // layer.
    static void SetUpTestSuite() {
        char name[16] = "";
        // The process id spreads the numbers over 90 to 889, so that test runs side by side seldom
        // collide: process 12345 starts at 90 + 345 = 435. Up to 20 numbers are tried, and the
        // loop ends at the first server that stays up.
        for (int number = 90 + int(getpid() % 800), tries = 0; tries < 20 && !server; ++number, ++tries) {
            // A lock file marks a number as taken, or as left over from a dead server; either way
            // the next one is tried.
            if (std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
                continue;
            std::snprintf(name, sizeof name, ":%d", number);
            server = new test::Process({"Xvfb", name, "-screen", "0", "1920x1200x24", "-nolisten", "tcp"});
            // The wait ends early if the server exits, for instance because another process took
            // the number first. Whether it is still running is therefore asked once more
            // afterwards.
            if (!test::eventually([&] { return !server->running() || acceptsClients(number); }, 20) ||
                !server->running()) {
                // The null pointer is what makes the loop go on to the next number.
                delete server;
                server = nullptr;
            }
        }
        ASSERT_TRUE(server) << "No private X server could be started.";
        // SDL reads DISPLAY and the driver hint when its video starts, so both are set before
        // SDL_Init. The name still holds the number that worked.
        setenv("DISPLAY", name, 1);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        // SDL gives out its X connection through a window's information, so a hidden window is
        // made just to ask for it. The connection belongs to SDL's video and outlives that window.
        SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
        SDL_SysWMinfo info;
        // SDL refuses the query unless the caller has filled in the version first.
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(probe, &info));
        useX11Display(NativeDisplay{info.info.x11.display});
        SDL_DestroyWindow(probe);
    }
    // Undoes the setup from the top down: the GPU layer uses SDL's connection, and SDL needs the
    // server, so the server goes last.
    static void TearDownTestSuite() {
        shutdownGpu();
        SDL_Quit();
        // Null when no server could be started, as the teardown also runs after a failed setup.
        if (server)
            server->terminate();
        delete server;
        server = nullptr;
    }

    // The server's socket answers; a socket file alone may be left over from an earlier server.
    static bool acceptsClients(int number) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/tmp/.X11-unix/X%d", number);
        int probe = socket(AF_UNIX, SOCK_STREAM, 0);
        // A refused connection simply counts as no answer yet, and the caller asks again.
        bool answered = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(probe);
        return answered;
    }

    // The event is made by hand and given straight to the handler, so no test depends on which
    // window has the keyboard focus.
    static SDL_Event key(unsigned window, SDL_Keycode code) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.windowID = window;
        event.key.keysym.sym = code;
        return event;
    }
    static SDL_Event windowEvent(unsigned window, Uint8 kind) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = window;
        event.window.event = kind;
        return event;
    }

    // Shared by the tests of the class and owned by it: made in SetUpTestSuite, deleted in
    // TearDownTestSuite, and null in between when no server came up.
    static test::Process* server;
};
test::Process* FullScreen::server = nullptr;

TEST_F(FullScreen, EscClosesOnceAndTheWindowGoesWhenTheEngineLetsGo) {
    // Stands in for the engine: it records each window handed over, in order, so the test can
    // count the hand-overs and decide itself when the window is released.
    std::vector<NativeWindow> handed;
    SdlFullScreenWindows windows;
    // The output keeps working through the windows object and the list above, so both are declared
    // first and outlive it.
    FullScreenOutput output(&windows, [&](NativeWindow window) { handed.push_back(window); });
    // As the program hands the output window its events: Esc and the close
    // request close the output.
    auto handleEvent = [&](const SDL_Event& event) {
        bool closeAsked = false;
        // Two answers come back: whether the event belonged to the output window, and, through
        // closeAsked, whether it should close. An event can be consumed without closing anything.
        bool consumed = windows.handleEvent(event, closeAsked);
        if (closeAsked)
            output.close();
        return consumed;
    };
    output.refreshDisplays();
    ASSERT_EQ(output.displays.size(), 1u);
    EXPECT_EQ(output.displays[0].name, "Display 1  (1920 x 1200)  main");
    output.open();
    ASSERT_TRUE(output.outputWindow);
    unsigned id = windows.shownId();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], output.outputWindow->nativeWindow());
    EXPECT_STREQ(SDL_GetWindowTitle(SDL_GetWindowFromID(id)), "Verdanta output");
    EXPECT_TRUE(SDL_GetWindowFlags(SDL_GetWindowFromID(id)) & SDL_WINDOW_BORDERLESS);
    // Opening twice must not hand the engine a second window, so the count stays at 1.
    output.open(); // already open
    EXPECT_EQ(handed.size(), 1u);

    // The cursor is hidden while it is over the output window and must come back when it leaves,
    // or the operator would lose it elsewhere.
    EXPECT_TRUE(handleEvent(windowEvent(id, SDL_WINDOWEVENT_ENTER)));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    EXPECT_TRUE(handleEvent(windowEvent(id, SDL_WINDOWEVENT_LEAVE)));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_FALSE(handleEvent(key(id + 100, SDLK_ESCAPE))); // another window's key
    EXPECT_FALSE(handleEvent(key(id, SDLK_a)));

    // Both presses are consumed, but the second must not start another close: the hand-overs go
    // from 1 to 2, not 3.
    EXPECT_TRUE(handleEvent(key(id, SDLK_ESCAPE)));
    EXPECT_TRUE(handleEvent(key(id, SDLK_ESCAPE)));
    ASSERT_EQ(handed.size(), 2u);
    // An empty window is the request to let go. The real one stays open until finishClose hears
    // that this has happened.
    EXPECT_EQ(handed[1], NativeWindow{});
    EXPECT_TRUE(output.outputCloseRequested);
    EXPECT_FALSE(output.section().buttonEnabled);
    // Reports that the old window is still in use, so nothing may be destroyed yet. The empty
    // window passed next is the confirmation that ends the close.
    output.finishClose(handed[0]); // the engine still draws into it
    EXPECT_TRUE(output.outputWindow);
    output.finishClose(NativeWindow{});
    EXPECT_FALSE(output.outputWindow);
    EXPECT_FALSE(output.outputCloseRequested);

    // Opens again to show that a finished close leaves nothing behind, and that the window's own
    // close request takes the same path as Esc.
    output.open();
    ASSERT_TRUE(output.outputWindow);
    EXPECT_TRUE(handleEvent(windowEvent(windows.shownId(), SDL_WINDOWEVENT_CLOSE)));
    EXPECT_TRUE(output.outputCloseRequested);
    output.finishClose(NativeWindow{});
}

// Rows that are black from the top and bottom, and columns from the left and
// right, of an RGBA picture read bottom-up.
struct Bars {
    int top = 0, bottom = 0, left = 0, right = 0;
};

// Walks in from each edge along the middle column and the middle row until a pixel is not black.
// The size limits stop it on a wholly black picture, where each bar is as long as the whole side.
Bars barsOf(const std::vector<uint8_t>& rgba, int width, int height) {
    auto black = [&](int x, int y) {
        // Rows are counted from the top here but stored from the bottom, so in a picture 1200 high
        // row 0 is stored row 1199.
        const uint8_t* p = &rgba[(size_t(height - 1 - y) * width + x) * 4];
        // A little above zero still counts as black, so small rounding in the colours does not end
        // a bar early.
        return p[0] < 8 && p[1] < 8 && p[2] < 8;
    };
    Bars bars;
    while (bars.top < height && black(width / 2, bars.top))
        ++bars.top;
    while (bars.bottom < height && black(width / 2, height - 1 - bars.bottom))
        ++bars.bottom;
    while (bars.left < width && black(bars.left, height / 2))
        ++bars.left;
    while (bars.right < width && black(width - 1 - bars.right, height / 2))
        ++bars.right;
    return bars;
}

// What the X server shows in the window, as RGBA rows bottom-up like the GL read.
std::vector<uint8_t> windowPixels(NativeWindow window, int width, int height) {
    // As in the suite's setup, the window serves to reach SDL's X connection and can go once the
    // image has been fetched.
    SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    SDL_GetWindowWMInfo(probe, &info);
    ::Display* x = info.info.x11.display;
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    XImage* image = XGetImage(x, window.x11, 0, 0, unsigned(width), unsigned(height), AllPlanes, ZPixmap);
    SDL_DestroyWindow(probe);
    // A failed read returns the zero-filled buffer, which looks like a black picture, so a caller
    // that polls just tries again.
    if (!image)
        return rgba;
    for (int y = 0; y < height; ++y)
        for (int column = 0; column < width; ++column) {
            unsigned long pixel = XGetPixel(image, column, y);
            uint8_t* p = &rgba[(size_t(height - 1 - y) * width + column) * 4];
            // The server runs at a depth of 24 bits, with red in the high byte: 0xEB6432 becomes
            // 235, 100 and 50. Alpha is filled in as opaque.
            p[0] = uint8_t(pixel >> 16), p[1] = uint8_t(pixel >> 8), p[2] = uint8_t(pixel), p[3] = 255;
        }
    XDestroyImage(image);
    return rgba;
}

TEST_F(FullScreen, PictureIsLetterboxedIntoTheWindow) {
    struct Case {
        int pictureWidth, pictureHeight, windowWidth, windowHeight;
        // The bars share what the scaled picture leaves free. 1280 x 720 in a window 1024 wide
        // becomes 576 high, and (768 - 576) / 2 = 96. 640 x 480 in a window 720 high becomes 960
        // wide, and (1280 - 960) / 2 = 160.
        Bars bars;
    } cases[] = {
        {1920, 1080, 1920, 1200, {60, 60, 0, 0}},
        {1280, 720, 1024, 768, {96, 96, 0, 0}},
        {1280, 720, 1000, 1000, {218, 219, 0, 0}}, // 1000 x 563, offset floor(218.5)
        {640, 480, 1280, 720, {0, 0, 160, 160}},
    };
    GpuContext engine;
    // The compositor makes its GPU objects before there is any window, so the context is made
    // current without a surface.
    engine.makeCurrentSurfaceless();
    auto compositor = std::make_unique<Compositor>();
    DisplayPresenter presenter;
    for (const Case& c : cases) {
        auto frame = test::stillFrame(c.pictureWidth, c.pictureHeight);
        // A light picture shows its edges against the black bars; its lower
        // half is darker, so that a picture upside down shows.
        size_t half = size_t(c.pictureWidth) * c.pictureHeight / 2;
        // The planes are read-only to users of a frame, hence the cast. The first half of the
        // brightness plane is the upper half of the picture, as rows run from the top.
        std::fill_n(const_cast<uint8_t*>(frame->planes[0]), half, uint8_t(235));
        std::fill_n(const_cast<uint8_t*>(frame->planes[0]) + half, half, uint8_t(100));
        // 128 is neutral chroma, so the picture is plain grey and one colour byte is enough to
        // judge its brightness later.
        std::fill_n(const_cast<uint8_t*>(frame->planes[1]), half, uint8_t(128));
        compositor->upload(*frame, {0.2f, 0.5f, 0.2f});
        compositor->drawEmptyLayer();

        OutputWindow window({0, 0, c.windowWidth, c.windowHeight});
        // An empty text means success; otherwise the reason shows up in the failure message.
        ASSERT_EQ(presenter.use(window.nativeWindow(), engine), "");
        EXPECT_EQ(presenter.current(), window.nativeWindow());
        ASSERT_TRUE(presenter.drawing());
        ASSERT_EQ(presenter.width(), c.windowWidth);
        ASSERT_EQ(presenter.height(), c.windowHeight);
        presenter.draw(*compositor, engine);
        std::vector<uint8_t> pixels;
        // Read before present, because after a swap the contents of the back buffer can no longer
        // be relied on.
        ASSERT_NO_THROW(pixels = readWindowPixels({0, 0, c.windowWidth, c.windowHeight}, TexelLayout::RGBA));
        presenter.present(engine);
        Bars bars = barsOf(pixels, c.windowWidth, c.windowHeight);
        EXPECT_EQ(bars.top, c.bars.top) << c.pictureWidth << " into " << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(bars.bottom, c.bars.bottom) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(bars.left, c.bars.left) << c.windowWidth << "x" << c.windowHeight;
        EXPECT_EQ(bars.right, c.bars.right) << c.windowWidth << "x" << c.windowHeight;
        // What the display shows: the light half at the top.
        auto brightness = [&](const std::vector<uint8_t>& rgba, int rowFromTop) {
            // Takes the red byte in the middle column and turns the row from the top into the
            // stored one.
            return rgba[(size_t(c.windowHeight - 1 - rowFromTop) * c.windowWidth + c.windowWidth / 2) * 4];
        };
        // Two rows inside the picture, clear of its edges. In the 1000 x 1000 window that is row
        // 218 + 2 = 220 and row 999 - 219 - 2 = 778.
        int top = c.bars.top + 2, bottom = c.windowHeight - 1 - c.bars.bottom - 2;
        std::vector<uint8_t> shown;
        // The server may show the picture some time after present, so it is read repeatedly. This
        // also checks what GL alone cannot tell: that the picture reaches the screen the right way
        // up.
        EXPECT_TRUE(test::eventually(
            [&] {
                shown = windowPixels(window.nativeWindow(), c.windowWidth, c.windowHeight);
                return brightness(shown, top) > 200 && brightness(shown, bottom) < 150;
            },
            10))
            << "top " << int(brightness(shown, top)) << ", bottom " << int(brightness(shown, bottom));
        // The presenter must let go here, since the window is destroyed at the end of this pass.
        ASSERT_EQ(presenter.use(NativeWindow{}, engine), "");
        EXPECT_FALSE(presenter.drawing());
    }
    // GPU objects can be freed only while a context is current. The compositor is therefore
    // destroyed between this call and the release of the context.
    engine.makeCurrentSurfaceless();
    compositor.reset();
    GpuContext::releaseCurrent();
}

TEST_F(FullScreen, EngineShowsItsPicturesInTheWindowItIsGiven) {
    Pipeline pipeline;
    DemoSource demo(&pipeline.input, 1920, 1080);
    // Declared after the pipeline, so it is destroyed first, while the engine is still running.
    // The test therefore has to wait at its end until the engine has let go.
    OutputWindow window({0, 0, 1920, 1200});
    NativeWindow wanted = window.nativeWindow();
    pipeline.setOutputWindow(wanted);
    // The request is taken up on the engine's side, so the status is polled until it names the
    // window and some frames have passed.
    ASSERT_TRUE(test::eventually(
        [&] {
            EngineStatus status = pipeline.readStatus();
            return status.outputWindow == wanted && status.processedFrames > 2;
        },
        60))
        << pipeline.readStatus().error;
    Bars bars;
    EXPECT_TRUE(test::eventually(
        [&] {
            // 1920 x 1080 fills the width of 1920 x 1200, which leaves (1200 - 1080) / 2 = 60 rows
            // above and below.
            bars = barsOf(windowPixels(window.nativeWindow(), 1920, 1200), 1920, 1200);
            return bars.top == 60 && bars.bottom == 60;
        },
        20))
        << bars.top << " " << bars.bottom;
    EXPECT_EQ(bars.left, 0);
    EXPECT_EQ(pipeline.readStatus().error, "");

    // The engine lets go when asked, which is when the window may go.
    pipeline.setOutputWindow(NativeWindow{});
    EXPECT_TRUE(test::eventually([&] { return pipeline.readStatus().outputWindow == NativeWindow{}; }, 20));
}

TEST_F(FullScreen, EngineSaysSoWhenTheWindowCannotBeDrawnInto) {
    Pipeline pipeline;
    DemoSource demo(&pipeline.input, 640, 360);
    // The engine must already be producing frames, so that a later standstill could be blamed on
    // the failed window.
    ASSERT_TRUE(test::eventually([&] { return pipeline.readStatus().processedFrames > 0; }, 60));
    // A window has one EGL surface at most, so the engine cannot make its own.
    OutputWindow window({0, 0, 640, 360});
    GpuContext other;
    GpuSurface taken(other, window.nativeWindow());
    // Starts before the window is handed over, so the engine's message cannot be missed.
    test::CapturedLog log;
    NativeWindow wanted = window.nativeWindow();
    pipeline.setOutputWindow(wanted);
    // The status names the window even though drawing into it failed: it says the request has been
    // dealt with, not that a picture is shown.
    ASSERT_TRUE(test::eventually([&] { return pipeline.readStatus().outputWindow == wanted; }, 20));
    EXPECT_EQ(pipeline.readStatus().error, "Could not open the full-screen output.");
    // The match stops at the start of the error number, so the test does not depend on its value.
    EXPECT_NE(log.text().find("[gpu] Full-screen output: Window surface failed (0x"), std::string::npos) << log.text();
    // It is not tried again, and the engine goes on with its frames.
    uint64_t processed = pipeline.readStatus().processedFrames;
    EXPECT_TRUE(test::eventually([&] { return pipeline.readStatus().processedFrames > processed + 2; }, 20));
    pipeline.setOutputWindow(NativeWindow{});
    // Letting go must be confirmed after a failure too, because closing the output waits for that
    // answer.
    EXPECT_TRUE(test::eventually([&] { return pipeline.readStatus().outputWindow == NativeWindow{}; }, 20));
}

} // namespace
} // namespace vdt
