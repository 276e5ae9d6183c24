#include "envelope.h"

#include <algorithm>

namespace Listen {

namespace {

// Above this ratio of mark level to the floor of the spaces the signal is
// strong; below kWeakRatio no longer. (The floor is a low quantile of the
// noise, well below its mean.)
constexpr double kStrongRatio = 20.0;
constexpr double kWeakRatio = 12.0;
// The thresholds follow the held level while the mark level stands this far
// above the floor of the noise, no longer below kSteadyRatio: there a
// lowered threshold does not let the noise in a gap through. (That floor
// rises over kNoiseFloorRiseTicks: marks faded under the threshold, counted
// as spaces, do not lift it.)
constexpr double kFadingRatio = 20.0;
constexpr double kSteadyRatio = 18.0;

}  // namespace

void BoxSum::setLength(int n) {
    length_ = std::clamp(n, 1, static_cast<int>(capacity()));
    resum();
}

void BoxSum::clear() {
    std::fill(ring_.begin(), ring_.end(), Value{});
    sum_ = {};
}

void BoxSum::resum() {
    const std::size_t n = ring_.size();
    sum_ = {};
    for (int i = 0; i < length_; ++i)
        sum_ += ring_[(pos_ + n - 1 - static_cast<std::size_t>(i)) % n];
}

void LevelTracker::start(double space, double mark) {
    space_ = floor_ = noiseFloor_ = space;
    mark_ = held_ = lastPeak_ = mark;
}

void LevelTracker::markEnded() {
    if (count_ > 0) {
        const double level = sum_ / count_;
        mark_ += (level - mark_) * (marksHeard_ < 3 ? 0.5 : 0.2);
        ++marksHeard_;
        sunk_ = false;
    }
    if (peak_ > 0) lastPeak_ = peak_;
    peak_ = 0;
    sum_ = 0;
    count_ = 0;
    if (mark_ > kFadingRatio * noiseFloor_) {
        fading_ = true;
    } else if (mark_ < kSteadyRatio * noiseFloor_) {
        fading_ = false;
    }
}

bool LevelTracker::strong() {
    if (mark_ > kStrongRatio * floor_) {
        strong_ = true;
    } else if (mark_ < kWeakRatio * floor_) {
        strong_ = false;
    }
    return strong_;
}

}  // namespace Listen
