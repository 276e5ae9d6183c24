#include "envelope.h"

#include <algorithm>

namespace Listen {

namespace {

// Above this ratio of mark level to the floor of the spaces the signal is
// strong; below kWeakRatio no longer. (The floor is a low quantile of the
// noise, well below its mean.)
constexpr double kStrongRatio = 20.0;
constexpr double kWeakRatio = 12.0;
// A space this long is a long silence: the mark level sinks towards the
// space level over kSinkMs, in case the sender got quieter.
constexpr double kLongSilenceMs = 2000.0;
constexpr double kSinkMs = 3000.0;
// The space level follows over this long.
constexpr double kSpaceMs = 250.0;
// The thresholds follow the held level while the mark level stands this far
// above the floor of the noise, no longer below kSteadyRatio: there a
// lowered threshold does not let the noise in a gap through. That floor
// rises over kNoiseFloorRiseTicks: marks faded under the threshold, counted
// as spaces, do not lift it.
constexpr double kFadingRatio = 20.0;
constexpr double kSteadyRatio = 18.0;
constexpr double kNoiseFloorRiseTicks = 2000.0;
// The held level: kept for this many dots after the box's output last
// reached it, then decays over kHeldDecayDots in a gap (see follow), or
// over kHeldUnderDecayDots while the output stands above kHeldEvidence of it;
// never below kHeldFloor times the floor of the spaces.
constexpr double kHeldDots = 0.5;
constexpr double kHeldDecayDots = 4.0;
constexpr double kHeldUnderDecayDots = 2.0;
constexpr double kHeldEvidence = 0.5;
constexpr double kHeldFloor = 6.0;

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

void LevelTracker::inMark(double a) {
    // After a long silence, a mark far stronger than the level (a sender
    // back, louder) lifts it at once, so the gap after it is heard.
    if (sunk_ && a > 2.0 * mark_) mark_ = 0.5 * a;
    peak_ = std::max(peak_, a);
    if (a >= on()) {
        sum_ += a;
        ++count_;
    }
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

void LevelTracker::inSpace(double a, bool raw, double spaceMs, double tickMs) {
    sum_ = 0;
    count_ = 0;
    if (!raw) {
        space_ += (a - space_) * (tickMs / kSpaceMs);
        // Quick to fall, slow to rise: the tails and rises of the marks
        // hardly count.
        floor_ += (a - floor_) * (a < floor_ ? 0.02 : 0.001);
        noiseFloor_ += (a - noiseFloor_) * (a < noiseFloor_ ? 0.02 : 1.0 / kNoiseFloorRiseTicks);
    }
    if (spaceMs > kLongSilenceMs) {
        mark_ += (space_ - mark_) * (tickMs / kSinkMs);
        sunk_ = true;
    }
}

void LevelTracker::follow(double a, bool gap, bool recent, double dotMs, double tickMs) {
    if (a >= held_) {
        held_ = a;
        sinceHeld_ = 0;
        return;
    }
    sinceHeld_ += tickMs;
    if (sinceHeld_ > kHeldDots * dotMs) {
        const bool under = recent && a > kHeldEvidence * held_;
        if (under || gap) {
            held_ -= held_ * (tickMs / ((under ? kHeldUnderDecayDots : kHeldDecayDots) * dotMs));
        }
    }
    held_ = std::max(held_, kHeldFloor * floor_);
}

bool LevelTracker::strong() {
    if (mark_ > kStrongRatio * floor_) {
        strong_ = true;
    } else if (mark_ < kWeakRatio * floor_) {
        strong_ = false;
    }
    return strong_;
}

std::optional<Hysteresis::Change> Hysteresis::step(double a, double on, double off) {
    ++tick_;
    if (raw_ && a < off) {
        raw_ = false;
        rawSince_ = tick_;
    } else if (!raw_ && a > on) {
        raw_ = true;
        rawSince_ = tick_;
    }
    if (raw_ == mark_ || tick_ - rawSince_ < guard_) return std::nullopt;
    const Change change{raw_, rawSince_, rawSince_ - segmentStart_};
    mark_ = raw_;
    segmentStart_ = rawSince_;
    return change;
}

}  // namespace Listen
