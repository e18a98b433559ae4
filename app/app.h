// The operator's state: the engine, the current input, the operator's own copy
// of the scene and what the operator window shows. Everything here lives on
// the operator's thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/edit_history.h"
#include "app/full_screen.h"
#include "app/output_panel_view.h"
#include "app/preview_geometry.h"
#include "app/remote_control.h"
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

// What the operator window adds to one pass; the minimised window, the tools
// and the tests add nothing.
struct WindowPass {
    // Keys counted from the window's events since the last pass.
    struct Keys {
        int undo = 0, redo = 0;
        std::optional<Tab> tab;
        int hold = 0; // Space: hold the picture or let it go
    } keys;
    std::function<void()> followDialog; // a file dialog that ended hands its path on
    // Draws the layout, whose panels call the operations; true while the
    // operator is still dragging or typing, so that the edit is not yet a step.
    std::function<bool()> drawPanels;
};

class App {
public:
    using Opened = OpenedSetup; // the result of a background open
    // Destroyed in reverse: the source goes before the engine it feeds, and
    // the full-screen window after the engine that draws into it.
    FullScreenOutput fullScreen{[this](NativeWindow window) { pipeline.setOutputWindow(window); }};
    Pipeline pipeline;
    SceneSettings scene;
    std::unique_ptr<FrameSlot> sourceSlot; // where a source that was tried puts, forwarding to the engine's
    std::unique_ptr<Source> source;
    std::string inputText;
    InputChoice currentInput;
    // A new input tried while the current one stays live.
    struct TrialInput {
        std::unique_ptr<FrameSlot> slot; // declared first: it outlives the source that puts into it
        std::unique_ptr<Source> source;
        InputChoice choice;
        double until = 0; // ms on the steady clock
        // The source's thread ends before its slot goes.
        void reset() {
            source.reset();
            slot.reset();
            choice = {};
            until = 0;
        }
    };
    TrialInput trial;
    std::string inputNote;         // the Input panel's word on the last input change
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
    std::optional<Tab> tabKey;                  // the tab chosen with the keys 1 to 4
    int holdKeyPresses = 0;                     // Space: hold the picture or let it go
    int undoKeyPresses = 0, redoKeyPresses = 0; // Ctrl+Z, and Ctrl+Shift+Z or Ctrl+Y
    EditHistory history;
    bool closeQuestion = false;  // "Close anyway?" is asked
    bool closeConfirmed = false; // the main loop ends after this pass
    std::string replaceQuestion; // "Replace it?" is asked for this setup file
    // The corners changed: the grade stays "Fair" until the engine has
    // registered this many frames, the first ones against the new corners.
    uint64_t registeredNeeded = 0;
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
    double messageUntil = 0;               // ms on the steady clock
    std::unique_ptr<RunningDialog> dialog; // an open file dialog
    std::function<void(App&, const std::string&)> dialogDone;

    // The preview's drags and handles.
    PreviewState preview;

    // The Input panel's own state; the capture device list starts with `App`.
    CaptureChooser capture;
    std::array<char, 512> streamAddress{};
    NdiChooser ndiSources; // its list refreshes while the Input panel is shown
    // The Graphics panel's own state.
    SeeThroughCheck seeThrough;
    std::array<char, 16> clockEntry{}; // the Score panel's "Set the clock to this" field
    // The remote control, last: its server stops before anything else goes.
    RemoteControlState remote;

    App();

    ~App();

    // While an input is live a new one is tried beside it and takes over
    // once it delivers a picture (make before break); otherwise the old one
    // goes first.
    void startInput(const InputChoice& choice);
    void closeInput();
    // One pass of the operator's side, on every pass of the window (drawn
    // or minimised), of the tools and of the tests: the engine's news, the
    // background tasks, the remote control, the layout and the settings
    // back to the engine, always in this order.
    void step(const WindowPass& window = {});
    // Once a pass: a tried input that sent its first picture takes over; one
    // that sent none for 10 s goes and the current one stays.
    void followTrialInput();
    void showMessage(const std::string& text);
    // A file chosen in a dialog, dropped on the window or named on the
    // command line, opened by what its extension says it is.
    void openFile(const std::string& path);
    // Opens a file dialog beside the window, which goes on drawing; `then`
    // runs on a later pass with the chosen path. Only one dialog at a time.
    void askForFile(const FileDialog& dialog, const char* unavailableMessage,
                    std::function<void(App&, const std::string&)> then);
    // Once a pass: a dialog that has ended hands its path on.
    void followDialog();
    bool dialogOpen() const { return dialog != nullptr; }
    // Whether a network output or the full-screen window is running.
    bool outputRunning() const;
    // How many of them run.
    int outputsRunning() const;
    // The window's close button or Ctrl+Q: closes at once when nothing is
    // sent, or asks first.
    void askToClose();
};

// Start-up step 14: the command line's options, in the order of their table.
// "--output" needs the window system; "--selftest" only sets `selftest`.
void applyStartRequest(App& app, const StartRequest& request);

} // namespace vdt
