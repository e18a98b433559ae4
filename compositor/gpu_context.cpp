// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "compositor/gpu_context.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <epoxy/egl.h>

// Xlib last: its macros (None, Bool, Status) would collide with names above.
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>

#ifndef EGL_DRM_RENDER_NODE_FILE_EXT
#define EGL_DRM_RENDER_NODE_FILE_EXT 0x3377
#endif
#ifndef EGL_DRIVER_NAME_EXT
#define EGL_DRIVER_NAME_EXT 0x335E
#endif
#ifndef EGL_RENDERER_EXT
#define EGL_RENDERER_EXT 0x335F
#endif

namespace vdt {
namespace {

using GetPlatformDisplay = EGLDisplay(EGLAPIENTRYP)(EGLenum, void*, const EGLAttrib*);
using CreatePlatformWindowSurface = EGLSurface(EGLAPIENTRYP)(EGLDisplay, EGLConfig, void*, const EGLAttrib*);
using QueryDevices = EGLBoolean(EGLAPIENTRYP)(EGLint, EGLDeviceEXT*, EGLint*);
using QueryDeviceString = const char*(EGLAPIENTRYP)(EGLDeviceEXT, EGLint);

// The one display of the process and the root of the share group.
struct Egl {
    // Guards every field below. It is not recursive, so no function here may call opened() or
    // currentDisplay() while holding it.
    std::mutex mutex;
    // Borrowed from the caller of useX11Display() and not closed here. Null means no window system
    // was handed over, and the display then opens on a chosen device or surfaceless.
    Display* x11 = nullptr;
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLConfig defaultConfig = EGL_NO_CONFIG_KHR;
    // Passed as the share context of each GpuContext. It keeps the share group alive while those
    // come and go, until shutdownGpu().
    EGLContext root = EGL_NO_CONTEXT;
    std::string device;
    CreatePlatformWindowSurface createWindowSurface = nullptr;
};

Egl& egl() {
    static Egl state;
    return state;
}

// eglGetError() returns the calling thread's latest error and resets it, so this must run straight
// after the failed call, before another EGL call replaces the code.
[[noreturn]] void failEgl(const char* what) {
    char text[200];
    std::snprintf(text, sizeof text, "%s failed (0x%08lx)", what, static_cast<unsigned long>(eglGetError()));
    throw std::runtime_error(text);
}

// EGL 1.5 entry points come through eglGetProcAddress: libepoxy's own
// dispatch aborts on them while no context is current.
template <class Function> Function entry(const char* name) {
    return reinterpret_cast<Function>(eglGetProcAddress(name));
}

// Matches whole words in a space-separated list. Looking for EGL_EXT_device_drm in
// "EGL_EXT_device_drm_render_node EGL_EXT_device_drm", the first hit is followed by '_' and
// rejected, the second ends the list and counts. A null list holds nothing. The name must not be
// empty, because the search advances by its length.
bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    size_t length = std::strlen(name);
    for (const char* at = list; (at = std::strstr(at, name)) != nullptr; at += length) {
        bool starts = at == list || at[-1] == ' ';
        bool ends = at[length] == ' ' || at[length] == '\0';
        if (starts && ends)
            return true;
    }
    return false;
}

// Joins the strings the device offers with ", ", for example "/dev/dri/card0,
// /dev/dri/renderD128". chosenDevice() searches this text, and gpuDeviceDescription() later
// returns it for the device in use.
std::string describeDevice(EGLDeviceEXT device, QueryDeviceString query) {
    const char* extensions = query(device, EGL_EXTENSIONS);
    std::string text;
    // Skips null and empty parts, so a failed query leaves no stray separator.
    auto add = [&](const char* part) {
        if (!part || !*part)
            return;
        if (!text.empty())
            text += ", ";
        text += part;
    };
    if (hasExtension(extensions, "EGL_EXT_device_persistent_id")) {
        add(query(device, EGL_DRIVER_NAME_EXT));
        add(query(device, EGL_RENDERER_EXT));
    }
    // Asked only when the device lists the extension; otherwise the query is an EGL error and
    // yields null.
    if (hasExtension(extensions, "EGL_EXT_device_drm"))
        add(query(device, EGL_DRM_DEVICE_FILE_EXT));
    if (hasExtension(extensions, "EGL_EXT_device_drm_render_node"))
        add(query(device, EGL_DRM_RENDER_NODE_FILE_EXT));
    if (hasExtension(extensions, "EGL_MESA_device_software"))
        add("software");
    return text;
}

// The first EGL device whose description contains `VDT_GPU`, or none.
EGLDeviceEXT chosenDevice(const char* clientExtensions, std::string* description) {
    const char* wanted = std::getenv("VDT_GPU");
    // An empty VDT_GPU counts as unset. Without this test the search below would find the empty
    // text in the first device and choose it.
    if (!wanted || !*wanted || !hasExtension(clientExtensions, "EGL_EXT_device_enumeration"))
        return nullptr;
    auto queryDevices = entry<QueryDevices>("eglQueryDevicesEXT");
    auto queryString = entry<QueryDeviceString>("eglQueryDeviceStringEXT");
    EGLint count = 0;
    // With no array to fill, this call only reports how many devices exist.
    if (!queryDevices || !queryString || !queryDevices(0, nullptr, &count) || count <= 0)
        return nullptr;
    std::vector<EGLDeviceEXT> devices(static_cast<size_t>(count));
    // Writes the count again, and the loop below goes by this second value.
    queryDevices(count, devices.data(), &count);
    for (EGLint i = 0; i < count; ++i) {
        std::string text = describeDevice(devices[size_t(i)], queryString);
        // A plain, case-sensitive substring test: "card1" matches "/dev/dri/card1" and also
        // "/dev/dri/card10", whichever is listed first.
        if (text.find(wanted) != std::string::npos) {
            *description = text;
            return devices[size_t(i)];
        }
    }
    // No match is not an error: the description stays empty and openDisplay() goes on with the
    // default device.
    return nullptr;
}

// Picks a config for desktop OpenGL with at least 8 bits each of red, green and blue. With a
// visual given, the first config of that visual wins; with visual 0, or when none has it, the
// first in EGL's own order is taken. Returns EGL_NO_CONFIG_KHR when nothing fits.
EGLConfig configForVisual(EGLDisplay display, EGLint surfaceType, VisualID visual) {
    const EGLint wanted[] = {
        EGL_RED_SIZE,     8,           EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_SURFACE_TYPE, surfaceType, EGL_NONE};
    EGLint count = 0;
    if (!eglChooseConfig(display, wanted, nullptr, 0, &count) || count <= 0)
        return EGL_NO_CONFIG_KHR;
    std::vector<EGLConfig> configs(static_cast<size_t>(count));
    eglChooseConfig(display, wanted, configs.data(), count, &count);
    for (EGLConfig config : configs) {
        EGLint id = 0;
        // The sizes asked for are minimums and EGL sorts deeper colour first, so the first config
        // may belong to a different visual than the window's.
        if (visual && eglGetConfigAttrib(display, config, EGL_NATIVE_VISUAL_ID, &id) && VisualID(id) == visual)
            return config;
    }
    return configs[0];
}

// Asks for OpenGL 4.5 core, with a debug context in builds without NDEBUG. Failure comes back as
// EGL_NO_CONTEXT, and the callers turn it into an exception with the EGL error code.
EGLContext createContext(EGLDisplay display, EGLConfig config, EGLContext share) {
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                 4,
                                 EGL_CONTEXT_MINOR_VERSION,
                                 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                 EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
#ifndef NDEBUG
                                 EGL_CONTEXT_OPENGL_DEBUG,
                                 EGL_TRUE,
#endif
                                 EGL_NONE};
    // The API choice is per thread, and any thread may make a context.
    eglBindAPI(EGL_OPENGL_API);
    return eglCreateContext(display, config, share, attributes);
}

