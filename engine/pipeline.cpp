// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The engine thread and the operations the operator's side calls on it.
//
// In this file, in order:
//   the status bar's figures and the fades' steps  FrameStatistics, fadeStep, moveFade
//   the operator's side, under the state lock      postContent ... measureLensAgain
//   the preview textures and their fences          previewShown, dropPreviewFences, showPreview
//   the engine thread                              useOutputWindow, stageDone, run
//   the steps of one frame                         takeContents, restartTracking, startGeneration,
//                                                  updateFades, arrangeItems, uploadMovingPictures,
//                                                  drawHeldPicture, sendOutagePicture (no input),
//                                                  processFrame (a frame or its two fields),
//                                                  processPicture (which reads as its numbered steps)
#include "engine/pipeline.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <stdexcept>

#include "compositor/compositor.h"
#include "compositor/display_presenter.h"
#include "compositor/gpu_context.h"
#include "models/prepare.h"
#include "solids/solid_renderer.h"

#include "engine/fields.h"
#include "engine/measure.h"
#include "frame/log.h"

namespace vdt {

void FrameStatistics::add(double arrivalMs, double delayMs) {
    entries.emplace_back(arrivalMs, delayMs);
    while (entries.size() > capacity)
        entries.pop_front();
}

double FrameStatistics::framesPerSecond() const {
    if (entries.size() < 2)
        return 0;
    double span = entries.back().first - entries.front().first;
    return double(entries.size() - 1) * 1000.0 / std::max(span, 1.0);
}

double FrameStatistics::averageDelay() const {
    if (entries.empty())
        return 0;
    double sum = 0;
    for (auto& entry : entries)
        sum += entry.second;
    return sum / double(entries.size());
}

double FrameStatistics::longestDelay() const {
    double longest = 0;
    for (auto& entry : entries)
        longest = std::max(longest, entry.second);
    return longest;
}

namespace {

// The longest a frame waits for the GPU to finish the frame before it; a
// stalled GPU then gets the next frame's work all the same.
constexpr double lastFrameWaitMs = 2000;

// While no input comes the outputs still get pictures: from this long after
// the last frame, the last frame for `outageBlackAfterMs`, then black, at the
// input's last rate; black of this size when there never was an input.
constexpr double outageAfterMs = 200, outageBlackAfterMs = 2000;
constexpr int outageWidth = 1280, outageHeight = 720;

bool isReady(const std::future<std::shared_ptr<const Model>>& task) {
    return task.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

} // namespace

double fadeStep(double previousProcessMs, double now) {
    if (previousProcessMs < 0)
        return 33;
    return std::clamp(now - previousProcessMs, 0.0, 100.0);
}

float moveFade(float fade, float amount) {
    return std::clamp(fade + amount, 0.0f, 1.0f);
}

bool lensFitAccepted(const LensFit& fit, uint64_t startedIn, uint64_t generation) {
    return startedIn == generation && fit.pairs > 1;
}

Pipeline::Pipeline() {
    engineThread = std::thread([this] { run(); });
}

Pipeline::~Pipeline() {
    stop.exchange(true);
    if (engineThread.joinable())
        engineThread.join();
}

void Pipeline::postContent(uint64_t id, GraphicContent content) {
    std::lock_guard lock(stateLock);
    contentPosts.emplace_back(id, std::move(content));
}

void Pipeline::setOutputWindow(NativeWindow window) {
    std::lock_guard lock(stateLock);
    outputWindowRequest = window;
}

void Pipeline::setOutputs(std::vector<std::shared_ptr<FrameSlot>> slots) {
    {
        std::lock_guard lock(stateLock);
        std::swap(outputSlots, slots);
    }
    // The old list goes here, outside the lock.
}

void Pipeline::installSetup(std::unique_ptr<FieldMemory> memory, const SceneSettings& scene) {
    std::unique_ptr<Tracker> earlier;
    {
        std::lock_guard lock(stateLock);
        std::swap(restored, memory);
        std::swap(rebuiltTracker, earlier);
        settings = scene;
    }
    // An earlier state that was never installed is deleted here, outside the lock.
}

void Pipeline::installSetup(std::unique_ptr<Tracker> rebuilt, const SceneSettings& scene) {
    std::unique_ptr<FieldMemory> earlier;
    {
        std::lock_guard lock(stateLock);
        std::swap(rebuiltTracker, rebuilt);
        std::swap(restored, earlier);
        settings = scene;
    }
}

void Pipeline::pushSettings(const SceneSettings& scene) {
    std::lock_guard lock(stateLock);
    settings = scene;
}

std::future<FieldMemory> Pipeline::requestMemory() {
    std::lock_guard lock(stateLock);
    memoryRequests.emplace_back();
    return memoryRequests.back().get_future();
}

EngineStatus Pipeline::readStatus() {
    std::vector<std::shared_ptr<void>> released;
    EngineStatus copy;
    {
        std::lock_guard lock(stateLock);
        copy = status;
        released.swap(retired);
    }
    return copy; // `released` lets go of the retired objects on this thread
}

FramePtr Pipeline::latest() {
    std::lock_guard lock(stateLock);
    return latestFrame;
}

void Pipeline::closeInput() {
    input.clear();
    std::lock_guard lock(stateLock);
    restartRequest = Restart::Full;
}

void Pipeline::fadeGroundOut(bool out) {
    std::lock_guard lock(stateLock);
    groundOut = out;
}

void Pipeline::changeInput() {
    input.clear();
    std::lock_guard lock(stateLock);
    groundOut = false;
}

void Pipeline::requestRestart(Restart request) {
    std::lock_guard lock(stateLock);
    restartRequest = std::max(restartRequest, request);
}

void Pipeline::measureLensAgain() {
    std::lock_guard lock(stateLock);
    lensAgain = true;
}

void Pipeline::previewShown(int index) {
    if (index < 0 || index >= int(previewFences.size()))
        return;
    GpuFence fence = makeGpuFence();
    {
        std::lock_guard lock(stateLock);
        std::swap(previewFences[size_t(index)], fence);
    }
    deleteGpuFence(fence); // an earlier fence the engine never needed
}

void Pipeline::dropPreviewFences() {
    std::array<GpuFence, 3> fences;
    {
        std::lock_guard lock(stateLock);
        std::swap(fences, previewFences);
    }
    for (GpuFence& fence : fences)
        deleteGpuFence(fence);
}

// Copies the finished picture into the next of the three textures the
// operator window shows, making them first when the frame size changed.
void Pipeline::showPreview() {
    int w = compositor->frameWidth(), h = compositor->frameHeight();
    if (previews.empty() || previews[0].width() != w || previews[0].height() != h) {
        dropPreviewFences(); // they guard the textures about to go
        previews.clear();
        try {
            for (int i = 0; i < 3; ++i)
                previews.emplace_back("Preview texture", w, h, TextureFormat::RGBA8);
        } catch (const std::exception& failure) {
            logLine("engine", std::string("Preview textures: ") + failure.what());
            throw std::runtime_error("Could not create the preview picture.");
        }
        previewIndex = -1;
        current.previewIndex = -1;
        current.previewGeneration++;
        for (size_t i = 0; i < previews.size(); ++i)
            current.previewHandles[i] = previews[i].shared();
        std::lock_guard lock(stateLock);
        status.previewIndex = -1;
        status.previewGeneration = current.previewGeneration;
        status.previewHandles = current.previewHandles;
    }
    previewIndex = (previewIndex + 1) % 3;
    GpuFence readerDone;
    {
        std::lock_guard lock(stateLock);
        std::swap(readerDone, previewFences[size_t(previewIndex)]);
    }
    waitGpuFence(std::move(readerDone));
    copyTexture(compositor->outputTexture(), previews[size_t(previewIndex)]);
    waitForGpu(200);
}

// A window surface for the newly requested full-screen window, or none.
// A window that failed counts as current all the same, so that it is not
// tried again until another one is requested.
void Pipeline::useOutputWindow(NativeWindow window) {
    std::string failure = presenter->use(window, *gpu);
    outputWindow = window;
    current.outputWindow = window;
    std::lock_guard lock(stateLock);
    if (!failure.empty())
        status.error = failure;
    status.outputWindow = window;
}

double Pipeline::stageDone(const char* stage, double start) {
    double now = nowMs();
    if (TimingReport* report = compositor ? compositor->timing() : nullptr)
        report->add(std::string("cpu ") + stage, now - start);
    return now;
}

void Pipeline::run() {
    // The GPU device: this thread's context in the process's share group.
    try {
        gpu = std::make_unique<GpuContext>();
        gpu->makeCurrent();
    } catch (const std::exception& failure) {
        logLine("engine", std::string("GPU context: ") + failure.what());
        gpu.reset();
        std::lock_guard lock(stateLock);
        status.error = "No graphics card with OpenGL 4.5 was found.";
        status.hasVideo = false;
        return;
    }
    try {
        // The compositor, with its programs and fixed objects.
        compositor = std::make_unique<Compositor>();
        solids = std::make_unique<SolidRenderer>(compositor.get());
        compositor->setSolidLayers(solids.get());
        pictureSlab = makeSlab(cv::Mat(), false);
        presenter = std::make_unique<DisplayPresenter>();
        while (!stop.load()) {
            FramePtr frame = input.take(std::min(nowMs() + 50, std::max(nextOutageAt, nowMs())));
            NativeWindow windowWanted;
            std::vector<std::promise<FieldMemory>> requests;
            {
                std::lock_guard lock(stateLock);
                windowWanted = outputWindowRequest;
                requests.swap(memoryRequests);
            }
            for (auto& request : requests)
                request.set_value(tracker.exportMemory());
            if (windowWanted != outputWindow)
                useOutputWindow(windowWanted);
            if (frame) {
                processFrame(frame);
                lastInput = frame;
                lastInputAt = nowMs();
                nextOutageAt = lastInputAt + outageAfterMs;
                continue;
            }
            if (!history.empty() && nowMs() - history.newestArrival() > 1000) {
                current.hasVideo = false;
                std::lock_guard lock(stateLock);
                status.hasVideo = false;
            }
            if (nowMs() >= nextOutageAt)
                sendOutagePicture();
        }
    } catch (const std::exception& failure) {
        logLine("engine", std::string("The engine stopped: ") + failure.what());
        std::lock_guard lock(stateLock);
        status.error = failure.what();
        status.hasVideo = false;
    }
    outputWindow = NativeWindow{};
    // GPU objects go while this thread's context is still current.
    presenter.reset();
    dropPreviewFences();
    deleteGpuFence(lastFrameDone);
    previews.clear();
    if (compositor)
        compositor->setSolidLayers(nullptr);
    solids.reset();
    compositor.reset(); // prints the timing report
    GpuContext::releaseCurrent();
    gpu.reset();
}

namespace {

// Whether every alpha value of a BGRA picture is above 250.
bool opaque(const cv::Mat& picture) {
    if (picture.empty() || picture.channels() != 4)
        return false;
    cv::Mat alpha;
    cv::extractChannel(picture, alpha, 3);
    double lowest = 0;
    cv::minMaxLoc(alpha, &lowest);
    return lowest > 250;
}

} // namespace

void Pipeline::takeContents(std::vector<std::pair<uint64_t, GraphicContent>>& posts) {
    std::vector<std::shared_ptr<void>> retiring;
    for (auto& [id, content] : posts) {
        auto moving = movingById.find(id);
        if (moving != movingById.end() && moving->second != content.moving) {
            retiring.push_back(moving->second);
            movingById.erase(moving);
        }
        if (content.moving)
            movingById[id] = content.moving;

        GraphicState& state = stateById[id];
        if (state.solidTask.valid())
            abandonedTasks.push_back(std::move(state.solidTask));
        if (content.picture.empty()) {
            compositor->uploadGraphic(id, cv::Mat());
            solids->setModel(id, nullptr);
            fadeById.erase(id);
            stateById.erase(id);
            continue;
        }
        compositor->uploadGraphic(id, content.picture);
        state = GraphicState{};
        state.model = content.model;
        state.aspect = double(content.picture.cols) / content.picture.rows;
        // A picture solid may be needed for a still picture, or for an
        // animation that is opaque enough to be given thickness.
        bool still = !content.isMoving() && !content.isBoard;
        if (!content.model && (still || (content.isMoving() && opaque(content.picture))))
            state.picture = content.picture.clone();
        solids->setModel(id, content.model ? content.model : pictureSlab);
    }
    if (!retiring.empty()) {
        std::lock_guard lock(stateLock);
        retired.insert(retired.end(), retiring.begin(), retiring.end());
    }
}

// Starts tracking over where the frame asks for it; returns the restart that
// was carried out (Nothing when tracking simply goes on).
Restart Pipeline::restartTracking(Restart restart, const VideoFrame& frame, const cv::Mat& luma,
                                  std::unique_ptr<FieldMemory>& restoring, std::unique_ptr<Tracker>& rebuilt) {
    if (frame.width != compositor->frameWidth() || frame.height != compositor->frameHeight())
        restart = Restart::Full;
    if (restoring || rebuilt) {
        cv::Size size =
            rebuilt ? rebuilt->scanPictureSize() : cv::Size(restoring->pictureWidth, restoring->pictureHeight);
        bool sameSize = size == cv::Size(frame.width, frame.height);
        // A scan that does not hold together is dropped like one of another
        // size, so that it is never reported as installed.
        bool installed = false;
        if (sameSize && rebuilt) {
            tracker.reset(); // drops the old tracker's pending work without waiting for it
            tracker = std::move(*rebuilt);
            installed = true;
        } else if (sameSize && restoring) {
            installed = tracker.restoreMemory(*restoring);
        }
        rebuilt.reset();
        if (installed) {
            current.restoredViews = true;
            current.otherPictureSize = false;
            current.restartTracked = false;
            lensMeasured = true;
            current.lensFit = LensFit{tracker.lensCurve(), 2, 0, 0};
            current.lensFits++;
            startGeneration();
            restoring.reset();
            return Restart::Nothing;
        }
        restoring.reset();
        current.otherPictureSize = !sameSize;
        restart = Restart::Full;
    }
    if (restart == Restart::Nothing) {
        if (scene.lensCurve == tracker.lensCurve())
            return Restart::Nothing;
        restart = Restart::Rescan;
    }
    current.restoredViews = false;
    current.restartTracked = false;
    current.lensAtRestart = tracker.lensCurve();
    if (restart == Restart::Full) {
        lensMeasured = false;
        current.lensFit = LensFit{};
        current.lensFits++;
    }
    nextLensViews = 4;
    // A rescan while the picture is held starts from the held frame, which
    // the operator sees and whose camera is known: the corners are carried
    // into it, and the new scan's first view is that frame, so that the held
    // picture and the live ones that follow share one reference.
    bool fromHeld = restart == Restart::Rescan && heldFrame;
    if (fromHeld) {
        current.restartHomography = heldTrack.homography;
        current.restartTracked = heldTrack.tracked;
    } else if (restart == Restart::Rescan) {
        TrackResult before = tracker.update(luma, [&frame] { return grassMask(frame); });
        current.restartHomography = before.homography;
        current.restartTracked = before.tracked;
    }
    tracker.reset();
    if (scene.lensCurve != tracker.lensCurve())
        tracker.setLensCurve(scene.lensCurve);
    startGeneration();
    if (fromHeld) {
        const VideoFrame& held = *heldFrame;
        heldTrack = tracker.update(lumaOf(held), [&held] { return grassMask(held); });
    }
    return restart;
}

// Takes a finished lens measurement when it still belongs to this generation
// and saw more than one view pair, then starts the next one once the scan has
// enough views for it.
void Pipeline::followLensMeasurement(bool tracked) {
    if (lensTask.valid() && lensTask.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        try {
            LensFit fit = lensTask.get();
            if (lensFitAccepted(fit, lensGeneration, current.generation)) {
                current.lensFit = fit;
                current.lensFits++;
                lensMeasured = true;
            }
        } catch (const std::exception& failure) {
            logLine("engine", std::string("The lens measurement failed: ") + failure.what());
        }
    }
    if (!scene.measureLens || lensMeasured || lensTask.valid() || !tracked || tracker.viewCount() < nextLensViews)
        return;
    lensTask = tracker.measureLens();
    lensGeneration = current.generation;
    nextLensViews = tracker.viewCount() + 2;
}

// Whatever the tracker now holds belongs to a new generation.
void Pipeline::startGeneration() {
    history.clear();
    current.generation++;
    trackingFade = 0;
}

void Pipeline::updateFades(bool tracked) {
    double now = nowMs();
    float step = float(fadeStep(previousProcessTime, now));
    previousProcessTime = now;
    if (scene.onAir && tracked && current.generation == scene.generationSeen && !fadingOut)
        trackingFade = moveFade(trackingFade, step / 300);
    else
        trackingFade = moveFade(trackingFade, tracked ? -step / 300 : -step / 90);
    onAirFade = moveFade(onAirFade, scene.onAir ? step / 300 : -step / 300);
    for (auto& graphic : scene.graphics) {
        auto [fade, created] = fadeById.try_emplace(graphic.id, graphic.shown ? 1.0f : 0.0f);
        if (!created)
            fade->second = moveFade(fade->second, graphic.shown ? step / 300 : -step / 300);
    }
}

std::vector<GraphicFrame> Pipeline::graphicFrames() const {
    std::vector<GraphicFrame> frames(scene.graphics.size());
    for (size_t i = 0; i < frames.size(); i++) {
        uint64_t id = scene.graphics[i].id;
        auto fade = fadeById.find(id);
        frames[i].fade = fade == fadeById.end() ? 0 : fade->second;
        auto state = stateById.find(id);
        if (state == stateById.end())
            continue;
        frames[i].aspect = state->second.aspect;
        frames[i].spinDegrees = state->second.spinDegrees;
        frames[i].hasModel = state->second.model != nullptr;
        frames[i].solidReady = state->second.solidReady;
    }
    return frames;
}

void Pipeline::arrangeItems() {
    arrangement.arrange(scene, graphicFrames(), trackingFade, onAirFade);
    current.drawItems = countItems(arrangement.items);
}

void Pipeline::uploadMovingPictures(double timeMs) {
    for (auto& graphic : scene.graphics) {
        auto moving = movingById.find(graphic.id);
        if (!graphic.shown || moving == movingById.end())
            continue;
        cv::Mat picture = moving->second->frameAt(timeMs);
        if (picture.empty())
            continue;
        compositor->uploadGraphic(graphic.id, picture);
        auto state = stateById.find(graphic.id);
        if (state != stateById.end())
            state->second.aspect = double(picture.cols) / picture.rows;
    }
}

// While the picture is held, the preview shows the held frame with every
// graphic placed through the camera it was tracked with, drawn after the live
// picture has gone to the outputs. The view measure is smoothed on its own,
// so that the held camera does not drift with the live one.
void Pipeline::drawHeldPicture() {
    const VideoFrame& held = *heldFrame;
    compositor->upload(held, scene.fieldColour, scene.colourMeasured != 0);
    bool usable = fieldUsable(scene.corners, current.generation, scene.generationSeen);
    heldArrangement.placeField(scene, usable, current.generation, heldTrack, held.width, held.height, frameStep);
    heldArrangement.arrange(scene, graphicFrames(), trackingFade, onAirFade);
    LayerColours colours{scene.colourMeasured != 0, scene.fieldColour, scene.lineColour};
    compositor->drawItems(held, heldArrangement.items, colours, uint32_t(current.processedFrames), tracker.lensCurve());
}

// Black of the last input's exact size (so that tracking does not start
// over when it returns) and with its number, so that the outputs see no new
// input in it.
FramePtr Pipeline::outageBlack() {
    int w = lastInput ? lastInput->width : outageWidth, h = lastInput ? lastInput->height : outageHeight;
    uint64_t number = lastInput ? lastInput->number : 0;
    if (!blackPicture || blackPicture->width != w || blackPicture->height != h || blackPicture->number != number) {
        auto black = std::make_shared<VideoFrame>(
            *frameOfPicture(std::make_shared<cv::Mat>(h, w, CV_8UC4, cv::Scalar(0, 0, 0, 255)), 0, number));
        black->bt709 = h >= 720;
        blackPicture = black;
    }
    auto stamped = std::make_shared<VideoFrame>(*blackPicture);
    stamped->time = nowMs();
    return stamped;
}

// While no input comes, the outputs and the full-screen window still get a
// picture at the input's last rate: the last frame, then black, with the
// screen graphics over it (a scoreboard's clock goes on) and the ground
// graphics faded out as when the field is lost. Nothing is tracked or
// published, and the preview keeps the last frame.
void Pipeline::sendOutagePicture() {
    std::vector<std::pair<uint64_t, GraphicContent>> posts;
    std::vector<std::shared_ptr<FrameSlot>> slots;
    {
        std::lock_guard lock(stateLock);
        scene = settings;
        posts.swap(contentPosts);
        slots = outputSlots;
    }
    takeContents(posts);
    double now = nowMs();
    double rate = std::clamp(lastInput ? lastRate : 25.0, 10.0, 60.0);
    nextOutageAt = now + 1000 / rate;
    if (slots.empty() && !presenter->drawing())
        return;
    FramePtr base = lastInput && now - lastInputAt < outageBlackAfterMs ? lastInput : outageBlack();
    for (double waited = 0; !stop.load() && waited < lastFrameWaitMs; waited += 50)
        if (gpuFenceReached(lastFrameDone, 50))
            break;
    deleteGpuFence(lastFrameDone);
    compositor->upload(*base, scene.fieldColour, scene.colourMeasured != 0);
    if (scene.onAir)
        uploadMovingPictures(now);
    updateFades(false);
    arrangement.geometry.width = base->width;
    arrangement.geometry.height = base->height;
    arrangeItems();
    LayerColours colours{scene.colourMeasured != 0, scene.fieldColour, scene.lineColour};
    compositor->drawItems(*base, arrangement.items, colours, uint32_t(current.processedFrames), tracker.lensCurve());
    if (presenter->drawing()) {
        presenter->draw(*compositor, *gpu);
        presenter->present(*gpu);
    }
    if (!slots.empty()) {
        compositor->makeStreamPicture();
        waitForGpu(200);
        if (FramePtr picture = compositor->readStreamPicture(*base))
            for (auto& slot : slots)
                slot->put(picture);
    }
    lastFrameDone = makeGpuFence();
}

// Step 6 for every graphic on the ground: its spin, its picture's own solid
// (started in the background, taken once finished) and its shadow, drawn
// while the tracker works on the CPU.
void Pipeline::prepareSolids() {
    std::erase_if(abandonedTasks, [](const SolidTask& task) { return isReady(task); });
    for (auto& graphic : scene.graphics) {
        auto found = stateById.find(graphic.id);
        if (graphic.onScreen || found == stateById.end())
            continue;
        GraphicState& state = found->second;
        state.spinDegrees = advanceSpin(state.spinDegrees, graphic.spin, frameStep);
        collectPictureSolid(graphic.id, graphic, state);
        drawShadowEarly(graphic, state);
    }
}

void Pipeline::collectPictureSolid(uint64_t id, const GraphicSettings& graphic, GraphicState& state) {
    if (!state.solidRequested && !state.model && !state.picture.empty() && graphic.thickness > 0) {
        state.solidRequested = true;
        cv::Mat picture = state.picture; // shared, never written again
        state.solidTask = std::async(std::launch::async, [picture] { return makeSlab(picture, true); });
    }
    if (!state.solidTask.valid() || !isReady(state.solidTask))
        return;
    try {
        std::shared_ptr<const Model> slab = state.solidTask.get();
        solids->setModel(id, slab);
        state.solidReady = true;
    } catch (const std::exception& failure) {
        // The picture stays a flat slab; nothing the operator needs to act on.
        logLine("engine", std::string("A picture's solid could not be made: ") + failure.what());
    }
}

void Pipeline::drawShadowEarly(const GraphicSettings& graphic, const GraphicState& state) {
    auto fade = fadeById.find(graphic.id);
    bool stands = state.model || graphic.standAngle > 0 || graphic.thickness > 0 || graphic.aboveGround > 0;
    if (trackingFade <= 0 || !graphic.shown || graphic.shadow <= 0 || !stands || fade == fadeById.end() ||
        fade->second <= 0)
        return;
    SolidView view;
    view.eye = arrangement.eye;
    cv::Matx44d place = solidPlace(graphic, state.aspect, state.spinDegrees, state.model != nullptr);
    std::copy(place.val, place.val + 16, view.place.begin());
    view.light = lightDirection(scene.lightFrom, scene.lightHeight);
    view.isPicture = !state.model;
    view.thick = state.solidReady && graphic.thickness > 0;
    const GraphicTexture* picture = compositor->graphicTexture(graphic.id);
    ShadowDraw shadow =
        solids->drawShadow(graphic.id, view, picture ? &picture->texture : nullptr, picture ? picture->version : 0);
    // Every shadow drawn anew is counted where it is drawn, here or in the
    // draw (a graphic's first frame comes before its fade exists).
    current.shadowCacheHits += shadow.texture && shadow.fromCache;
}

// An interlaced frame goes through every step below twice, once for each of
// its fields at its own time, and the two finished pictures are woven into
// the one the outputs get; the preview and the full-screen output show each
// field as it is finished.
void Pipeline::processFrame(const FramePtr& frame) {
    FieldSetting setting;
    {
        std::lock_guard lock(stateLock);
        setting = settings.fieldOrder;
    }
    FieldOrder order = fieldOrderInForce(frame->fields, setting);
    std::vector<std::shared_ptr<FrameSlot>> slots;
    if (order == FieldOrder::Progressive) {
        if (FramePtr picture = processPicture(frame, 0, frame->time, slots))
            for (auto& slot : slots)
                slot->put(picture);
        return;
    }
    std::array<FramePtr, 2> fields = splitFields(frame, order, fieldClock.secondFieldDelay(frame->time));
    FramePtr first = processPicture(fields[0], 1, frame->time, slots);
    FramePtr second = processPicture(fields[1], 2, frame->time, slots);
    if (!first || !second)
        return;
    bool topFirst = order == FieldOrder::TopFirst;
    if (FramePtr woven = weaveFields(topFirst ? *first : *second, topFirst ? *second : *first, order))
        for (auto& slot : slots)
            slot->put(woven);
}

FramePtr Pipeline::processPicture(const FramePtr& livePtr, int field, double arrivalMs,
                                  std::vector<std::shared_ptr<FrameSlot>>& slots) {

    // 2. Snapshot of everything the operator's side handed over.
    Restart restart;
    std::vector<std::pair<uint64_t, GraphicContent>> posts;
    std::unique_ptr<FieldMemory> restoring;
    std::unique_ptr<Tracker> rebuilt;
    {
        std::lock_guard lock(stateLock);
        scene = settings;
        fadingOut = groundOut;
        restart = std::exchange(restartRequest, Restart::Nothing);
        if (lensAgain) {
            lensMeasured = false;
            nextLensViews = 2;
            lensAgain = false;
        }
        posts.swap(contentPosts);
        restoring = std::move(restored);
        rebuilt = std::move(rebuiltTracker);
        slots = outputSlots;
    }

    // Holding is the operator's view only: the preview stays on the held
    // frame, while tracking, the full-screen window and the outputs go on
    // with the live picture and its graphics.
    const VideoFrame& frame = *livePtr;
    if (!scene.holdPicture || (heldFrame && (heldFrame->width != frame.width || heldFrame->height != frame.height)))
        heldFrame.reset();
    if (scene.holdPicture && !heldFrame) {
        bool sameSize = latestFrame && latestFrame->width == frame.width && latestFrame->height == frame.height;
        heldFrame = sameSize ? latestFrame : livePtr;
        heldTrack = lastTrack; // the latest frame's; a live one's is taken once it is tracked
    }
    bool toOutputs = !slots.empty();
    FramePtr finishedPicture;

    // 3. Graphic contents, the grey picture that tracking works on, tracking restarts.
    takeContents(posts);

    double start = stageDone("until started", arrivalMs);
    cv::Mat luma = lumaOf(frame);

    // Tracking restarts: a new picture size, an opened setup, a changed lens.
    // Any but a rescan from the held frame leaves that frame's camera
    // unknown in the new scan, so the picture is held again from this one.
    uint64_t generationBefore = current.generation;
    bool rescanFromHeld = restartTracking(restart, frame, luma, restoring, rebuilt) == Restart::Rescan && heldFrame;
    if (heldFrame && current.generation != generationBefore && !rescanFromHeld)
        heldFrame = livePtr;

    // 4. Input upload and conversion, once the GPU has finished the last
    // frame. Contexts share one software rasteriser whose work runs in the
    // order it came: work queued ahead of the operator window's would hold
    // its frames up, so the engine never has more than a frame's GPU work
    // queued. The wait is bounded, and gives way to the engine's end.
    for (double waited = 0; !stop.load() && waited < lastFrameWaitMs; waited += 50)
        if (gpuFenceReached(lastFrameDone, 50))
            break;
    deleteGpuFence(lastFrameDone);
    compositor->upload(frame, scene.fieldColour, scene.colourMeasured != 0);

    // 5. Moving pictures at this frame's time, for the graphics that can be seen.
    if (scene.onAir)
        uploadMovingPictures(frame.time);

    // 6. Time step for animations; spin, picture solids and the shadow pass,
    // from the last frame's camera, so that the GPU works on them and the
    // picture while tracking runs.
    frameStep = previousFrameTime < 0 ? 0 : std::clamp(frame.time - previousFrameTime, 0.0, 1000.0);
    previousFrameTime = frame.time;

    prepareSolids();

    flushGpu();
    start = stageDone("send picture", start);

    // 7. Tracking, with the grass as the place for features.
    tracker.learning = scene.learning;
    lastTrack = tracker.update(luma, [&frame] { return grassMask(frame); });
    if (lastTrack.tracked)
        current.registeredFrames++;
    if (heldFrame == livePtr)
        heldTrack = lastTrack;
    start = stageDone("track", start);

    followLensMeasurement(lastTrack.tracked);

    // 8. Fades, the field and camera, the arrangement into draw items.
    updateFades(lastTrack.tracked);

    bool usable = fieldUsable(scene.corners, current.generation, scene.generationSeen);
    arrangement.placeField(scene, usable, current.generation, lastTrack, frame.width, frame.height, frameStep);
    current.viewEstimate = arrangement.viewEstimate;
    current.camera = arrangement.geometry.camera;

    arrangeItems();

    // 9. Draw the items over the frame.
    LayerColours colours{scene.colourMeasured != 0, scene.fieldColour, scene.lineColour};
    compositor->drawItems(frame, arrangement.items, colours, uint32_t(current.processedFrames), tracker.lensCurve());
    current.shadowDraws = solids->shadowsDrawn();
    start = stageDone("arrange and draw", start);

    // 10. The full-screen window shows the picture at once, without waiting for its vertical blank.
    if (presenter->drawing()) {
        presenter->draw(*compositor, *gpu);
        presenter->present(*gpu);
        start = stageDone("present", start);
        displayAges.add(start - arrivalMs);
    }

    // 11. Wait for the GPU, at most 200 ms, and collect its pass times.
    waitForGpu(200);
    double finished = stageDone("wait for the card", start);
    if (TimingReport* report = compositor->timing()) {
        report->endFrame();
        current.passTimes = report->perFrame();
    }

    // The finished picture as NV12 for the outputs.
    if (toOutputs)
        compositor->makeStreamPicture();

    // A held picture is drawn over the live one once that has been read
    // back for the outputs.
    if (heldFrame) {
        if (toOutputs)
            finishedPicture = compositor->readStreamPicture(frame);
        toOutputs = false;
        drawHeldPicture();
    }

    // The preview: the next of its textures once the operator window has drawn
    // it, then a second wait for the GPU.
    showPreview();
    lastFrameDone = makeGpuFence();

    // Read back; the caller hands the picture to every output.
    if (toOutputs)
        finishedPicture = compositor->readStreamPicture(frame);

    // 12. Statistics and the status, published. A frame counts once its last
    // field is through, from the frame's arrival.
    if (field != 1)
        history.add(arrivalMs, finished - arrivalMs);

    current.processedFrames++;
    current.hasVideo = true;
    current.frameWidth = frame.width;
    current.frameHeight = frame.height;
    current.framesPerSecond = history.framesPerSecond();
    if (current.framesPerSecond > 0)
        lastRate = current.framesPerSecond;
    current.averageDelay = history.averageDelay();
    current.longestDelay = history.longestDelay();
    // The status describes the picture the preview shows.
    bool holding = heldFrame != nullptr;
    current.tracking = holding ? heldTrack : lastTrack;
    current.liveTracked = lastTrack.tracked;
    if (holding) {
        current.viewEstimate = heldArrangement.viewEstimate;
        current.camera = heldArrangement.geometry.camera;
    }
    current.trackingTime = lastTrack.totalMs;
    current.lensNow = tracker.lensCurve();
    current.outputWindow = outputWindow;
    current.previewIndex = previewIndex;
    current.held = holding;
    current.field = field;
    uint64_t replaced = input.replacedCount();
    std::lock_guard lock(stateLock);
    current.replacedFrames = replaced;
    current.error = status.error;
    status = current;
    latestFrame = holding ? heldFrame : livePtr;
    return finishedPicture;
}

} // namespace vdt
