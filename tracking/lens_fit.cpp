// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
#include "tracking/lens_fit.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "tracking/field.h"
#include "tracking/lens.h"
#include "tracking/tracker.h"

namespace vdt {

namespace {

// The 21 x 21 flow window reaches 10 pixels to each side of a point, so at this distance from the
// edge it stays inside the picture at the finest level.
constexpr int margin = 12;
constexpr size_t mostSets = 8;

bool strictlyInside(cv::Point2d p, cv::Size picture) {
    return p.x > margin && p.x < picture.width - margin && p.y > margin && p.y < picture.height - margin;
}

struct Candidate {
    int view = -1;
    cv::Matx33d toTarget;
    std::vector<cv::Point2f> points, images;
};

// The earlier view that overlaps view n over the widest pan between 15 % and
// half of the picture's width, with at least 60 of its points inside view n.
Candidate bestPartner(const std::vector<LensView>& views, size_t n, cv::Size size) {
    Candidate candidate;
    double bestDistance = 0;
    cv::Point2d centre(size.width / 2.0, size.height / 2.0);
    for (size_t i = 0; i < n; i++) {
        // From view i back to the reference, then on to view n.
        cv::Matx33d R = normalised(views[n].homography * views[i].homography.inv());
        if (!isPlausible(R, size))
            continue;
        double d = cv::norm(mapPoint(R, centre) - centre);
        // In a picture 960 wide the centre has to move between 144 and 480 pixels. The last test
        // is written as a negation so that a distance that is not a number is turned away too.
        if (d < 0.15 * size.width || d > size.width / 2.0 || !(d > bestDistance))
            continue;
        std::vector<cv::Point2f> points, images;
        for (auto& q : views[i].trackPoints) {
            cv::Point2d image = mapPoint(R, q);
            if (strictlyInside(image, size)) {
                points.push_back(q);
                images.push_back(cv::Point2f(image));
            }
        }
        // Tested before bestDistance is raised, so a wide pan with too few shared points does not
        // push out a narrower one that has enough.
        if (points.size() < 60)
            continue;
        bestDistance = d;
        candidate = {int(i), R, std::move(points), std::move(images)};
    }
    return candidate;
}

LensPairSet trackPair(const LensView& from, const LensView& to, const Candidate& candidate, double lens,
                      cv::Size size) {
    cv::Mat warped;
    // The earlier view is warped into the later one's frame, so the flow has only the small
    // remaining error to find and can start from candidate.images. Repeating the border avoids a
    // hard false edge where the warped view has no picture.
    cv::warpPerspective(from.picture, warped, candidate.toTarget, to.picture.size(), cv::INTER_LINEAR,
                        cv::BORDER_REPLICATE);
    std::vector<cv::Point2f> tracked;
    std::vector<uchar> status;
    std::vector<float> errors;
    cv::calcOpticalFlowPyrLK(warped, to.picture, candidate.images, tracked, status, errors, cv::Size(21, 21), 3,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 30, 0.01), 0, 1e-4);
    LensPairSet set;
    for (size_t i = 0; i < status.size(); i++) {
        if (!status[i])
            continue;
        // Each point is in its own view's straight pixels. Both are taken back with the curve in
        // force, so that lensCurveError can apply any other curve from scratch.
        set.from.push_back(cv::Point2f(unstraighten(candidate.points[i], lens, size)));
        set.to.push_back(cv::Point2f(unstraighten(tracked[i], lens, size)));
    }
    return set;
}

} // namespace

std::vector<LensPairSet> collectLensPairs(const std::vector<LensView>& views, double lens) {
    std::vector<LensPairSet> sets;
    if (views.size() < 2)
        return sets;
    cv::Size size = views.front().picture.size();
    // Newest view first. The loop stops at 1 because view 0 has no earlier partner; the size test
    // above keeps the unsigned start at 1 or more.
    for (size_t n = views.size() - 1; n >= 1 && sets.size() < mostSets; n--) {
        Candidate candidate = bestPartner(views, n, size);
        if (candidate.view < 0)
            continue;
        LensPairSet set = trackPair(views[size_t(candidate.view)], views[n], candidate, lens, size);
        // At least 60 points went in, but the flow may have lost some.
        if (set.from.size() >= 50)
            sets.push_back(std::move(set));
    }
    return sets;
}

