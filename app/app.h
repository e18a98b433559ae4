// The operator's state: the engine, the current input, the operator's own copy
// of the scene and what the operator window shows. Everything here lives on
// the operator's thread.
#pragma once

#include <array>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "app/full_screen.h"
#include "app/output_panel_view.h"
#include "app/preview_geometry.h"
#include "app/tab.h"
#include "app/window_system.h"
#include "compositor/gpu.h"
#include "engine/pipeline.h"
#include "graphics/graphic.h"
#include "graphics/graphic_list.h"
#include "graphics/placement.h"
#include "inputs/capture_devices.h"
#include "inputs/ndi_chooser.h"
#include "inputs/source.h"
#include "outputs/encoded_stream.h"
#include "outputs/ndi_output.h"
#include "outputs/output.h"
#include "setup/open_save.h"

struct ImFont;

namespace vdt {

// A picture of the interface as a texture of the operator window's context.
struct InterfaceTexture {
    Texture texture; // empty when the picture is missing
    float width = 0, height = 0;
};

// The "Lens curve" slider while it is held: the value shown, not yet written.
struct LensSlider {
    float percent = 0;
    bool editing = false;
};

class App {
public:
    using Opened = OpenedSetup; // the result of a background open
    // Destroyed in reverse: the source goes before the engine it feeds, and
    // the full-screen window after the engine that draws into it.
    FullScreenOutput fullScreen{[this](NativeWindow window) { pipeline.setOutputWindow(window); }};
    Pipeline pipeline;
    SceneSettings scene;
    std::unique_ptr<Source> source;
    std::string inputText;
    InputChoice currentInput;
    bool openedWaiting = false;    // an opened setup's stored views wait for the engine's verdict
    uint64_t openedGeneration = 0; // the tracking generation when that setup was applied

    // The operator window.
    InterfaceTexture logo, wordmark;
    float scale = 1;      // DPI ÷ 96
    bool resized = false; // the window's size changed since the last frame
    // F1 presses the on-air button has not taken yet. Counted from the window's
    // events, so that a tap inside one slow frame is never lost.
    int onAirKeyPresses = 0;
    int openKeyPresses = 0, saveKeyPresses = 0; // Ctrl+O and Ctrl+S, counted the same way
    ImFont* font = nullptr;
    ImFont* boldFont = nullptr;
    bool selftest = false;

    GraphicList graphics;      // the contents beside scene.graphics, the selection and the graphic message
    EngineStatus statusCopy;   // read once per operator frame
    int32_t previewDrawn = -1; // the preview texture this frame draws, or -1
    Tab tab = Tab::Input;
    bool measureLensOn = false;
    LensSlider lensSlider;
    uint64_t lensFitsSeen = 0;
    bool measureColourPending = false;
    // The H.264 streams the SRT and RTSP outputs share, one per encoder setting;
    // declared before the outputs, which hold them.
    EncodedStreams encodedStreams;
    // The network outputs, SRT and RTSP, and the NDI output; empty while stopped.
    std::array<std::unique_ptr<Output>, 2> streamOutputs;
    std::unique_ptr<NdiOutput> ndiOutput;
    OutputPanelState outputPanel;
    std::string setupPath;                        // the setup file last opened or saved
    std::future<std::string> saving;              // a save in progress: its message
    std::future<std::shared_ptr<Opened>> opening; // an open in progress
    std::string message;
    double messageUntil = 0; // ms on the steady clock

    // The preview's drags and handles.
    PreviewState preview;

    // The Input panel's own state; the capture device list starts with `App`.
    CaptureChooser capture;
    std::array<char, 512> streamAddress{};
    NdiChooser ndiSources; // its list refreshes while the Input panel is shown
    // The Graphics panel's own state.
    SeeThroughCheck seeThrough;
    std::array<char, 16> clockEntry{}; // the Score panel's "Set the clock to this" field

    App();

    ~App();

    void startInput(const InputChoice& choice);
    void closeInput();
    void showMessage(const std::string& text);
    // A file chosen in a dialog, dropped on the window or named on the
    // command line, opened by what its extension says it is.
    void openFile(const std::string& path);
    // Whether a network output or the full-screen window is running.
    bool outputRunning() const;
};

} // namespace vdt
