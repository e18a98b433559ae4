#include "tracking/tracker.h"

namespace vdt {

Tracker::Tracker() = default;
Tracker::~Tracker() = default;

// Frame-to-frame tracking is not built yet: every frame comes back untracked,
// so the engine keeps ground graphics hidden.
TrackResult Tracker::update(const cv::Mat& picture, const MaskProvider&) {
    if (picture.cols != pictureWidth || picture.rows != pictureHeight) {
        reset();
        pictureWidth = picture.cols;
        pictureHeight = picture.rows;
    }
    return TrackResult{};
}

void Tracker::reset() {}

FieldMemory Tracker::exportMemory() const {
    FieldMemory memory;
    memory.pictureWidth = pictureWidth;
    memory.pictureHeight = pictureHeight;
    memory.lensCurve = lens;
    return memory;
}

bool Tracker::restoreMemory(const FieldMemory& memory) {
    pictureWidth = memory.pictureWidth;
    pictureHeight = memory.pictureHeight;
    lens = memory.lensCurve;
    return true;
}

void Tracker::setLensCurve(double k) {
    lens = k;
    pictureWidth = pictureHeight = 0;
}

int Tracker::viewCount() const { return 0; }

} // namespace vdt