// Opens the display and the root context; `state.mutex` is held.
void openDisplay(Egl& state) {
    // opened() comes through here each time, so only the first call, or the first after
    // shutdownGpu(), does the work.
    if (state.display != EGL_NO_DISPLAY)
        return;
    // Asking without a display gives the client extensions, which are needed before there is a
    // display to query.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay = entry<GetPlatformDisplay>("eglGetPlatformDisplay");
    state.createWindowSurface = entry<CreatePlatformWindowSurface>("eglCreatePlatformWindowSurface");
    if (!getPlatformDisplay || !state.createWindowSurface)
        throw std::runtime_error("EGL 1.5 is not available.");

    std::string description;
    EGLDeviceEXT device = chosenDevice(clientExtensions, &description);
    EGLDisplay display;
    if (state.x11) {
        std::vector<EGLAttrib> attributes;
        if (device && hasExtension(clientExtensions, "EGL_EXT_explicit_device")) {
            attributes = {EGL_DEVICE_EXT, reinterpret_cast<EGLAttrib>(device)};
        } else {
            // This display cannot be tied to a device, so the description goes too; otherwise
            // gpuDeviceDescription() would name a device that is not in use.
            device = nullptr;
            description.clear();
        }
        // Ends the list. Without a chosen device it is the only entry.
        attributes.push_back(EGL_NONE);
        display = getPlatformDisplay(EGL_PLATFORM_X11_KHR, state.x11, attributes.data());
    } else if (device) {
        display = getPlatformDisplay(EGL_PLATFORM_DEVICE_EXT, device, nullptr);
    } else {
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (display == EGL_NO_DISPLAY)
        failEgl("EGL display");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor))
        failEgl("EGL initialisation");

    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (state.x11) {
        // Contexts without a window of their own get the config of the default visual, so that a
        // GpuSurface on a window of that visual can be used with them.
        VisualID visual = XVisualIDFromVisual(DefaultVisual(state.x11, DefaultScreen(state.x11)));
        config = configForVisual(display, EGL_WINDOW_BIT, visual);
    } else {
        config = configForVisual(display, EGL_PBUFFER_BIT, 0);
    }
    EGLContext root = createContext(display, config, EGL_NO_CONTEXT);
    if (root == EGL_NO_CONTEXT) {
        // Read before eglTerminate(), which would replace the error code.
        EGLint code = eglGetError();
        eglTerminate(display);
        char text[200];
        std::snprintf(text, sizeof text, "OpenGL 4.5 context failed (0x%08lx)", static_cast<unsigned long>(code));
        throw std::runtime_error(text);
    }
    // The state is filled in only once everything has succeeded. After an exception above,
    // `display` is still EGL_NO_DISPLAY and the next call starts afresh.
    state.display = display;
    state.defaultConfig = config;
    state.root = root;
    state.device = description;
}

