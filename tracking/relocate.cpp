// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/relocate.h"

#include <string>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "frame/frame.h"
#include "frame/log.h"
#include "tracking/field.h"
#include "tracking/tracker.h"

namespace vdt {

namespace {

constexpr int fewestPairs = 20;
constexpr int enoughInliers = 80;

// The ratio-tested pairs (the view's keypoint, the picture's keypoint).
void matchPairs(const ViewFeatures& view, const ViewFeatures& picture, std::vector<cv::Point2f>& from,
                std::vector<cv::Point2f>& to) {
    cv::BFMatcher matcher(cv::NORM_L2, false);
    std::vector<std::vector<cv::DMatch>> matches;
    matcher.knnMatch(view.descriptors, picture.descriptors, matches, 2);
    for (auto& pair : matches) {
        if (pair.size() != 2 || !(pair[0].distance < 0.78f * pair[1].distance))
            continue;
        from.push_back(view.keypoints[size_t(pair[0].queryIdx)].pt);
        to.push_back(picture.keypoints[size_t(pair[0].trainIdx)].pt);
    }
}

} // namespace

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
    if (features.descriptors.rows != int(features.keypoints.size()))
        features = {};
    return features;
}

PendingFeatures::PendingFeatures(cv::Mat picture, cv::Mat mask) : picture(std::move(picture)), mask(std::move(mask)) {}

const ViewFeatures& PendingFeatures::get() {
    std::unique_lock guard(lock);
    if (started) {
        finished.wait(guard, [this] { return done; });
        return result;
    }
    started = true;
    cv::Mat ownPicture = std::move(picture), ownMask = std::move(mask);
    guard.unlock();
    ViewFeatures computed;
    try {
        computed = siftFeatures(ownPicture, ownMask);
    } catch (const std::exception& failure) { // waiting readers must still be woken
        logLine("tracking", std::string("SIFT features failed: ") + failure.what());
    }
    guard.lock();
    result = std::move(computed);
    done = true;
    finished.notify_all();
    return result;
}

bool PendingFeatures::ready() const {
    std::lock_guard guard(lock);
    return done;
}

FoundField searchViews(const cv::Mat& picture, const cv::Mat& mask, const std::vector<SearchEntry>& entries,
                       const std::atomic<bool>& cancelled, double budgetMs) {
    double start = nowMs();
    FoundField answer;
    ViewFeatures current = siftFeatures(picture, mask);
    if (current.descriptors.empty())
        return answer;
    int best = fewestPairs;
    for (const SearchEntry& entry : entries) {
        if (cancelled.load())
            break;
        if (answer.tried > 0 && nowMs() - start > budgetMs)
            break;
        answer.tried++;
        const ViewFeatures& view = entry.features->get();
        if (view.descriptors.empty())
            continue;
        std::vector<cv::Point2f> from, to;
        matchPairs(view, current, from, to);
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
            answer.homography = normalised(h * entry.homography);
        }
        if (best > enoughInliers)
            break;
    }
    return answer;
}

} // namespace vdt