double lensCurveError(const std::vector<LensPairSet>& sets, double k, cv::Size picture) {
    double sum = 0;
    size_t count = 0;
    for (auto& set : sets) {
        std::vector<cv::Point2f> from, to;
        for (size_t i = 0; i < set.from.size(); i++) {
            from.push_back(cv::Point2f(straighten(set.from[i], k, picture)));
            to.push_back(cv::Point2f(straighten(set.to[i], k, picture)));
        }
        // Counted before the fit, so that the pairs of a failed fit weigh in the mean as well.
        count += from.size();
        cv::Mat fit;
        try {
            fit = cv::findHomography(from, to, cv::USAC_MAGSAC, 3, cv::noArray(), 1000, 0.999);
        } catch (const cv::Exception&) {
            fit = cv::Mat();
        }
        if (fit.empty()) {
            // A failed fit is charged the full cap for each pair; otherwise a curve could win by
            // making the fit fail.
            sum += 4.0 * double(from.size());
            continue;
        }
        cv::Matx33d h(fit);
        for (size_t i = 0; i < from.size(); i++) {
            cv::Point2d miss = mapPoint(h, from[i]) - cv::Point2d(to[i]);
            // Squared pixels: a miss of 1 adds 1, a miss of 5 adds 4 rather than 25, so a few
            // wrong tracks cannot decide the curve.
            sum += std::min(miss.dot(miss), 4.0);
        }
    }
    return count == 0 ? 0 : std::sqrt(sum / double(count));
}

LensFit chooseLensCurve(const std::vector<LensPairSet>& sets, double lens, cv::Size picture,
                        const std::atomic<bool>& cancelled) {
    LensFit fit;
    // The curve in force is filled in first, so each early return below, a cancelled run included,
    // means "no change".
    fit.k = lens;
    fit.pairs = int(sets.size());
    if (sets.empty())
        return fit;
    fit.errorBefore = fit.errorAfter = lensCurveError(sets, lens, picture);
    constexpr int samples = 21;
    double errors[samples];
    int best = 0;
    for (int i = 0; i < samples; i++) {
        if (cancelled.load())
            return fit;
        // The samples run from -0.10 to 0.30 in steps of 0.02, with i = 5 for no curve at all. On
        // a tie the lower k stays, as the comparison below is strict.
        errors[i] = lensCurveError(sets, 0.02 * (i - 5), picture);
        if (errors[i] < errors[best])
            best = i;
    }
    double k = 0.02 * (best - 5);
    // A parabola needs a neighbour on both sides, so a best sample at either end is taken as it
    // is.
    if (best > 0 && best < samples - 1) {
        double t = errors[best - 1] - 2 * errors[best] + errors[best + 1];
        if (t > 1e-9)
            k += 0.01 * (errors[best - 1] - errors[best + 1]) / t;
    }
    // A gain under 5 % is not worth a change: against 1.00 before, a best of 0.96 keeps the old
    // curve and 0.94 replaces it. The error reported is the sample's, not one measured again at
    // the refined k.
    if (errors[best] < 0.95 * fit.errorBefore) {
        fit.k = k;
        fit.errorAfter = errors[best];
    }
    return fit;
}

LensFit measureLensCurve(const std::vector<LensView>& views, double lens, const std::atomic<bool>& cancelled) {
    if (views.empty())
        return LensFit{lens, 0, 0, 0};
    std::vector<LensPairSet> sets = collectLensPairs(views, lens);
    return chooseLensCurve(sets, lens, views.front().picture.size(), cancelled);
}

} // namespace vdt
