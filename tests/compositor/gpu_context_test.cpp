#include "compositor/gpu_context.h"

#include <array>
#include <cstdlib>
#include <string>
#include <thread>

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace vdt {
namespace {

class GpuContextTest : public ::testing::Test {
protected:
    void TearDown() override {
        GpuContext::releaseCurrent();
        shutdownGpu();
    }
};

GLuint filledTexture(uint32_t rgba) {
    GLuint texture;
    glCreateTextures(GL_TEXTURE_2D, 1, &texture);
    glTextureStorage2D(texture, 1, GL_RGBA8, 4, 3);
    glClearTexImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, &rgba);
    glFinish();
    return texture;
}

TEST_F(GpuContextTest, ContextsShareTexturesAcrossThreads) {
    GpuContext maker;
    maker.makeCurrent();
    GLint major = 0, minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    EXPECT_GE(major * 10 + minor, 45);
    GLuint texture = filledTexture(0x80402010);
    GpuContext::releaseCurrent();

    std::array<uint32_t, 12> read{};
    std::thread([&] {
        GpuContext reader;
        reader.makeCurrent();
        glGetTextureImage(texture, 0, GL_RGBA, GL_UNSIGNED_BYTE, sizeof read, read.data());
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GpuContext::releaseCurrent();
    }).join();
    for (uint32_t texel : read)
        EXPECT_EQ(texel, 0x80402010u);
}

TEST_F(GpuContextTest, DeviceChoiceFallsBackToTheDefaultDevice) {
    struct Case {
        const char* wanted;
        const char* chosen; // empty: the default device
    };
    // Mesa lists its software rasteriser as a device on every machine.
    for (Case c : {Case{"no device is called this", ""}, Case{"softw", "software"}, Case{"", ""}}) {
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
            EXPECT_NE(glGetString(GL_RENDERER), nullptr);
            GpuContext::releaseCurrent();
        }
        unsetenv("VDT_GPU");
    }
}

std::array<uint8_t, 4> pixelAt(int x, int y) {
    std::array<uint8_t, 4> pixel{};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
    return pixel;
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
        XSync(x11, False);
        return made;
    };
    Window operatorWindow = window(), fullScreen = window();
    {
        GpuContext engine;
        engine.makeCurrent();
        GLuint texture = filledTexture(0xff0000ff); // opaque red
        GpuContext::releaseCurrent();

        GpuContext shown(NativeWindow{operatorWindow});
        shown.makeCurrent();
        shown.setSwapInterval(0);
        GLuint framebuffer;
        glCreateFramebuffers(1, &framebuffer);
        glNamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, texture, 0);
        glBlitNamedFramebuffer(framebuffer, 0, 0, 0, 4, 3, 0, 0, 64, 48, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        EXPECT_EQ(pixelAt(10, 10), (std::array<uint8_t, 4>{255, 0, 0, 255}));
        shown.swapBuffers();
        glDeleteFramebuffers(1, &framebuffer);

        // The engine's own context also draws into a window when asked.
        GpuSurface surface(engine, NativeWindow{fullScreen});
        engine.makeCurrent(surface);
        EXPECT_EQ(surface.width(), 64);
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(pixelAt(5, 5), (std::array<uint8_t, 4>{0, 255, 0, 255}));
        engine.swapBuffers(surface);
        glDeleteTextures(1, &texture);
        GpuContext::releaseCurrent();
    }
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