// A copy of the shared handles taken under the lock, so that callers can make slow EGL and X calls
// without holding it. The handles hold good until shutdownGpu().
struct Opened {
    EGLDisplay display;
    EGLContext root;
    EGLConfig defaultConfig;
    Display* x11;
    CreatePlatformWindowSurface createWindowSurface;
};

// Opens the display on first use; any thread may get here first, and the lock makes the others
// wait for it.
Opened opened() {
    Egl& state = egl();
    std::lock_guard lock(state.mutex);
    openDisplay(state);
    return {state.display, state.root, state.defaultConfig, state.x11, state.createWindowSurface};
}

// The config has to fit the window's visual, or EGL refuses the surface and this throws.
EGLSurface makeWindowSurface(const Opened& gpu, EGLConfig config, unsigned long x11Window) {
    if (!gpu.x11)
        throw std::runtime_error("A window surface needs the window system's display.");
    // The X11 platform takes a pointer to the Window, not the XID itself.
    Window window = x11Window;
    EGLSurface surface = gpu.createWindowSurface(gpu.display, config, &window, nullptr);
    if (surface == EGL_NO_SURFACE)
        failEgl("Window surface");
    return surface;
}

// Unlike opened(), this does not open the display. It gives EGL_NO_DISPLAY before the first use
// and after shutdownGpu(), which the destructors take as nothing left to free.
EGLDisplay currentDisplay() {
    Egl& state = egl();
    std::lock_guard lock(state.mutex);
    return state.display;
}

} // namespace

// Only records the pointer; the display opens with the first context or query. Once it is open,
// handing over the same pointer again is accepted and a different one throws.
void useX11Display(NativeDisplay native) {
    void* x11Display = native.x11;
    Egl& state = egl();
    std::lock_guard lock(state.mutex);
    if (state.display != EGL_NO_DISPLAY && state.x11 != x11Display)
        throw std::runtime_error("The GPU display was opened before the window system was handed over.");
    state.x11 = static_cast<Display*>(x11Display);
}

void shutdownGpu() {
    Egl& state = egl();
    std::lock_guard lock(state.mutex);
    if (state.display == EGL_NO_DISPLAY)
        return;
    // Releases only the calling thread's context. One still current on another thread would
    // outlast eglTerminate() until that thread lets go of it.
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(state.display, state.root);
    eglTerminate(state.display);
    eglReleaseThread();
    // Marks the state as closed, so that destructors running later return early and the next
    // opened() starts over.
    state.display = EGL_NO_DISPLAY;
    state.root = EGL_NO_CONTEXT;
    state.defaultConfig = EGL_NO_CONFIG_KHR;
    state.device.clear();
    // The X11 display is forgotten, not closed. To draw to windows again, useX11Display() has to
    // be called before the next context.
    state.x11 = nullptr;
}

bool gpuHasWindowSystem() {
    return opened().x11 != nullptr;
}

std::string gpuDeviceDescription() {
    // Opens the display and lets go of the lock before it is taken again below; nesting the two
    // would deadlock.
    opened();
    Egl& state = egl();
    std::lock_guard lock(state.mutex);
    return state.device;
}

GpuSurface::GpuSurface(const GpuContext& context, NativeWindow window) {
    // Taking the context's own config keeps the two compatible, which eglMakeCurrent() requires.
    // For a context made without a window that is the default visual's config.
    surface = makeWindowSurface(opened(), context.config(), window.x11);
}

