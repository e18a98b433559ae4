// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Finding the field again: the SIFT features of stored views, computed once in
// the background or, for deferred views, by the first search that needs them,
// and the search that matches a picture against the views.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include <opencv2/core.hpp>

namespace vdt {

struct ViewFeatures {
    std::vector<cv::KeyPoint> keypoints;
    cv::Mat descriptors; // one 128-float row a keypoint; empty without texture
};

// SIFT keypoints and descriptors of `picture` within `mask` (empty: everywhere),
// in one call; empty when OpenCV cannot handle the picture.
ViewFeatures siftFeatures(const cv::Mat& picture, const cv::Mat& mask);

// A view's features, computed once and then read by any number of searches.
// Whoever asks first computes them on their own thread; later askers wait.
class PendingFeatures {
public:
    PendingFeatures(cv::Mat picture, cv::Mat mask);
    const ViewFeatures& get();
    bool ready() const;

private:
    mutable std::mutex lock; // guards everything below
    std::condition_variable finished;
    bool started = false, done = false;
    cv::Mat picture, mask; // released once the features exist
    ViewFeatures result;
};

// One view as a search sees it: its homography from the reference (processing
// pixels) and its shared features.
struct SearchEntry {
    cv::Matx33d homography;
    std::shared_ptr<PendingFeatures> features;
};

struct FoundField {
    bool found = false;
    cv::Matx33d homography = cv::Matx33d::eye(); // reference to the searched picture, normalised
    int tried = 0;                               // views examined
};

inline constexpr double searchBudgetMs = 700;

// Matches `picture` against the entries in order, giving up between views
// once the budget is spent or `cancelled` is set, and stopping early once a
// view agrees on more than 80 features.
FoundField searchViews(const cv::Mat& picture, const cv::Mat& mask, const std::vector<SearchEntry>& entries,
                       const std::atomic<bool>& cancelled, double budgetMs = searchBudgetMs);

// A search running in the background. The search thread writes `result` and
// then sets `finished`; the tracker reads `result` only after that.
struct PendingSearch {
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    FoundField result;
};

} // namespace vdt
