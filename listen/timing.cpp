// Morse timing: clustering of mark lengths, thresholds for spaces.
#include "timing.h"

#include <algorithm>
#include <cmath>

#include "morse.h"

namespace Listen {

namespace {

constexpr double kMinUnitMs = 1200.0 / 75.0;  // a little beyond the fastest speed
constexpr double kMaxUnitMs = 1200.0 / 4.0;   // a little beyond the slowest
constexpr double kCharGapUnits = 2.0;         // between 1 (elements) and 3 (characters)
constexpr double kWordGapUnits = 5.0;         // between 3 (characters) and 7 (words)
constexpr double kLinePauseMs = 3000.0;       // a line break after a pause this long...
constexpr double kLinePauseUnits = 15.0;      // ...and at least this many dots
constexpr double kHeldToneUnits = 12.0;       // a tone this long is no element
constexpr double kFreshStartMs = 2000.0;      // a pause after which the speed is learned anew

}  // namespace

Timing::Timing(double startUnitMs)
    : unit_(std::clamp(startUnitMs, kMinUnitMs, kMaxUnitMs)), charGap_(3.0 * unit_) {}

void Timing::restart(double unitMs, bool trusted) {
    trusted_ = trusted;
    unit_ = std::clamp(unitMs, kMinUnitMs, kMaxUnitMs);
    charGap_ = 3.0 * unit_;
    dot_ = dash_ = 0;
    marks_.clear();
}

char Timing::characterOf(const std::string& pattern) {
    for (int k = 0; k < SoundBld::kMorseKeys; ++k) {
        if (SoundBld::codeMix[k] == pattern) return SoundBld::mix[k];
    }
    return '*';
}

// Between the dot and dash clusters (geometric mean); two dots while only one
// kind was heard.
double Timing::dashThreshold() const {
    if (dot_ > 0 && dash_ > 0) return std::sqrt(dot_ * dash_);
    return 2.0 * unit_;
}

// Two-means on the logarithms of the recent marks, seeded with the shortest
// and the longest. One cluster (all dots or all dashes) is told by the speed
// known so far.
void Timing::learn(double ms) {
    marks_.push_back(ms);
    if (marks_.size() > kHistory) marks_.pop_front();
    const auto [lo, hi] = std::minmax_element(marks_.begin(), marks_.end());
    if (*hi >= 2.0 * *lo) {
        double cShort = std::log(*lo);
        double cLong = std::log(*hi);
        double sumS = 0, sumL = 0;
        int nS = 0, nL = 0;
        for (int iter = 0; iter < 6; ++iter) {
            double logS = 0, logL = 0;
            sumS = sumL = 0;
            nS = nL = 0;
            for (double m : marks_) {
                const double l = std::log(m);
                if (std::abs(l - cShort) <= std::abs(l - cLong)) {
                    logS += l, sumS += m, ++nS;
                } else {
                    logL += l, sumL += m, ++nL;
                }
            }
            if (nS == 0 || nL == 0) break;
            cShort = logS / nS;
            cLong = logL / nL;
        }
        if (nS > 0 && nL > 0) {
            dot_ = sumS / nS;
            dash_ = sumL / nL;
            unit_ = (sumS + sumL / 3.0) / (nS + nL);
        }
    } else {
        double sum = 0;
        for (double m : marks_) sum += m;
        const double mean = sum / static_cast<double>(marks_.size());
        if (mean < dashThreshold()) {
            unit_ = mean;
            dot_ = mean;
            if (dash_ > 0 && dash_ < 2.0 * dot_) dash_ = 0;
        } else {
            unit_ = mean / 3.0;
            dash_ = mean;
            if (dot_ > 0 && dot_ * 2.0 > dash_) dot_ = 0;
        }
    }
    unit_ = std::clamp(unit_, kMinUnitMs, kMaxUnitMs);
}

void Timing::markEnded(double ms) {
    if (ms >= kHeldToneUnits * unit_ && ms >= 1000.0) {
        // A held key or a carrier: not Morse. What was keyed before it is lost.
        pending_.clear();
        overflow_ = false;
        return;
    }
    learn(ms);
    if (pending_.size() < kMaxElements) {
        pending_.push_back(ms);
    } else {
        overflow_ = true;
    }
}

// The character's marks are judged only now, with the speed learned from them
// too: the first character at a new speed comes out right.
void Timing::emitCharacter() {
    if (pending_.empty() && !overflow_) return;
    char c = '*';
    if (!overflow_) {
        std::string pattern;
        const double threshold = dashThreshold();
        for (double m : pending_) pattern += m < threshold ? '.' : '-';
        c = characterOf(pattern);
    }
    out_ += c;
    pending_.clear();
    overflow_ = false;
    lineDone_ = false;
    wordOpen_ = true;
}

void Timing::spaceGrew(double ms) {
    if (!charDone_ && ms >= kCharGapUnits * unit_) {
        charDone_ = true;
        emitCharacter();
    }
    const double wordGap = std::clamp(charGap_ * kWordGapUnits / 3.0, 4.5 * unit_, 6.0 * unit_);
    if (!wordDone_ && ms >= wordGap) {
        wordDone_ = true;
        if (wordOpen_) out_ += ' ';
        wordOpen_ = false;
    }
    if (ms >= kFreshStartMs && (trusted_ || !marks_.empty())) {
        // After a pause the sender may come back at another speed: the next
        // marks are judged afresh (the speed so far only tells dots from dashes).
        marks_.clear();
        trusted_ = false;
    }
    if (!lineDone_ && ms >= kLinePauseMs && ms >= kLinePauseUnits * unit_) {
        lineDone_ = true;
        out_ += '\n';
    }
}

void Timing::markStarted(double spaceMs) {
    if (spaceMs >= kCharGapUnits * unit_ && spaceMs < kWordGapUnits * unit_) {
        charGap_ += (spaceMs - charGap_) * 0.2;
    }
    charDone_ = false;
    wordDone_ = false;
}

void Timing::finish() { emitCharacter(); }

std::string Timing::take() {
    std::string text;
    text.swap(out_);
    return text;
}

}  // namespace Listen
