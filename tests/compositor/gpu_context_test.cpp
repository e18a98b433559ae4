// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/gpu_context.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <X11/Xlib.h>

#include "compositor/gpu.h"
#include "compositor/gpu_pass.h"

namespace vdt {
namespace {

// Checks that contexts share textures across threads, that VDT_GPU selects the device, that
// textures reach X11 windows, and that the window system is set before any context exists. The GPU
// display is shared by the whole process, so the tear-down closes it after each test and the next
// one opens it anew. Tests that change the device or display also shut it down first. Textures are
// made in one context and read or drawn in another, which is what the engine and its windows do.
class GpuContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        GpuContext::releaseCurrent();
        shutdownGpu();
    }
};

// A 4 x 3 texture whose every texel is the four bytes of `rgba` as memory holds them.
Texture filledTexture(uint32_t rgba) {
    uint8_t bytes[4];
    std::memcpy(bytes, &rgba, 4);
    // The matrix is blue first, hence the crossed bytes. On a little-endian machine 0x80402010
    // lies in memory as 10 20 40 80, giving red 0x10, green 0x20, blue 0x40 and alpha 0x80.
    Texture texture =
        Texture::fromPicture("Filled", cv::Mat(3, 4, CV_8UC4, cv::Scalar(bytes[2], bytes[1], bytes[0], bytes[3])));
    finishGpu();
    return texture;
}

TEST_F(GpuContextTest, ContextsShareTexturesAcrossThreads) {
    GpuContext maker;
    maker.makeCurrent();
    EXPECT_GE(gpuVersion(), 45);
    Texture texture = filledTexture(0x80402010);
    GpuContext::releaseCurrent();

    std::array<uint32_t, 12> read{};
    std::thread([&] {
        GpuContext reader;
        reader.makeCurrent();
        std::vector<uint8_t> texels;
        // An exception that left the thread's function would end the whole test program, so it is
        // turned into a failure here.
        EXPECT_NO_THROW(texels = readTexels(texture.shared(), 4, 3, TexelLayout::RGBA));
        ASSERT_EQ(texels.size(), sizeof read);
        std::memcpy(read.data(), texels.data(), sizeof read);
        GpuContext::releaseCurrent();
    }).join();
    for (uint32_t texel : read)
        EXPECT_EQ(texel, 0x80402010u);
    // The texture is destroyed before its maker at the end of the scope, and OpenGL needs a
    // current context of the share group to delete it.
    maker.makeCurrent();
}

TEST_F(GpuContextTest, DeviceChoiceFallsBackToTheDefaultDevice) {
    struct Case {
        const char* wanted;
        const char* chosen; // empty: the default device
    };
    // Mesa lists its software rasteriser as a device on every machine.
    for (Case c : {Case{"no device is called this", ""}, Case{"softw", "software"}, Case{"", ""}}) {
        // The device is chosen when the display is opened, so each wanted name needs a fresh
        // start.
        shutdownGpu();
        setenv("VDT_GPU", c.wanted, 1);
        {
            GpuContext context;
            context.makeCurrent();
            std::string description = gpuDeviceDescription();
            if (*c.chosen)
                EXPECT_NE(description.find(c.chosen), std::string::npos) << c.wanted;
            else
                EXPECT_EQ(description, "") << c.wanted;
            EXPECT_NE(gpuRenderer(), "");
            GpuContext::releaseCurrent();
        }
        unsetenv("VDT_GPU");
    }
}

std::array<uint8_t, 4> pixelAt(int x, int y) {
    std::vector<uint8_t> read = readWindowPixels({x, y, 1, 1}, TexelLayout::RGBA);
    return {read[0], read[1], read[2], read[3]};
}

TEST_F(GpuContextTest, WindowsShowTexturesOfTheEngineContext) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "No window system here.";
    Display* x11 = XOpenDisplay(nullptr);
    ASSERT_NE(x11, nullptr);
    shutdownGpu();
    useX11Display(NativeDisplay{x11});
    auto window = [&] {
        Window made = XCreateSimpleWindow(x11, DefaultRootWindow(x11), 0, 0, 64, 48, 0, 0, 0);
        XMapWindow(x11, made);
        // Waits until the X server has handled the creation and mapping, so the window exists
        // before a context is made for it.
        XSync(x11, False);
        return made;
    };
    Window operatorWindow = window(), fullScreen = window();
    {
        GpuContext engine;
        engine.makeCurrent();
        Texture texture = filledTexture(0xff0000ff); // opaque red
        GpuContext::releaseCurrent();

        GpuContext shown(NativeWindow{operatorWindow});
        shown.makeCurrent();
        shown.setSwapInterval(0);
        {
            // OpenGL shares textures between contexts but not framebuffers, so this one is made
            // and destroyed while the window's context is current.
            RenderTarget framebuffer("Shown", texture);
            copyToWindow(framebuffer, {0, 0, 4, 3}, {0, 0, 64, 48});
            // Read before the swap, since the back buffer's contents are not kept for certain
            // afterwards.
            EXPECT_EQ(pixelAt(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
            shown.swapBuffers();
        }

        // The engine's own context also draws into a window when asked.
        GpuSurface surface(engine, NativeWindow{fullScreen});
        engine.makeCurrent(surface);
        EXPECT_EQ(surface.width(), 64);
        clearWindow(64, 48, {0, 1, 0, 1});
        EXPECT_EQ(pixelAt(5, 5), (std::array<uint8_t, 4>{0, 255, 0, 255}));
        engine.swapBuffers(surface);
        texture = Texture();
        GpuContext::releaseCurrent();
    }
    // The GPU display rests on this X connection, so it is closed before the windows and the
    // connection.
    shutdownGpu();
    XDestroyWindow(x11, operatorWindow);
    XDestroyWindow(x11, fullScreen);
    XCloseDisplay(x11);
}

TEST_F(GpuContextTest, WindowSystemComesBeforeTheFirstContext) {
    GpuContext context;
    int notADisplay = 0;
    EXPECT_THROW(useX11Display(NativeDisplay{&notADisplay}), std::runtime_error);
}

} // namespace
} // namespace vdt
