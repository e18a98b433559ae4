// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/relocate.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "frame/frame.h"
#include "frame/log.h"
#include "tracking/field.h"
#include "tracking/tracker.h"

namespace vdt {

namespace {

// Serves twice in searchViews: as the fewest matched pairs worth fitting and as the inlier count
// to beat, so a first answer needs at least 21 inliers.
constexpr int fewestPairs = 20;
constexpr int enoughInliers = 80;
constexpr int thumbnailWidth = 64;
constexpr double flatDeviation = 1.0; // grey levels

cv::Mat asFloats(const cv::Mat& descriptors) {
    cv::Mat floats;
    descriptors.convertTo(floats, CV_32F);
    return floats;
}

// The ratio-tested pairs (the view's keypoint, the picture's keypoint); the
// picture's descriptors come as floats, the view's are made floats here,
// where the float distances are the quick ones.
void matchPairs(const ViewFeatures& view, const ViewFeatures& picture, const cv::Mat& pictureFloats,
                std::vector<cv::Point2f>& from, std::vector<cv::Point2f>& to) {
    // Cross-checking has to be off, because OpenCV does not allow it when asking for two
    // neighbours.
    cv::BFMatcher matcher(cv::NORM_L2, false);
    std::vector<std::vector<cv::DMatch>> matches;
    matcher.knnMatch(asFloats(view.descriptors), pictureFloats, matches, 2);
    for (auto& pair : matches) {
        // A match counts only when clearly closer than the runner-up: 70 against 100 passes, 80
        // does not. Repeated patterns such as line markings tend to fail here. A picture with a
        // single keypoint has no runner-up and gives no pairs.
        if (pair.size() != 2 || !(pair[0].distance < 0.78f * pair[1].distance))
            continue;
        from.push_back(view.keypoints[size_t(pair[0].queryIdx)].pt);
        to.push_back(picture.keypoints[size_t(pair[0].trainIdx)].pt);
    }
}

// The best correlation of the middle of `a` anywhere over `b`.
double middleOver(const cv::Mat& a, const cv::Mat& b) {
    // For a 64 x 36 thumbnail the middle is 44 x 24, which leaves it 10 pixels to slide each way
    // across and 6 up and down. That lets views match although the camera has panned a little.
    cv::Rect middle(a.cols / 6, a.rows / 6, a.cols - 2 * (a.cols / 6), a.rows - 2 * (a.rows / 6));
    cv::Mat scores;
    cv::matchTemplate(b, a(middle), scores, cv::TM_CCOEFF_NORMED);
    double best = -1;
    cv::minMaxLoc(scores, nullptr, &best);
    return std::isfinite(best) ? best : -1;
}

// The order a search tries the entries in.
std::vector<size_t> searchOrder(const cv::Mat& picture, const std::vector<SearchEntry>& entries, int skip) {
    cv::Mat thumbnail = likenessThumbnail(picture);
    std::vector<double> scores;
    for (const SearchEntry& entry : entries)
        scores.push_back(entry.thumbnail.empty() ? -2 : likeness(thumbnail, entry.thumbnail));
    std::vector<size_t> order(entries.size());
    std::iota(order.begin(), order.end(), size_t(0));
    // Stable, so that entries with equal scores keep the order they came in.
    std::stable_sort(order.begin(), order.end(), [&scores](size_t a, size_t b) { return scores[a] > scores[b]; });
    if (!order.empty())
        std::rotate(order.begin(), order.begin() + std::ptrdiff_t(size_t(std::max(skip, 0)) % order.size()),
                    order.end());
    return order;
}

} // namespace

cv::Mat likenessThumbnail(const cv::Mat& picture) {
    if (picture.empty() || picture.cols < 8 || picture.rows < 8)
        return {};
    // Keeps the picture's shape: 960 x 540 becomes 64 x 36. Very wide pictures still get 8 rows.
    int height = std::max(8, int(std::lround(double(thumbnailWidth) * picture.rows / picture.cols)));
    cv::Mat small, floats;
    cv::resize(picture, small, cv::Size(thumbnailWidth, height), 0, 0, cv::INTER_AREA);
    small.convertTo(floats, CV_32F);
    cv::Scalar average, deviation;
    cv::meanStdDev(floats, average, deviation);
    floats -= average[0];
    // Scaling an almost even picture to unit length would blow up its noise into a pattern, so it
    // becomes all zeros, which likeness recognises as flat.
    if (deviation[0] < flatDeviation)
        return cv::Mat::zeros(floats.size(), CV_32F);
    return floats / cv::norm(floats);
}

double likeness(const cv::Mat& a, const cv::Mat& b) {
    if (a.empty() || b.empty() || a.size() != b.size())
        return -1;
    bool aFlat = cv::countNonZero(a) == 0, bFlat = cv::countNonZero(b) == 0;
    // Correlation has no meaning without contrast: two flat pictures count as alike, a flat one
    // and a patterned one as unrelated.
    if (aFlat || bFlat)
        return aFlat && bFlat ? 1 : 0;
    // Tried both ways, so that the result does not depend on the order of the arguments.
    return std::max(middleOver(a, b), middleOver(b, a));
}

ViewFeatures siftFeatures(const cv::Mat& picture, const cv::Mat& mask) {
    ViewFeatures features;
    if (picture.empty())
        return features;
    try {
        auto sift = cv::SIFT::create(2000, 3, 0.008, 10, 1.6);
        sift->detectAndCompute(picture, mask, features.keypoints, features.descriptors);
    } catch (const cv::Exception& failure) {
        logLine("tracking", std::string("SIFT features failed: ") + failure.what());
        features = {};
    }
    // matchPairs uses a descriptor's row as the index of its keypoint, so the two must be equally
    // long.
    if (features.descriptors.rows != int(features.keypoints.size()))
        return {};
    if (!features.descriptors.empty())
        features.descriptors.convertTo(features.descriptors, CV_8U);
    features.keypoints.shrink_to_fit(); // SIFT finds many more than it keeps
    return features;
}

size_t bytesOf(const ViewFeatures& features) {
    // Capacity rather than size, since reserved room takes memory too.
    return features.keypoints.capacity() * sizeof(cv::KeyPoint) +
           features.descriptors.total() * features.descriptors.elemSize();
}

PackedMask::PackedMask(const cv::Mat& mask) : size(mask.size()) {
    if (mask.empty())
        return;
    CV_Assert(mask.type() == CV_8UC1);
    // One bit per pixel, rounded up to whole bytes: a 960 x 540 mask shrinks from 518400 bytes to
    // 64800.
    bits = cv::Mat::zeros(1, int((mask.total() + 7) / 8), CV_8UC1);
    uchar* out = bits.ptr<uchar>();
    size_t n = 0;
    for (int y = 0; y < mask.rows; y++) {
        const uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; x++, n++)
            if (row[x])
                out[n / 8] |= uchar(1u << (n % 8));
    }
}

