// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The video engine: one thread that takes every input frame through tracking,
// arrangement and drawing and hands the finished picture on. The operator's
// side meets it only through the operations below, each under the state lock.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <opencv2/core.hpp>

#include "compositor/gpu.h"
#include "compositor/gpu_context.h"
#include "engine/arrange.h"
#include "engine/fields.h"
#include "frame/frame.h"
#include "graphics/graphic.h"
#include "records/scene.h"
#include "tracking/tracker.h"

namespace vdt {

class Compositor;
class DisplayPresenter;
class SolidRenderer;

// Arrival times and delays of the newest frames, for the status bar.
class FrameStatistics {
public:
    static constexpr size_t capacity = 120;
    void add(double arrivalMs, double delayMs);
    void clear() { entries.clear(); }
    bool empty() const { return entries.empty(); }
    size_t size() const { return entries.size(); }
    double newestArrival() const { return entries.empty() ? 0 : entries.back().first; }
    double framesPerSecond() const;
    double averageDelay() const;
    double longestDelay() const;

private:
    std::deque<std::pair<double, double>> entries;
};

// How far fades move for one frame: the wall-clock step in ms, capped so that
// a stall does not jump a fade, with a nominal step for the very first frame.
double fadeStep(double previousProcessMs, double nowMs);

// Moves a fade toward 1 or 0 by `amount`, clamped to 0..1.
float moveFade(float fade, float amount);

// A finished lens measurement counts only when tracking has not started over
// since it began and it saw more than one view pair.
bool lensFitAccepted(const LensFit& fit, uint64_t startedIn, uint64_t generation);

class Pipeline {
public:
    Pipeline();
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    FrameSlot input;
    // The age of every picture the full-screen output shows, as it is presented.
    AgeMeter displayAges;

    void postContent(uint64_t id, GraphicContent content);
    void setOutputWindow(NativeWindow window);
    void setOutputs(std::vector<std::shared_ptr<FrameSlot>> slots);
    void installSetup(std::unique_ptr<FieldMemory> restored, const SceneSettings& scene);
    // The same with a tracker already rebuilt from the scan (off the engine
    // thread): the next frame of its picture size takes it over as it is.
    void installSetup(std::unique_ptr<Tracker> rebuilt, const SceneSettings& scene);
    void pushSettings(const SceneSettings& scene);
    std::future<FieldMemory> requestMemory();
    EngineStatus readStatus();
    FramePtr latest();
    void closeInput();
    // Before a new input takes over: the ground and standing graphics fade
    // out on the current one (false fades them back in, when it stays).
    void fadeGroundOut(bool out);
    // A new input feeds the engine from now on. Of the same picture size, it
    // keeps the scan: the camera counts as lost until its field is found in
    // the new pictures, and the ground graphics come back with it; of
    // another size, tracking starts over as after closeInput.
    void changeInput();
    void requestRestart(Restart request);
    void measureLensAgain();
    // Called by the operator window on its own thread, with its context
    // current, once it has drawn preview texture `index`: the engine waits
    // for that drawing before it writes into the texture again.
    void previewShown(int index);

private:
    using SolidTask = std::future<std::shared_ptr<const Model>>;
    struct GraphicState {
        cv::Mat picture; // kept only where a picture solid may be needed
        std::shared_ptr<const Model> model;
        bool solidRequested = false;
        bool solidReady = false;
        SolidTask solidTask; // builds the picture's own solid
        double spinDegrees = 0;
        double aspect = 1; // picture width / height
    };

