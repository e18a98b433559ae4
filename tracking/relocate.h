// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// Finding the field again: the SIFT features of stored views, computed once in
// the background or, for deferred views, by the first search that needs them,
// a small thumbnail of each picture that ranks the views by likeness, and the
// search that matches a picture against the likeliest views first.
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
    // One 128-byte row a keypoint (SIFT's values are whole numbers from 0 to
    // 255, so bytes hold them exactly); empty without texture.
    cv::Mat descriptors;
};

// SIFT keypoints and descriptors of `picture` within `mask` (empty: everywhere),
// in one call; empty when OpenCV cannot handle the picture.
ViewFeatures siftFeatures(const cv::Mat& picture, const cv::Mat& mask);

// A picture reduced to a few thousand pixels, zero mean and unit length, for
// comparing whole pictures; empty for an empty picture.
cv::Mat likenessThumbnail(const cv::Mat& picture);

// How alike two thumbnails are, from -1 to 1: the best correlation of the
// middle of either over the other, so that a pan of up to a sixth of the
// picture still scores high. Two pictures without texture are alike; one
// without and one with are not.
double likeness(const cv::Mat& a, const cv::Mat& b);

// Below this, a picture is not the one a search was started on: a cut.
inline constexpr double sameShotLikeness = 0.6;

// Bytes held by a view's features.
size_t bytesOf(const ViewFeatures& features);

// A mask kept as one bit a pixel (non-zero = set) until it is needed whole
// again; empty stands for no mask.
class PackedMask {
public:
    PackedMask() = default;
    explicit PackedMask(const cv::Mat& mask); // 8-bit, one channel
    cv::Mat unpacked() const;                 // 0 or 255 a pixel; empty for no mask
    bool empty() const { return bits.empty(); }
    size_t bytes() const { return bits.total(); }

private:
    cv::Mat bits; // one row of bytes, eight pixels each, row after row
    cv::Size size;
};

// A view's features, computed once and then read by any number of searches.
// Whoever asks first computes them on their own thread; later askers wait.
class PendingFeatures {
public:
    PendingFeatures(cv::Mat picture, cv::Mat mask);
    PendingFeatures(cv::Mat picture, PackedMask mask);
    const ViewFeatures& get();
    bool ready() const;
    // Held now: the features, or the mask they will be made from (the
    // picture is the view's own, shared).
    size_t bytes() const;

private:
    mutable std::mutex lock; // guards everything below
    std::condition_variable finished;
    bool started = false, done = false;
    cv::Mat picture; // released once the features exist
    PackedMask mask; // the same
    ViewFeatures result;
};

// One view as a search sees it: its homography from the reference (processing
// pixels), its shared features and its thumbnail (empty: ranked last).
struct SearchEntry {
    cv::Matx33d homography;
    std::shared_ptr<PendingFeatures> features;
    cv::Mat thumbnail;
};

struct FoundField {
    bool found = false;
    cv::Matx33d homography = cv::Matx33d::eye(); // reference to the searched picture, normalised
    int tried = 0;                               // views examined
};

inline constexpr double searchBudgetMs = 700;

// Matches `picture` against the entries, the likeliest first (ties keep
// their order) after passing over the `skip` likeliest, which an earlier
// search of the same picture tried; gives up between views once the budget is
// spent or `cancelled` is set, and stops early once a view agrees on more
// than 80 features.
FoundField searchViews(const cv::Mat& picture, const cv::Mat& mask, const std::vector<SearchEntry>& entries,
                       const std::atomic<bool>& cancelled, double budgetMs = searchBudgetMs, int skip = 0);

// A search running in the background. The search thread writes `result` and
// then sets `finished`; the tracker reads `result` only after that.
struct PendingSearch {
    std::atomic<bool> finished{false};
    std::atomic<bool> cancelled{false};
    FoundField result;
};

} // namespace vdt
