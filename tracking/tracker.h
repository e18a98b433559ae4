// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The camera tracker: follows the camera frame by frame on the grey picture,
// stores views of the field as it goes and finds the field again after a cut.
#pragma once

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>

#include "tracking/background.h"
#include "tracking/lens.h"
#include "tracking/relocate.h"
#include "tracking/tracking_types.h"

namespace vdt {

// Returns where features may be taken (8-bit, non-zero = usable), or an empty
// Mat for everywhere. Called only when a view is stored or a search starts.
using MaskProvider = std::function<cv::Mat()>;

// Mean distance the four picture corners move under H; 1e9 when one of them
// goes to or behind the camera.
double cornerShift(const cv::Matx33d& h, cv::Size picture);

// H keeps the picture in front of the camera, untwisted and of a sensible area.
bool isPlausible(const cv::Matx33d& h, cv::Size picture);

// Reweighted least squares on the normalised DLT, from the robust fit in `h`
// over all pairs. False, leaving `h` unusable, when too few pairs agree or the
// result is not finite.
bool refineHomography(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, cv::Matx33d& h);

class Tracker {
public:
    static constexpr int minimumCorners = 24;
    static constexpr int maximumViews = 120;
    using Found = FoundField;

    Tracker();
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;
    // A tracker rebuilt from a setup's stored scan on a background task is
    // moved into the engine's, so that installing it costs the engine nothing.
    // Each tracker keeps its own background threads; only the scan and the
    // tracking state move (the background jobs hold no reference to a tracker).
    Tracker(Tracker&& other) noexcept;
    Tracker& operator=(Tracker&& other) noexcept;

    TrackResult update(const cv::Mat& picture, const MaskProvider& maskProvider);
    void reset();

    // Copies the stored scan, and installs one on a fresh tracker; false when
    // the scan does not hold together, leaving the tracker as it was.
    FieldMemory exportMemory() const;
    bool restoreMemory(const FieldMemory& memory);

    // Starts measuring the lens curve over copies of the views, in the
    // background at the lowest priority; poll the answer with a zero wait.
    std::future<LensFit> measureLens();

    bool learning = true;
    double lensCurve() const { return lens; }
    // Takes a new lens value and forgets the picture size, so that the
    // straightening maps are built again on the next frame.
    void setLensCurve(double k);
    int viewCount() const { return int(views.size()); }
    bool isLost() const { return lost; }
    // A relocalisation search was started and its answer not yet taken or dropped.
    bool searching() const { return search != nullptr; }
    // How many searches were started since the tracker was made.
    int searchesStarted() const { return searchCount; }
    // The bytes the stored views hold, and whether every view's SIFT features exist.
    size_t viewBytes() const;
    bool featuresReady() const;
    // The full-resolution picture size the tracker works for; 0 × 0 before its first frame.
    cv::Size scanPictureSize() const { return pictureSize; }

private:
    struct View {
        cv::Mat picture;        // reduced and straightened grey picture
        cv::Mat thumbnail;      // ranks the view in a search
        PackedMask ground;      // where features may be taken, or empty
        cv::Matx33d homography; // reference to this view, processing pixels
        std::vector<cv::Point2f> trackPoints;
        std::shared_ptr<PendingFeatures> features; // SIFT, for finding the field again
    };

    struct Registration {
        cv::Matx33d homography; // reference to current, processing pixels
        float quality = 0;
        int inliers = 0;
    };

    cv::Mat preprocess(const cv::Mat& picture);
    cv::Mat featureMask(const MaskProvider& maskProvider);
    void addView(const cv::Mat& picture, const cv::Matx33d& homography, const cv::Mat& ground, bool deferFeatures);
    void startSearch(const cv::Mat& picture, const MaskProvider& maskProvider, const cv::Mat& thumbnail);
    // A finished search's prediction, or none; the search is taken either way.
    bool takeSearch(cv::Matx33d& prediction);
    void dropSearch();
    void takeStateOf(Tracker& other) noexcept;
    int chooseView(const cv::Matx33d& prediction, cv::Size picture) const;
    bool registerView(const cv::Mat& picture, const View& view, const cv::Matx33d& prediction, bool wide,
                      Registration& registration);
    void maybeStoreView(const cv::Mat& picture, const Registration& registration, const MaskProvider& maskProvider);
    void publish(TrackResult& result);

    std::vector<View> views;
    int currentView = 0;
    int searchSkip = 0;        // views the searches of the same picture tried so far
    cv::Mat searchedThumbnail; // of the picture the last search was started on
    cv::Mat lostThumbnail;     // of the last frame, while lost
    bool lost = false;
    double scale = 1;
    double lens = 0;
    double preprocessMs = 0, warpMs = 0, flowMs = 0, homographyMs = 0;
    LensMaps lensMaps;
    std::array<double, 2> angleFit = {0, 1000000};
    std::shared_ptr<const std::vector<Homography>> publishedViews;
    int publishedCount = -1;
    cv::Size pictureSize;
    cv::Size workSize;                        // processing size
    cv::Matx33d current = cv::Matx33d::eye(); // I: reference to current picture
    cv::Matx33d motion = cv::Matx33d::eye();  // M: the last frame-to-frame motion
    std::shared_ptr<PendingSearch> search;    // the one search, while not taken or dropped
    int searchCount = 0;
    // Set when the tracker goes, so that a lens measurement stops early.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);

    // Last: started once everything above exists, joined before it goes.
    BackgroundThread lowThread{lowestPriority};         // SIFT features of new views, lens measurement
    BackgroundThread searchThread{belowNormalPriority}; // relocalisation searches
};

} // namespace vdt
