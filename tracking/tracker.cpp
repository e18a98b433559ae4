// SPDX-License-Identifier: GPL-3.0-or-later
// Copyright (C) 2026-2027 The Verdanta developers
// The tracker, in the order a frame meets it:
//   geometry helpers    corner shift, plausibility, the reweighted refinement
//   views               preprocessing, the mask for features, storing a view
//                       with its corners and its SIFT features in the background
//   searches            starting one while lost, taking its find, dropping it
//                       (the views ranked by thumbnail there; a cut drops it)
//   lens                copying the views for a lens measurement
//   registration        choosing a view, flow and fit against it
//   update              one frame, step by step
//   stored scans        export and restore
#include "tracking/tracker.h"

#include <algorithm>
#include <cmath>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "frame/frame.h"
#include "tracking/field.h"
#include "tracking/lens_fit.h"
#include "tracking/resample.h"
#include "tracking/view_angle.h"

namespace vdt {

namespace {

// Corners closer than this to the picture's edge are left out, both where they lie in the view and
// where they are predicted to land.
constexpr int margin = 12;

// Passed straight to OpenCV's pyramidal Lucas-Kanade flow: the side of the square window, the
// highest pyramid level (0 is full size, so 2 means three levels) and the iteration limit.
struct FlowSettings {
    int window;
    int levels;
    int iterations;
};
constexpr FlowSettings normalFlow{15, 2, 12};
// For a poor prediction. At level 4 the picture is 1/16 size, so a 21 pixel window spans about 336
// pixels of the original; normalFlow's 15 pixels at level 2 span about 60.
constexpr FlowSettings wideFlow{21, 4, 25};

// Corners clockwise on screen from the top left, still homogeneous: callers must check the third
// coordinate before dividing by it. isPlausible relies on this order for the sign of its turns.
std::array<cv::Vec3d, 4> mappedPictureCorners(const cv::Matx33d& h, cv::Size picture) {
    double w = picture.width, hgt = picture.height;
    return {h * cv::Vec3d(0, 0, 1), h * cv::Vec3d(w, 0, 1), h * cv::Vec3d(w, hgt, 1), h * cv::Vec3d(0, hgt, 1)};
}

bool insideMargin(cv::Point2f p, cv::Size picture) {
    return p.x > margin && p.x < picture.width - margin && p.y > margin && p.y < picture.height - margin;
}

// Hartley's normalisation: centroid to the origin, mean distance sqrt(2).
cv::Matx33d hartley(const std::vector<cv::Point2f>& points) {
    // Needs at least one point, since both means divide by the count; refineHomography turns empty
    // lists away first.
    cv::Point2d centre(0, 0);
    for (auto& p : points)
        centre += cv::Point2d(p);
    centre /= double(points.size());
    double distance = 0;
    for (auto& p : points)
        distance += cv::norm(cv::Point2d(p) - centre);
    distance /= double(points.size());
    // Points that all coincide have no spread to scale by, so they are only shifted.
    double k = distance > 0 ? std::sqrt(2.0) / distance : 1.0;
    return cv::Matx33d(k, 0, -k * centre.x, 0, k, -k * centre.y, 0, 0, 1);
}

// Also moves `start` to now, so that successive calls on one clock time successive stages.
double msSince(double& start) {
    double now = nowMs();
    double spent = now - start;
    start = now;
    return spent;
}

} // namespace

// Mean distance in pixels that the picture's four corners move under h; a plain shift by (30, 40)
// gives 50. A corner on or behind the horizon gives 1e9, which loses to any real shift but stays
// below chooseView's starting value of 1e18.
double cornerShift(const cv::Matx33d& h, cv::Size picture) {
    auto mapped = mappedPictureCorners(h, picture);
    auto original = mappedPictureCorners(cv::Matx33d::eye(), picture);
    double sum = 0;
    for (size_t i = 0; i < 4; i++) {
        if (mapped[i][2] <= 1e-9)
            return 1e9;
        cv::Point2d image(mapped[i][0] / mapped[i][2], mapped[i][1] / mapped[i][2]);
        sum += cv::norm(image - cv::Point2d(original[i][0], original[i][1]));
    }
    return sum / 4;
}

// Tells whether h maps the picture to a convex, unmirrored quadrilateral of reasonable size. The
// comparisons are written negated so that a NaN is refused as well.
bool isPlausible(const cv::Matx33d& h, cv::Size picture) {
    auto mapped = mappedPictureCorners(h, picture);
    cv::Point2d q[4];
    for (size_t i = 0; i < 4; i++) {
        if (!(mapped[i][2] > 0))
            return false;
        q[i] = {mapped[i][0] / mapped[i][2], mapped[i][1] / mapped[i][2]};
    }
    double twiceArea = 0;
    for (int i = 0; i < 4; i++) {
        cv::Point2d arriving = q[i] - q[(i + 3) % 4];
        cv::Point2d leaving = q[(i + 1) % 4] - q[i];
        // At each corner the edge coming in and the edge going out must turn the same way as in an
        // unmapped picture, where this product is width times height. A mirrored, folded or
        // collapsed outline fails at some corner.
        if (!(arriving.cross(leaving) > 0))
            return false;
        // Shoelace formula; the identity sums to twice width times height, a share of 1.
        twiceArea += q[i].cross(q[(i + 1) % 4]);
    }
    double share = twiceArea / 2 / (double(picture.width) * picture.height);
    // For an even zoom the share is the square of the factor, so these limits allow roughly 0.22
    // to 4.5 times.
    return share > 0.05 && share < 20;
}

// Improves h, which must come in as a usable first estimate, by four rounds of weighted least
// squares: each round weighs the points by how well the last h fits them, then solves for a new
// one. h may already have been overwritten when this returns false, so a caller must not use it
// then.
bool refineHomography(const std::vector<cv::Point2f>& from, const std::vector<cv::Point2f>& to, cv::Matx33d& h) {
    if (from.empty() || from.size() != to.size())
        return false;
    // Both point sets are normalised because the products below would otherwise mix terms of very
    // different size and spoil the 9 x 9 system's accuracy.
    cv::Matx33d Ns = hartley(from), Nd = hartley(to);
    cv::Matx33d NdInverse = Nd.inv();
    std::vector<cv::Point2d> u(from.size()), x(to.size());
    for (size_t i = 0; i < from.size(); i++) {
        u[i] = mapPoint(Ns, from[i]);
        x[i] = mapPoint(Nd, to[i]);
    }
    for (int pass = 0; pass < 4; pass++) {
        // The first pass is more generous, since the incoming estimate may still be off by more
        // than the final tolerance. Errors are measured in pixels, not in normalised units.
        double cutOff = pass == 0 ? 3 : 1.5;
        cv::Matx<double, 9, 9> normal = cv::Matx<double, 9, 9>::zeros();
        double weights = 0;
        for (size_t i = 0; i < from.size(); i++) {
            double e = cv::norm(mapPoint(h, from[i]) - cv::Point2d(to[i]));
            // Written negated so that a NaN error drops the point too.
            if (!(e < cutOff))
                continue;
            double r = e / cutOff;
            // Tukey's biweight: 1 for a perfect fit, falling smoothly to 0 at the cut-off. With a
            // cut-off of 1.5, an error of 0.75 gives r = 0.5 and a weight of 0.75 * 0.75 = 0.5625.
            double w = (1 - r * r) * (1 - r * r);
            weights += w;
            // The two linear equations one point pair puts on the nine entries of the homography,
            // in normalised coordinates.
            const double rows[2][9] = {
                {-u[i].x, -u[i].y, -1, 0, 0, 0, x[i].x * u[i].x, x[i].x * u[i].y, x[i].x},
                {0, 0, 0, -u[i].x, -u[i].y, -1, x[i].y * u[i].x, x[i].y * u[i].y, x[i].y},
            };
            // The matrix is symmetric, so just the upper triangle is summed here and mirrored once
            // after the loop.
            for (auto& row : rows)
                for (int a = 0; a < 9; a++)
                    for (int b = a; b < 9; b++)
                        normal(a, b) += w * row[a] * row[b];
        }
        // No weight exceeds 1, so passing this takes at least eight points within the cut-off.
        if (weights < 8)
            return false;
        for (int a = 0; a < 9; a++)
            for (int b = 0; b < a; b++)
                normal(a, b) = normal(b, a);
        cv::Mat values, vectors;
        cv::eigen(cv::Mat(normal), values, vectors);
        // The eigenvectors are rows, so row 8 belongs to the smallest eigenvalue: the unit vector
        // that leaves the least weighted squared error in the equations.
        cv::Matx33d Gn(vectors.ptr<double>(8)); // eigenvalues come largest first
        // Undoes the normalisation: into normalised view points, through the fit, back out to
        // picture pixels. The next pass needs h in pixels to measure its errors.
        h = normalised(NdInverse * Gn * Ns);
    }
    for (double entry : h.val)
        if (!std::isfinite(entry))
            return false;
    return true;
}

Tracker::Tracker() = default;

// The flag is the one handed to measureLensCurve, so a measurement in progress can see that the
// tracker is going away; a running search is cancelled through its own flag.
Tracker::~Tracker() {
    closing->store(true);
    dropSearch();
}

Tracker::Tracker(Tracker&& other) noexcept {
    takeStateOf(other);
}

Tracker& Tracker::operator=(Tracker&& other) noexcept {
    if (this != &other) {
        // Our own search has to be cancelled before its pointer is overwritten, or it would run on
        // with nobody to take its answer.
        dropSearch();
        takeStateOf(other);
    }
    return *this;
}

// Shared by both moves. The two worker threads and the `closing` flag are not taken over. A new
// field that describes the tracked state has to be added here as well, or a moved tracker loses
// it.
void Tracker::takeStateOf(Tracker& other) noexcept {
    learning = other.learning;
    views = std::move(other.views);
    currentView = other.currentView;
    searchSkip = other.searchSkip;
    searchedThumbnail = std::move(other.searchedThumbnail);
    lostThumbnail = std::move(other.lostThumbnail);
    lost = other.lost;
    scale = other.scale;
    lens = other.lens;
    preprocessMs = other.preprocessMs;
    warpMs = other.warpMs;
    flowMs = other.flowMs;
    homographyMs = other.homographyMs;
    lensMaps = std::move(other.lensMaps);
    angleFit = other.angleFit;
    publishedViews = std::move(other.publishedViews);
    publishedCount = other.publishedCount;
    pictureSize = other.pictureSize;
    workSize = other.workSize;
    current = other.current;
    motion = other.motion;
    // Moving leaves the other tracker without a search, so its destructor does not cancel the one
    // taken over here.
    search = std::move(other.search);
    searchCount = other.searchCount;
    other.views.clear();
    // No view count equals -1, so the other tracker's next publish builds a fresh list instead of
    // handing out the one moved away.
    other.publishedCount = -1;
}

// Forgets the field but keeps the settings and sizes: learning, lens, scale, pictureSize, workSize
// and the lens maps.
void Tracker::reset() {
    views.clear();
    dropSearch();
    currentView = 0;
    searchSkip = 0;
    searchedThumbnail = cv::Mat();
    lostThumbnail = cv::Mat();
    lost = false;
    // Forces a new list even when the count comes out the same, as when one view is replaced by
    // one other.
    publishedCount = -1;
    current = cv::Matx33d::eye();
    motion = cv::Matx33d::eye();
}

void Tracker::setLensCurve(double k) {
    lens = k;
    // The stored views were straightened with the old curve. An empty size differs from that of
    // any picture update accepts, so the next frame resets the tracker and clears the lens maps.
    pictureSize = {};
}

// Reduces the picture to processing size, then straightens the lens curve. With scale 1 and no
// curve, the result shares the caller's pixels, so whatever outlives the frame must be cloned, as
// addView and startSearch do.
cv::Mat Tracker::preprocess(const cv::Mat& picture) {
    cv::Mat reduced;
    if (scale < 1)
        shrinkByArea(picture, reduced, workSize);
    else
        reduced = picture;
    if (lens == 0)
        return reduced;
    // Built on first use; update and restoreMemory empty the maps whenever the size they depend on
    // changes.
    if (lensMaps.empty())
        lensMaps = buildLensMaps(lens, workSize);
    cv::Mat straight;
    cv::remap(reduced, straight, lensMaps.positions, lensMaps.interpolation, cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    return straight;
}

// Brings the provider's mask into the geometry of the preprocessed picture. It looks at lensMaps,
// so preprocess must have run first for the current size and lens. Nearest-neighbour sampling
// keeps in-between values out of the mask.
cv::Mat Tracker::featureMask(const MaskProvider& maskProvider) {
    cv::Mat mask = maskProvider ? maskProvider() : cv::Mat();
    if (!mask.empty() && mask.size() != workSize) {
        cv::Mat resized;
        cv::resize(mask, resized, workSize, 0, 0, cv::INTER_NEAREST);
        mask = resized;
    }
    if (lensMaps.empty())
        return mask;
    // Even without a mask, a full one goes through the maps: it comes back 0 where straightening
    // reads outside the picture, and there preprocess has only smeared edge pixels that would give
    // false features.
    if (mask.empty())
        mask = cv::Mat(workSize, CV_8UC1, cv::Scalar(255));
    cv::Mat straight;
    cv::remap(mask, straight, lensMaps.positions, lensMaps.interpolation, cv::INTER_NEAREST, cv::BORDER_CONSTANT,
              cv::Scalar(0));
    return straight;
}

// Corners in a grid of 8 x 5 cells, so that they spread over the whole view.
void Tracker::addView(const cv::Mat& picture, const cv::Matx33d& homography, const cv::Mat& ground,
                      bool deferFeatures) {
    View view;
    // Whole-number division, so a remainder at the right and bottom gets no corners. At 960 x 540
    // a cell is 120 x 108.
    int cellWidth = picture.cols / 8, cellHeight = picture.rows / 5;
    if (cellWidth > 0 && cellHeight > 0) {
        for (int row = 0; row < 5; row++) {
            for (int column = 0; column < 8; column++) {
                cv::Rect cell(column * cellWidth, row * cellHeight, cellWidth, cellHeight);
                std::vector<cv::Point2f> found;
                // At most 8 corners a cell, 320 a view. The 0.02 quality is relative to the
                // strongest corner of the same cell, so a faint part of the field still gets its
                // share.
                cv::goodFeaturesToTrack(picture(cell), found, 8, 0.02, 8, ground.empty() ? cv::Mat() : ground(cell), 3,
                                        false, 0.04);
                // Corners come back relative to their cell and are moved to view coordinates.
                for (auto& corner : found)
                    view.trackPoints.emplace_back(corner.x + float(cell.x), corner.y + float(cell.y));
            }
        }
    }
    // The clone is needed because `picture` may share the caller's buffer. Features and lens
    // measurements share these pixels afterwards, so they must never be written to again.
    view.picture = picture.clone();
    view.thumbnail = likenessThumbnail(view.picture);
    view.ground = PackedMask(ground);
    view.homography = homography;
    view.features = std::make_shared<PendingFeatures>(view.picture, view.ground);
    // A view that will soon be replaced, or one restored from a file, gets
    // its features only when a search needs them.
    if (!deferFeatures && int(view.trackPoints.size()) >= minimumCorners) {
        // A weak pointer, so that a view discarded before its turn is not kept alive or computed
        // for nothing.
        std::weak_ptr<PendingFeatures> features = view.features;
        lowThread.post([features] {
            if (auto pending = features.lock())
                pending->get();
        });
    }
    views.push_back(std::move(view));
}

// The views go to the search with their thumbnails, which rank them there. A
// search on the same picture as the last one passes over the views that one tried.
void Tracker::startSearch(const cv::Mat& picture, const MaskProvider& maskProvider, const cv::Mat& thumbnail) {
    if (views.empty())
        return;
    std::vector<SearchEntry> entries;
    for (const View& view : views)
        entries.push_back({view.homography, view.features, view.thumbnail});
    // The skip count refers to a ranking by likeness to one picture, so it means nothing for a
    // different one.
    if (searchedThumbnail.empty() || likeness(thumbnail, searchedThumbnail) < sameShotLikeness)
        searchSkip = 0;
    searchedThumbnail = thumbnail;
    cv::Mat mask = featureMask(maskProvider);
    auto pending = std::make_shared<PendingSearch>();
    search = pending;
    searchCount++;
    // The job gets its own picture and entry list, so the tracker may add or clear views while it
    // runs; the features themselves are shared through their pointers.
    searchThread.post([pending, entries = std::move(entries), mask, picture = picture.clone(), skip = searchSkip] {
        pending->result = searchViews(picture, mask, entries, pending->cancelled, searchBudgetMs, skip);
        pending->finished.store(true);
    });
}

// Collects a finished search without waiting. `prediction` is changed only by a find; a search
// that found nothing is still used up, which lets update start the next one.
bool Tracker::takeSearch(cv::Matx33d& prediction) {
    if (!search || !search->finished.load())
        return false;
    FoundField answer = search->result;
    search.reset();
    // Lets repeated searches of a steady picture work through the views: if one ran out of time
    // after 3, the next begins with the fourth likeliest.
    searchSkip += answer.tried;
    if (answer.found)
        prediction = answer.homography;
    return answer.found;
}

// A search still running is told to stop between two views; nothing waits for it.
void Tracker::dropSearch() {
    if (search)
        search->cancelled.store(true);
    // The job holds its own pointer to the PendingSearch, so it can still write its result after
    // this.
    search.reset();
}

// Measures on the low thread from a copied list of views, so tracking goes on meanwhile. A failure
// reaches the caller as an exception from the future.
std::future<LensFit> Tracker::measureLens() {
    std::vector<LensView> copies;
    for (auto& view : views)
        copies.push_back({view.picture, view.homography, view.trackPoints}); // pictures never change once stored
    auto answer = std::make_shared<std::promise<LensFit>>();
    std::future<LensFit> result = answer->get_future();
    lowThread.post([answer, copies = std::move(copies), k = lens, closing = closing] {
        try {
            answer->set_value(measureLensCurve(copies, k, *closing));
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    });
    return result;
}

// Picks the view whose picture would move least to match the predicted one, as that leaves the
// most overlap. `views` must not be empty.
int Tracker::chooseView(const cv::Matx33d& prediction, cv::Size picture) const {
    int best = 0;
    double bestShift = 1e18;
    for (int i = 0; i < int(views.size()); i++) {
        double shift = cornerShift(normalised(prediction * views[size_t(i)].homography.inv()), picture);
        // Favours the view in use so that the choice does not flip back and forth: at a shift of
        // 100 it counts as 75, and another view must come in below that.
        if (i == currentView)
            shift *= 0.75;
        if (shift < bestShift) {
            bestShift = shift;
            best = i;
        }
    }
    return best;
}

// Warps the view to where the prediction puts it, so that optical flow has only the remaining
// error to find, then fits a homography to the tracked corners. `registration` is written only on
// success, so a failed try leaves it as it was.
bool Tracker::registerView(const cv::Mat& picture, const View& view, const cv::Matx33d& prediction, bool wide,
                           Registration& registration) {
    cv::Size size = picture.size();
    // From the view's pixels to the current picture's: back to the reference, then on by the
    // prediction.
    cv::Matx33d A = normalised(prediction * view.homography.inv());
    if (!isPlausible(A, size))
        return false;

    // Kept in step by index: `from` in the view's own pixels, `start` the same corner in the
    // warped view.
    std::vector<cv::Point2f> from, start;
    for (auto& q : view.trackPoints) {
        if (!insideMargin(q, size))
            continue;
        cv::Point2f image(mapPoint(A, q));
        if (insideMargin(image, size)) {
            from.push_back(q);
            start.push_back(image);
        }
    }
    int usable = int(from.size());
    if (usable < minimumCorners)
        return false;

    double clock = nowMs();
    cv::Mat warped;
    warpReplicated(view.picture, warped, A, size);
    double warpTime = msSince(clock);

    const FlowSettings& flow = wide ? wideFlow : normalFlow;
    // OPTFLOW_USE_INITIAL_FLOW reads this as the first guess, so it has to be filled in before the
    // call.
    std::vector<cv::Point2f> tracked = start;
    std::vector<uchar> status;
    std::vector<float> errors;
    cv::calcOpticalFlowPyrLK(warped, picture, start, tracked, status, errors, cv::Size(flow.window, flow.window),
                             flow.levels,
                             cv::TermCriteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, flow.iterations, 0.01),
                             cv::OPTFLOW_USE_INITIAL_FLOW, 1e-4);
    double flowTime = msSince(clock);

    // Pairs the original view corners, not the warped ones, with the tracked positions, so the fit
    // maps view to picture directly and the prediction drops out of it.
    std::vector<cv::Point2f> viewPoints, currentPoints;
    for (size_t i = 0; i < status.size(); i++) {
        if (status[i]) {
            viewPoints.push_back(from[i]);
            currentPoints.push_back(tracked[i]);
        }
    }
    if (int(viewPoints.size()) < minimumCorners)
        return false;
    // Robust against corners on moving players or wrong tracks; the refinement then sharpens it on
    // the points that agree.
    cv::Mat fit = cv::findHomography(viewPoints, currentPoints, cv::USAC_MAGSAC, 2, cv::noArray(), 400, 0.995);
    if (fit.empty())
        return false;
    cv::Matx33d G(fit);
    if (!refineHomography(viewPoints, currentPoints, G))
        return false;
    // Only a try that got as far as a refined fit adds its times, and two such tries in one frame
    // add up.
    warpMs += warpTime;
    flowMs += flowTime;
    homographyMs += msSince(clock);

    int inliers = 0;
    for (size_t i = 0; i < viewPoints.size(); i++) {
        cv::Point2d d = mapPoint(G, viewPoints[i]) - cv::Point2d(currentPoints[i]);
        // Squared distance, so within 1.5 pixels, the refinement's final cut-off.
        if (d.dot(d) < 2.25)
            inliers++;
    }
    // Divided by the corners that were usable, not those the flow kept, so lost corners lower it
    // too: 90 inliers of 200 usable give 0.45 even if only 150 were tracked.
    float quality = float(inliers) / float(usable);
    // Up to 133 usable corners the count of 20 decides; above that, the share of 0.15 does.
    if (inliers < 20 || quality < 0.15f)
        return false;
    if (!isPlausible(G, size))
        return false;
    registration.homography = normalised(G * view.homography);
    registration.quality = quality;
    registration.inliers = inliers;
    return true;
}

// Call after a successful registration, once `current` and `currentView` are updated: both are
// used to measure how far the picture has moved from its view.
void Tracker::maybeStoreView(const cv::Mat& picture, const Registration& registration,
                             const MaskProvider& maskProvider) {
    if (!learning || registration.inliers < 40 || int(views.size()) >= maximumViews)
        return;
    double shift = cornerShift(normalised(current * views[size_t(currentView)].homography.inv()), workSize);
    double width = workSize.width;
    // At a working width of 960 this is a shift above about 211 pixels, or above about 58 when
    // fewer than half the usable corners agree.
    if (shift > 0.22 * width || (registration.quality < 0.5f && shift > 0.06 * width)) {
        addView(picture, current, featureMask(maskProvider), false);
        currentView = int(views.size()) - 1;
    }
}

void Tracker::publish(TrackResult& result) {
    result.homography = toHomography(toFullResolution(current, scale));
    result.viewCount = int(views.size());
    // Stored views keep their homographies, so an unchanged count means an unchanged list. A new
    // list is built rather than the old one altered, because earlier results may still hold that.
    if (int(views.size()) != publishedCount) {
        auto list = std::make_shared<std::vector<Homography>>();
        std::vector<cv::Matx33d> homographies;
        for (auto& view : views) {
            list->push_back(toHomography(toFullResolution(view.homography, scale)));
            homographies.push_back(view.homography);
        }
        angleFit = angleOfViewFit(homographies, workSize);
        publishedViews = std::move(list);
        publishedCount = int(views.size());
    }
    result.angleFit = angleFit;
    result.views = publishedViews;
    result.preprocessMs = preprocessMs;
    result.warpMs = warpMs;
    result.flowMs = flowMs;
    result.homographyMs = homographyMs;
}

TrackResult Tracker::update(const cv::Mat& picture, const MaskProvider& maskProvider) {
    double start = nowMs();
    TrackResult result;
    // Returns before anything is touched, so an unusable picture does not disturb the tracking
    // state.
    if (picture.empty() || picture.type() != CV_8UC1)
        return result;
    // Views, scale and lens maps all belong to one picture size, so a new size starts over.
    if (picture.size() != pictureSize) {
        reset();
        pictureSize = picture.size();
        scale = processingScale(pictureSize.width);
        workSize = processingSize(pictureSize);
        lensMaps = {};
    }

    double clock = start;
    cv::Mat work;
    try {
        work = preprocess(picture);
    } catch (const cv::Exception&) {
        publish(result);
        result.totalMs = nowMs() - start;
        return result;
    }
    preprocessMs = msSince(clock);
    warpMs = flowMs = homographyMs = 0;

    try {
        // A lone view with too few corners can never be registered against, so this frame takes
        // its place as the reference.
        if (views.size() == 1 && int(views[0].trackPoints.size()) < minimumCorners)
            reset();
        if (views.empty()) {
            // The identity makes this picture the reference that all later homographies start
            // from.
            addView(work, cv::Matx33d::eye(), featureMask(maskProvider), false);
            current = motion = cv::Matx33d::eye();
            int corners = int(views[0].trackPoints.size());
            result.tracked = corners >= minimumCorners;
            result.quality = result.tracked ? 1.0f : 0.0f;
            result.inliers = corners;
        } else {
            // Assumes the camera goes on as it did in the last frame: after a step of 10 pixels
            // right, another 10 are predicted.
            cv::Matx33d prediction = normalised(motion * current);
            // While lost, a finished search's find is the prediction; without
            // one the tracker keeps trying from the last good homography.
            if (lost)
                takeSearch(prediction);
            int chosen = chooseView(prediction, work.size());
            // Not to be used after maybeStoreView, which may add to `views` and so move its
            // elements.
            const View& view = views[size_t(chosen)];
            Registration registration;
            bool wasLost = lost;
            bool registered = registerView(work, view, prediction, wasLost, registration);
            // The second try drops the assumed motion, for a camera that stopped or turned
            // suddenly, and looks wider. While lost, the first try was already wide.
            if (!registered && !wasLost)
                registered = registerView(work, view, current, true, registration);
            if (registered) {
                currentView = chosen;
                // Must come before `current` is overwritten. The jump from a lost position to a
                // found one is not camera speed, so motion restarts from rest.
                motion = wasLost ? cv::Matx33d::eye() : normalised(registration.homography * current.inv());
                current = registration.homography;
                lost = false;
                result.tracked = true;
                result.quality = registration.quality;
                result.inliers = registration.inliers;
                dropSearch();
                lostThumbnail = cv::Mat();
                maybeStoreView(work, registration, maskProvider);
            } else {
                lost = true;
                motion = cv::Matx33d::eye();
                // A search on a picture that is gone, as after a cut, is
                // dropped; the next search starts on the first frame like
                // the one before it, so that pictures that change all the
                // time (noise, a flicker) keep no search busy when the
                // field comes back. Only a sudden change is a cut: a pan,
                // however quick, lets its search finish.
                cv::Mat thumbnail = likenessThumbnail(work);
                // Compared with the previous lost frame, not the one the search began on, so
                // gradual change adds up without counting as a cut. The frame of a cut drops the
                // search; if the next frame resembles it, a new one starts there.
                bool steady = lostThumbnail.empty() || likeness(thumbnail, lostThumbnail) >= sameShotLikeness;
                if (search && !steady)
                    dropSearch();
                lostThumbnail = thumbnail;
                if (!search && steady)
                    startSearch(work, maskProvider, thumbnail);
            }
        }
    } catch (const cv::Exception&) {
        // A frame that tracking cannot handle is only left untracked.
        result.tracked = false;
        result.quality = 0;
        result.inliers = 0;
        // With views kept, the next frame tries again with the wide flow; without any, it becomes
        // the reference.
        lost = !views.empty();
        motion = cv::Matx33d::eye();
    }
    publish(result);
    result.totalMs = nowMs() - start;
    return result;
}

// The picture is counted here because PendingFeatures leaves it out of its own total.
size_t Tracker::viewBytes() const {
    size_t bytes = 0;
    for (const View& view : views)
        bytes += view.picture.total() * view.picture.elemSize() + view.thumbnail.total() * view.thumbnail.elemSize() +
                 view.ground.bytes() + view.trackPoints.capacity() * sizeof(cv::Point2f) + view.features->bytes();
    return bytes;
}

// True without views. Deferred features stay unready until a search asks for them.
bool Tracker::featuresReady() const {
    return std::all_of(views.begin(), views.end(), [](const View& view) { return view.features->ready(); });
}

// Pictures and homographies go out at processing size, already straightened, unlike the
// full-resolution homographies of publish. The full picture size goes along so that restoreMemory
// can work out the scale again.
FieldMemory Tracker::exportMemory() const {
    FieldMemory memory;
    memory.pictureWidth = pictureSize.width;
    memory.pictureHeight = pictureSize.height;
    memory.lensCurve = lens;
    for (auto& view : views)
        memory.views.push_back({view.picture, view.ground.unpacked(), toHomography(view.homography)});
    return memory;
}

bool Tracker::restoreMemory(const FieldMemory& memory) {
    if (memory.views.empty() || memory.pictureWidth <= 0 || memory.pictureHeight <= 0)
        return false;
    cv::Size full(memory.pictureWidth, memory.pictureHeight);
    cv::Size size = processingSize(full);
    // All views are checked before anything changes, so a refused memory leaves the tracker as it
    // was.
    for (auto& view : memory.views) {
        if (view.picture.type() != CV_8UC1 || view.picture.size() != size)
            return false;
        // Choosing and registering a view invert its homography, so it must not be singular.
        if (std::abs(cv::determinant(toMatx(view.homography))) < 1e-12)
            return false;
        if (!view.ground.empty() && (view.ground.type() != CV_8UC1 || view.ground.size() != size))
            return false;
    }
    reset();
    lens = memory.lensCurve;
    // Set to the stored size so that the next frame of that size does not reset the restored
    // views; a frame of another size does.
    pictureSize = full;
    scale = processingScale(full.width);
    workSize = size;
    lensMaps = {};
    for (auto& view : memory.views)
        addView(view.picture, toMatx(view.homography), view.ground, true);
    // The first frame registers from the first view's position, wide.
    current = views.front().homography;
    // Makes the first frame use the wide flow and, should that fail, start a search.
    lost = true;
    return true;
}

} // namespace vdt
