// The small parts between the mixer and the timing, each on its own:
//   BoxSum        a running sum of the last N complex values (the box filter)
//   LevelTracker  the mark level, the space level and the floor of the
//                 spaces, and the thresholds they give
//   Hysteresis    on/off thresholds with a glitch guard: a change counts
//                 once it has held for a while, dated back to its start
// Plain C++, no I/O.
#pragma once

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Listen {

class BoxSum {
public:
    using Value = std::complex<float>;

    // Boxes of up to `capacity` values.
    explicit BoxSum(std::size_t capacity) : ring_(capacity + 1) {}

    // Takes a value; returns the sum of the last length() values.
    Value push(Value v) {
        const std::size_t n = ring_.size();
        const auto length = static_cast<std::size_t>(length_);
        sum_ += v;
        sum_ -= ring_[pos_ >= length ? pos_ - length : pos_ + n - length];
        ring_[pos_] = v;
        pos_ = pos_ + 1 == n ? 0 : pos_ + 1;
        if (++sinceResum_ >= 4096) {
            sinceResum_ = 0;
            resum();
        }
        return sum_;
    }
    // A new length (1 .. capacity), summed again from the values kept.
    void setLength(int n);
    int length() const { return length_; }
    std::size_t capacity() const { return ring_.size() - 1; }
    // Forgets every value.
    void clear();

private:
    void resum();

    std::vector<Value> ring_;
    std::size_t pos_ = 0;
    int length_ = 1;
    int sinceResum_ = 0;  // float sums drift: summed afresh now and then
    Value sum_{};
};

class LevelTracker {
public:
    // A mark begins above kOnRatio of the mark level, ends below kOffRatio.
    static constexpr double kOnRatio = 0.7;
    static constexpr double kOffRatio = 0.45;

    // Levels measured while listening to the first tone.
    void start(double space, double mark);
    // The thresholds: a mark begins above on(), ends below off(). The mark
    // level is the tone's amplitude; noise adds to it as a vector, so the
    // thresholds lie at about half of it, not half way from the noise;
    // never below 1.5 times the space level.
    double on() const { return onAt(level()); }
    double off() const { return offAt(level()); }
    // The thresholds the mark level alone gives (no fading followed).
    double steadyOn() const { return onAt(mark_); }
    double steadyOff() const { return offAt(mark_); }
    // The level the thresholds are taken from: the mark level, or where the
    // signal fades under it (QSB) and stands far above the noise, the level
    // held from the box's output (see follow). The mark level follows only
    // the marks detected, so alone it leaves a fading mark under the
    // threshold.
    double level() const { return fading_ ? std::min(mark_, held_) : mark_; }
    // Every value, mark or space, with the sender's dot of `dotMs`: the held
    // level rises with the box's output at once; half a dot after the
    // output last reached it, it decays over two dots while the output
    // stands above half of it (a mark too faded to be detected, or fading
    // within a character) and the last mark is `recent` (not a pause), and
    // over four dots in a `gap` (after the end of a character, before a
    // pause); never below six times the floor of the spaces, so noise is not
    // read as marks.
    void follow(double a, bool gap, bool recent, double dotMs, double tickMs);
    // The highest value of the last mark.
    double lastPeak() const { return lastPeak_; }

    // One value of the box's output inside a mark (`aboveOn`: above on()).
    void inMark(double a);
    // A mark ended: the level follows the mean of its values.
    void markEnded();
    // One value inside a space (`raw`: a mark seems to begin), `spaceMs`
    // into it, with `tickMs` between values.
    void inSpace(double a, bool raw, double spaceMs, double tickMs);
    // The signal stands far above the noise (mark level over the floor of
    // the spaces, with hysteresis): looked at when asked.
    bool strong();
    // A new signal: the next marks set the level quickly again.
    void forgetMarks() { marksHeard_ = 0; }

    double mark() const { return mark_; }
    double space() const { return space_; }
    double floor() const { return floor_; }

private:
    // A space this long is a long silence: the mark level sinks towards the
    // space level over kSinkMs, in case the sender got quieter.
    static constexpr double kLongSilenceMs = 2000.0;
    static constexpr double kSinkMs = 3000.0;
    // The space level follows over this long.
    static constexpr double kSpaceMs = 250.0;
    // The floor of the noise (see kFadingRatio in envelope.cpp) rises over
    // this many ticks.
    static constexpr double kNoiseFloorRiseTicks = 2000.0;
    // The held level: kept for this many dots after the box's output last
    // reached it, then decays over kHeldDecayDots in a gap (see follow), or
    // over kHeldUnderDecayDots while the output stands above kHeldEvidence of it;
    // never below kHeldFloor times the floor of the spaces.
    static constexpr double kHeldDots = 0.5;
    static constexpr double kHeldDecayDots = 4.0;
    static constexpr double kHeldUnderDecayDots = 2.0;
    static constexpr double kHeldEvidence = 0.5;
    static constexpr double kHeldFloor = 6.0;

    double onAt(double level) const { return std::max(kOnRatio * level, 1.5 * space_); }
    double offAt(double level) const { return std::max(kOffRatio * level, 0.8 * 1.5 * space_); }

    double mark_ = 0;
    double space_ = 0;
    double floor_ = 0;  // the floor of the spaces: quick to fall, slow to rise
    double sum_ = 0;    // values of the current mark above on()
    int count_ = 0;
    int marksHeard_ = 0;
    double noiseFloor_ = 0;  // the same, slower to rise (see kFadingRatio)
    double held_ = 0;        // the box's output held (see follow)
    double sinceHeld_ = 0;   // ms since the output last reached it
    double peak_ = 0;        // the highest value of the current mark
    double lastPeak_ = 0;    // ...and of the last one
    bool fading_ = false;    // the thresholds may follow the held level
    bool sunk_ = false;      // the mark level sank in a long silence
    bool strong_ = false;
};

class Hysteresis {
public:
    // A confirmed change: the state now, since tick `since`, after a
    // segment (mark or space) of `length` ticks.
    struct Change {
        bool mark;
        std::int64_t since;
        std::int64_t length;
    };

    // A change counts once it held for `ticks`.
    void setGuard(std::int64_t ticks) { guard_ = ticks; }
    std::int64_t guard() const { return guard_; }

    // One value against the thresholds; the change it confirms, if any.
    std::optional<Change> step(double a, double on, double off);
    // Ends a mark now (the signal was lost).
    void reset() { raw_ = mark_ = false; }

    bool mark() const { return mark_; }
    // The value is on the other side of the threshold, not yet confirmed.
    bool raw() const { return raw_; }
    std::int64_t tick() const { return tick_; }
    std::int64_t segmentStart() const { return segmentStart_; }
    // Ticks into the current space, a mark not yet confirmed not counted.
    std::int64_t spaceTicks() const { return (raw_ ? rawSince_ : tick_) - segmentStart_; }

private:
    std::int64_t guard_ = 2;
    std::int64_t tick_ = 0;
    bool raw_ = false;
    bool mark_ = false;
    std::int64_t rawSince_ = 0;
    std::int64_t segmentStart_ = 0;
};

// The parts run on every envelope tick, defined here so that the decoder's
// tick inlines them.

inline void LevelTracker::inMark(double a) {
    // After a long silence, a mark far stronger than the level (a sender
    // back, louder) lifts it at once, so the gap after it is heard.
    if (sunk_ && a > 2.0 * mark_) mark_ = 0.5 * a;
    peak_ = std::max(peak_, a);
    if (a >= on()) {
        sum_ += a;
        ++count_;
    }
}

inline void LevelTracker::inSpace(double a, bool raw, double spaceMs, double tickMs) {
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

inline void LevelTracker::follow(double a, bool gap, bool recent, double dotMs, double tickMs) {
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

inline std::optional<Hysteresis::Change> Hysteresis::step(double a, double on, double off) {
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
