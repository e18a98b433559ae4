// The camera tracker: follows the camera frame by frame on the grey picture,
// stores views of the field as it goes and finds the field again after a cut.
#pragma once

#include <functional>

#include "tracking/tracking_types.h"

namespace vdt {

// Returns where features may be taken (8-bit, non-zero = usable), or an empty
// Mat for everywhere. Called only when a view is stored or a search starts.
using MaskProvider = std::function<cv::Mat()>;

class Tracker {
public:
    Tracker();
    ~Tracker();
    Tracker(const Tracker&) = delete;
    Tracker& operator=(const Tracker&) = delete;

    TrackResult update(const cv::Mat& picture, const MaskProvider& maskProvider);
    void reset();

    // Copies the stored scan, and installs one on a fresh tracker; false when
    // the scan does not hold together.
    FieldMemory exportMemory() const;
    bool restoreMemory(const FieldMemory& memory);

    bool learning = true;
    double lensCurve() const { return lens; }
    // Takes a new lens value and forgets the picture size, so that the
    // straightening maps are built again on the next frame.
    void setLensCurve(double k);
    int viewCount() const;

private:
    double lens = 0;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

} // namespace vdt
