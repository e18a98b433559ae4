// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The scene's settings as the operator's side hands them to the engine, and
// the engine's status as it hands it back, once per operator frame. Setup
// files, the panels and the remote control read and write these without the
// engine itself. The tracking and graphic records in them come from those
// folders' own plain headers, which need only OpenCV's core.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "graphics/graphic.h"
#include "records/camera.h"
#include "records/gpu_handles.h"
#include "tracking/tracking_types.h"

namespace vdt {

// What the operator asks of tracking before the next frame. A larger request
// includes a smaller one.
enum class Restart : int32_t {
    Nothing,
    Rescan, // tracking starts over from this picture ("Scan the field from this picture")
    Full,   // the field is reset as well (the input closed or changed)
};

// How the input's lines were taken, when the operator knows better than the
// source's own flags: as the source says, or forced.
enum class FieldSetting : int32_t {
    Automatic,
    Progressive,
    TopFirst,
    BottomFirst,
};

// The part of a setup the engine needs. The operator's side keeps its own copy
// and hands the engine a whole copy once per operator frame.
struct SceneSettings {
    std::array<cv::Point2f, 4> corners{}; // reference-picture pixels
    float fieldWidth = 20, fieldLength = 12;
    float postHeight = 1, postLean = 0, viewAngle = -1; // viewAngle < 0: automatic
    std::vector<GraphicSettings> graphics = std::vector<GraphicSettings>(1);
    int32_t colourMeasured = 0;
    std::array<float, 3> fieldColour = {0.3f, 0.45f, 0.25f};
    std::array<float, 3> lineColour = {1, 1, 1};
    float lightFrom = -40, lightHeight = 50;
    bool onAir = true;
    bool learning = true;
    double lensCurve = 0;
    bool measureLens = false;
    uint64_t generationSeen = 0;
    // The operator holds the picture to calibrate on a still frame: the
    // preview stays on the frame that was current, while tracking and the
    // outputs go on with the live picture and every graphic on it. Never
    // stored in a setup.
    bool holdPicture = false;
    FieldSetting fieldOrder = FieldSetting::Automatic;
    bool operator==(const SceneSettings&) const = default;
};

struct EngineStatus {
    bool hasVideo = false;
    int32_t frameWidth = 0, frameHeight = 0;
    std::array<double, 2> viewEstimate = {0, 0};
    Camera camera;                         // the last frame's camera from the ground
    std::array<int32_t, 4> drawItems = {}; // flat, shadow, standing and screen items of the last frame
    double framesPerSecond = 0;
    double averageDelay = 0, longestDelay = 0;
    double trackingTime = 0;
    uint64_t replacedFrames = 0;
    uint64_t processedFrames = 0;
    uint64_t generation = 0;
    TrackResult tracking;
    Homography restartHomography = identityHomography();
    bool restartTracked = false;
    double lensAtRestart = 0, lensNow = 0;
    LensFit lensFit;
    uint64_t lensFits = 0;
    bool restoredViews = false;
    bool otherPictureSize = false;
    std::string error;
    NativeWindow outputWindow; // the window the full-screen output draws into
    uint64_t previewGeneration = 0;
    std::array<SharedTexture, 3> previewHandles = {}; // textures shared with the operator window
    int32_t previewIndex = -1;
    bool held = false;             // the preview shows a held frame; `tracking` and `camera` are its
    bool liveTracked = false;      // the live picture, which the outputs get, is tracked
    uint64_t registeredFrames = 0; // frames the tracker has registered, counted while live
    // The shadow pass: shadows drawn anew and shadows taken from the cache.
    uint64_t shadowDraws = 0, shadowCacheHits = 0;
    // The last picture processed: 0 a whole frame, 1 or 2 the first or the
    // second field of an interlaced one (each processed as a frame of its own).
    int32_t field = 0;
    // GPU and CPU times per pass and stage, ms a frame, while timing is on.
    std::map<std::string, double> passTimes;
};

} // namespace vdt