    void run();
    void processFrame(const FramePtr& frame);
    // One frame or field through every step; the picture for the outputs
    // (null without outputs) and the output slots of this pass in `slots`.
    FramePtr processPicture(const FramePtr& live, int field, double arrivalMs,
                            std::vector<std::shared_ptr<FrameSlot>>& slots);
    void uploadMovingPictures(double timeMs);
    void prepareSolids();
    void collectPictureSolid(uint64_t id, const GraphicSettings& graphic, GraphicState& state);
    void drawShadowEarly(const GraphicSettings& graphic, const GraphicState& state);
    void takeContents(std::vector<std::pair<uint64_t, GraphicContent>>& posts);
    Restart restartTracking(Restart restart, const VideoFrame& frame, const cv::Mat& luma,
                            std::unique_ptr<FieldMemory>& restoring, std::unique_ptr<Tracker>& rebuilt);
    void startGeneration();
    void followLensMeasurement(bool tracked);
    void updateFades(bool tracked);
    std::vector<GraphicFrame> graphicFrames() const;
    void arrangeItems();
    double stageDone(const char* stage, double start);
    void useOutputWindow(NativeWindow window);

    void showPreview();
    void dropPreviewFences();
    void drawHeldPicture();
    void sendOutagePicture();
    FramePtr outageBlack();

    // Guarded by `stateLock`: what the operator's side hands over and what
    // the engine publishes.
    std::mutex stateLock;
    SceneSettings settings;
    std::vector<std::pair<uint64_t, GraphicContent>> contentPosts;
    std::vector<std::shared_ptr<void>> retired;
    Restart restartRequest = Restart::Nothing;
    bool lensAgain = false;
    bool groundOut = false; // an input change is under way
    std::vector<std::promise<FieldMemory>> memoryRequests;
    std::unique_ptr<FieldMemory> restored;
    std::unique_ptr<Tracker> rebuiltTracker; // an opened setup's, waiting like `restored`
    std::vector<std::shared_ptr<FrameSlot>> outputSlots;
    NativeWindow outputWindowRequest;
    std::array<GpuFence, 3> previewFences; // the window's fences, by preview texture
    GpuFence lastFrameDone;                // after the last frame's GPU work; engine thread only
    EngineStatus status;
    FramePtr latestFrame;
    std::atomic<bool> stop{false};

    // Engine thread only. `current` is the status being built; it is
    // published into `status` under the lock once a frame.
    EngineStatus current;
    SceneSettings scene;    // this frame's snapshot of `settings`
    bool fadingOut = false; // this frame's snapshot of `groundOut`
    Tracker tracker;
    std::map<uint64_t, std::shared_ptr<Moving>> movingById;
    std::map<uint64_t, float> fadeById;
    std::map<uint64_t, GraphicState> stateById;
    std::vector<SolidTask> abandonedTasks;    // solids of replaced contents, dropped once they finish
    std::shared_ptr<const Model> pictureSlab; // the flat slab every standing picture starts as
    Arrangement arrangement;                  // its items are what the draw step draws
    float trackingFade = 0;
    float onAirFade = 0;
    FrameStatistics history;
    double previousFrameTime = -1;
    double previousProcessTime = -1;
    double frameStep = 0;  // ms, for animations
    FieldClock fieldClock; // when the second field of an interlaced frame is due
    bool lensMeasured = false;
    int nextLensViews = 4;
    std::future<LensFit> lensTask; // a measurement running in the tracker's background
    uint64_t lensGeneration = 0;   // the generation it started in
    TrackResult lastTrack;
    FramePtr heldFrame;          // while the operator holds the picture
    TrackResult heldTrack;       // the held frame's, in the tracker's current scan
    Arrangement heldArrangement; // the held frame's camera and items, for the preview
    FramePtr lastInput;          // the last input frame, which an outage shows first
    double lastInputAt = -1;     // when it was processed (nowMs)
    double lastRate = 25;        // frames a second of the input, as last measured
    double nextOutageAt = 0;     // when the next picture of an outage is due
    FramePtr blackPicture;       // an outage's black, made when first needed
    NativeWindow outputWindow;
    std::unique_ptr<GpuContext> gpu; // the engine's "device", current on the engine thread
    std::unique_ptr<Compositor> compositor;
    std::unique_ptr<SolidRenderer> solids;       // the compositor's standing and shadow layers
    std::unique_ptr<DisplayPresenter> presenter; // the full-screen window's surface
    std::vector<Texture> previews;               // the three the operator window shows, once made
    int previewIndex = -1;

    std::thread engineThread; // last: started once everything above exists
};

} // namespace vdt