GpuSurface::~GpuSurface() {
    EGLDisplay display = currentDisplay();
    if (display == EGL_NO_DISPLAY)
        return;
    // A surface that is still current would not be freed until released. Checking the draw surface
    // is enough, since makeCurrentWith() binds the same one for drawing and reading.
    if (eglGetCurrentSurface(EGL_DRAW) == surface)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(display, surface);
}

int GpuSurface::width() const {
    // Stays 0 when the query fails.
    EGLint value = 0;
    eglQuerySurface(currentDisplay(), surface, EGL_WIDTH, &value);
    return value;
}

int GpuSurface::height() const {
    EGLint value = 0;
    eglQuerySurface(currentDisplay(), surface, EGL_HEIGHT, &value);
    return value;
}

GpuContext::GpuContext() {
    Opened gpu = opened();
    eglConfig = gpu.defaultConfig;
    context = createContext(gpu.display, gpu.defaultConfig, gpu.root);
    if (context == EGL_NO_CONTEXT)
        failEgl("OpenGL 4.5 context");
}

GpuContext::GpuContext(NativeWindow window) {
    unsigned long x11Window = window.x11;
    Opened gpu = opened();
    if (!gpu.x11)
        throw std::runtime_error("A window surface needs the window system's display.");
    // A context first made current without a surface draws black into a
    // window later on Mesa, so a window's context takes the window's own config.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(gpu.x11, x11Window, &attributes))
        throw std::runtime_error("The window's attributes could not be read.");
    // The config is chosen by this window's visual, which need not be the default one.
    eglConfig = configForVisual(gpu.display, EGL_WINDOW_BIT, XVisualIDFromVisual(attributes.visual));
    if (eglConfig == EGL_NO_CONFIG_KHR)
        failEgl("Window config");
    context = createContext(gpu.display, eglConfig, gpu.root);
    if (context == EGL_NO_CONTEXT)
        failEgl("OpenGL 4.5 context");
    windowSurface = makeWindowSurface(gpu, eglConfig, x11Window);
}

GpuContext::~GpuContext() {
    EGLDisplay display = currentDisplay();
    if (display == EGL_NO_DISPLAY)
        return;
    // EGL keeps a context alive while it is current, so it is released first. This covers the
    // calling thread only; a context current elsewhere is freed once that thread releases it.
    if (eglGetCurrentContext() == context)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (windowSurface)
        eglDestroySurface(display, windowSurface);
    eglDestroyContext(display, context);
}

namespace {

// The one path by which contexts become current. The API choice belongs to the thread, and a
// context may be used on another thread than the one that made it, so it is set here too.
void makeCurrentWith(EGLContext context, EGLSurface surface) {
    eglBindAPI(EGL_OPENGL_API);
    if (!eglMakeCurrent(currentDisplay(), surface, surface, context))
        failEgl("Making the context current");
}

} // namespace

void GpuContext::makeCurrent() {
    makeCurrentWith(context, windowSurface ? windowSurface : EGL_NO_SURFACE);
}

void GpuContext::makeCurrentSurfaceless() {
    // Leaves no default framebuffer: only framebuffer objects can be drawn into, and the window
    // functions have no target.
    makeCurrentWith(context, EGL_NO_SURFACE);
}

void GpuContext::makeCurrent(GpuSurface& surface) {
    makeCurrentWith(context, surface.handle());
}

void GpuContext::releaseCurrent() {
    // Asks EGL for this thread's display instead of the shared state, so it needs no lock and does
    // nothing on a thread without a current context.
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

namespace {

// Mesa's X11 swap never returns once the connection to the X server has
// broken (the server ended, or the program's connection was killed), which
// would hold the engine thread for good. The program ends on a broken
// connection; until then nothing is swapped.
bool windowSystemBroken() {
    Egl& state = egl();
    std::lock_guard lock(state.mutex);
    return state.x11 && xcb_connection_has_error(XGetXCBConnection(state.x11));
}

} // namespace

void GpuContext::swapBuffers() {
    // The order matters: a context without a window does nothing, and a broken connection is
    // noticed before the swap that would hang. Each helper takes and releases the lock by itself,
    // so it is not held while the swap waits.
    if (windowSurface && !windowSystemBroken() && !eglSwapBuffers(currentDisplay(), windowSurface))
        failEgl("Swap");
}

void GpuContext::swapBuffers(GpuSurface& surface) {
    if (!windowSystemBroken() && !eglSwapBuffers(currentDisplay(), surface.handle()))
        failEgl("Swap");
}

void GpuContext::setSwapInterval(int interval) {
    // Applies to the surface current on the calling thread, so makeCurrent() comes first. 0 swaps
    // without waiting for a blank; EGL clamps the value to the config's range.
    eglSwapInterval(currentDisplay(), interval);
}

} // namespace vdt