cv::Mat PackedMask::unpacked() const {
    // No mask stays no mask, which SIFT reads as the whole picture.
    if (bits.empty())
        return {};
    cv::Mat mask(size, CV_8UC1);
    const uchar* in = bits.ptr<uchar>();
    size_t n = 0;
    for (int y = 0; y < mask.rows; y++) {
        uchar* row = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; x++, n++)
            row[x] = (in[n / 8] >> (n % 8)) & 1u ? 255 : 0;
    }
    return mask;
}

PendingFeatures::PendingFeatures(cv::Mat picture, cv::Mat mask) : picture(std::move(picture)), mask(mask) {}

PendingFeatures::PendingFeatures(cv::Mat picture, PackedMask mask)
    : picture(std::move(picture)), mask(std::move(mask)) {}

size_t PendingFeatures::bytes() const {
    std::lock_guard guard(lock);
    // Until the features are done only the packed mask is counted, not the waiting picture.
    return done ? bytesOf(result) : mask.bytes();
}

const ViewFeatures& PendingFeatures::get() {
    std::unique_lock guard(lock);
    // The first caller computes and later ones wait for it, so the features are computed once. The
    // result is not written again after that, which is why a reference to it can be handed out
    // without the lock.
    if (started) {
        finished.wait(guard, [this] { return done; });
        return result;
    }
    started = true;
    // Taken out of the object while locked, so the computation works on its own copies and the
    // picture is let go when this call ends.
    cv::Mat ownPicture = std::move(picture);
    PackedMask ownMask = std::move(mask);
    picture = cv::Mat();
    mask = PackedMask();
    // SIFT is slow; without unlocking, ready and bytes would block until it finished.
    guard.unlock();
    ViewFeatures computed;
    try {
        computed = siftFeatures(ownPicture, ownMask.unpacked());
    } catch (const std::exception& failure) { // waiting readers must still be woken
        logLine("tracking", std::string("SIFT features failed: ") + failure.what());
    }
    guard.lock();
    result = std::move(computed);
    // Also set after a failure: the result is then empty for good and is not tried again.
    done = true;
    finished.notify_all();
    return result;
}

bool PendingFeatures::ready() const {
    std::lock_guard guard(lock);
    return done;
}

FoundField searchViews(const cv::Mat& picture, const cv::Mat& mask, const std::vector<SearchEntry>& entries,
                       const std::atomic<bool>& cancelled, double budgetMs, int skip) {
    double start = nowMs();
    FoundField answer;
    if (cancelled.load())
        return answer;
    ViewFeatures current = siftFeatures(picture, mask);
    if (current.descriptors.empty())
        return answer;
    cv::Mat currentFloats = asFloats(current.descriptors);
    // Only a view with more inliers than this replaces the answer, so the best one so far wins,
    // not the last.
    int best = fewestPairs;
    for (size_t index : searchOrder(picture, entries, skip)) {
        const SearchEntry& entry = entries[index];
        if (cancelled.load())
            break;
        // The first entry is tried even if the picture's own features used up the budget. The time
        // is looked at only between entries, so one slow entry can run past it.
        if (answer.tried > 0 && nowMs() - start > budgetMs)
            break;
        answer.tried++;
        // May compute the view's features here, or wait for a thread that is already doing so;
        // either counts against the budget.
        const ViewFeatures& view = entry.features->get();
        if (view.descriptors.empty())
            continue;
        std::vector<cv::Point2f> from, to;
        matchPairs(view, current, currentFloats, from, to);
        // Inliers cannot outnumber pairs, so a view with fewer pairs than the best inlier count
        // cannot win and its fit is saved.
        if (int(from.size()) < best)
            continue;
        std::vector<uchar> inlierMask;
        cv::Mat fit;
        try {
            fit = cv::findHomography(from, to, cv::USAC_MAGSAC, 3, inlierMask, 1000, 0.995);
        } catch (const cv::Exception& failure) {
            logLine("tracking", std::string("A search's homography failed: ") + failure.what());
            continue;
        }
        if (fit.empty())
            continue;
        int inliers = cv::countNonZero(inlierMask);
        cv::Matx33d h(fit);
        if (inliers > best && isPlausible(h, picture.size())) {
            best = inliers;
            answer.found = true;
            // The fit leads from the stored view to the current picture, so it is applied after
            // the entry's own homography.
            answer.homography = normalised(h * entry.homography);
        }
        // From 81 inliers on the match is taken as settled; below that the search goes on for a
        // better one.
        if (best > enoughInliers)
            break;
    }
    return answer;
}

} // namespace vdt
