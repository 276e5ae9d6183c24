// Morse timing: clustering of mark lengths, thresholds for spaces.
#include "timing.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Listen {

namespace {

constexpr double kMinUnitMs = 1200.0 / 75.0;  // a little beyond the fastest speed
constexpr double kMaxUnitMs = 1200.0 / 4.0;   // a little beyond the slowest
constexpr double kCharGapUnits = 2.0;         // between 1 (elements) and 3 (characters)
constexpr double kLinePauseMs = 3000.0;       // a line break after a pause this long...
constexpr double kLinePauseUnits = 15.0;      // ...and at least this many dots
constexpr double kHeldToneUnits = 12.0;       // a tone this long is no element
constexpr double kFreshStartMs = 2000.0;      // a pause after which the speed is learned anew
constexpr std::size_t kMaxHeld = 20;          // characters held at most for their gaps
constexpr double kChangeShorter = 0.6;        // a mark this much shorter than the dots...
constexpr double kChangeLonger = 1.65;        // ...or longer than the dashes: a new speed?
constexpr double kNoiseMarkDots = 0.5;        // in noise a lone mark shorter is no character
constexpr double kClearWordGap = 1.6;         // words held in noise are read apart past this
constexpr std::size_t kMaxStretch = 16;       // ...or this many characters (and gaps) held

}  // namespace

Timing::Timing(double startUnitMs, Alphabet::Name alphabet)
    : alphabet_(alphabet), unit_(std::clamp(startUnitMs, kMinUnitMs, kMaxUnitMs)) {}

void Timing::restart(double unitMs, bool trusted) {
    trusted_ = trusted;
    unit_ = std::clamp(unitMs, kMinUnitMs, kMaxUnitMs);
    dot_ = dash_ = 0;
    elementGaps_.clear();
    elementGapMs_ = 0;
    marks_.clear();
    recent_.clear();
    gaps_.clear();
}

std::string Timing::characterOf(const std::string& pattern, Alphabet::Name alphabet) {
    const auto symbol = Alphabet::decode(pattern, alphabet);
    return symbol ? symbol->text : std::string("*");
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
        pendingGaps_.clear();
        overflow_ = false;
        return;
    }
    noticeSpeedChange(ms);
    // In noise a mark under half a dot is a noise burst or a piece of a
    // split element: the speed is not learned from it.
    if (clean_ || !settled() || dot_ <= 0 || ms >= 0.5 * dot_) learn(ms);
    if (pending_.size() < kMaxElements) {
        pending_.push_back(ms);
    } else {
        overflow_ = true;
    }
}

// A mark far shorter than the dots heard, or far longer than the dashes,
// three times within six marks: the sender changed speed. The speed is learned
// again from the marks since the first of them (the old one still tells
// dots from dashes until both were heard), so the character being keyed is
// judged at the new speed already. A loose fist stays well inside these
// bounds.
void Timing::noticeSpeedChange(double ms) {
    const bool shorter = dot_ > 0 && ms < kChangeShorter * dot_;
    const bool longer = dash_ > 0 && ms > kChangeLonger * dash_;
    recent_.push_back({ms, shorter, longer});
    if (recent_.size() > 6) recent_.pop_front();
    int nShorter = 0, nLonger = 0;
    for (const Recent& r : recent_) nShorter += r.shorter, nLonger += r.longer;
    if (nShorter < 3 && nLonger < 3) return;
    marks_.clear();
    bool from = false;
    for (const Recent& r : recent_) {
        from = from || r.shorter || r.longer;
        if (from && &r != &recent_.back()) learn(r.ms);
    }
    recent_.clear();
    trusted_ = false;
    gaps_.clear();
    lastGapDots_ = 0;
}

// The character's marks are judged only now, with the speed learned from them
// too: the first character at a new speed comes out right. Its gap before it
// is judged too, or the character is held until the gaps can tell.
void Timing::emitCharacter() {
    if (pending_.empty() && !overflow_) return;
    // In noise a lone mark under half a dot as keyed, between two
    // characters, is a burst of noise, not an E: dropped, the gaps on
    // either side of it and its length count as one gap.
    if (!clean_ && !overflow_ && pending_.size() == 1 && lastGapDots_ > 0 &&
        pending_[0] + edgeBias_ < kNoiseMarkDots * keyedDot()) {
        carryMs_ += lastGapMs_ + pending_[0];
        carrySent_ = carrySent_ || lastGapSent_;
        pending_.clear();
        pendingGaps_.clear();
        lastGapDots_ = 0;
        lastGapMs_ = 0;
        lastGapSent_ = false;
        return;
    }
    std::string c = "*";
    std::string pattern;
    if (!overflow_) {
        const double threshold = dashThreshold();
        for (double m : pending_) pattern += m < threshold ? '.' : '-';
        c = characterOf(pattern, alphabet_);
        if (c != "*") {
            for (double m : pending_) {
                if (m < threshold) {
                    fist_.dotMs += m + edgeBias_, ++fist_.dots;
                } else {
                    fist_.dashMs += m + edgeBias_, ++fist_.dashes;
                }
            }
            for (double g : pendingGaps_) {
                fist_.elementGapMs += g - edgeBias_, ++fist_.elementGaps;
            }
        }
    }
    if (!clean_ && noted_) noted_();
    held_.push_back({lastGapDots_, lastGapMs_, lastGapSent_, std::move(c), ended_++});
    pendingGaps_.clear();
    lastGapDots_ = 0;
    lastGapMs_ = 0;
    lastGapSent_ = false;
    pending_.clear();
    overflow_ = false;
    lineDone_ = false;
    release(held_.size() > kMaxHeld);
}

void Timing::release(bool force) {
    std::size_t n = 0;
    for (; n < held_.size(); ++n) {
        const Held& h = held_[n];
        GapClusters::Kind kind = GapClusters::Kind::Character;
        if (h.gapDots > 0 && !h.spaceSent) {
            kind = force ? gaps_.decide(h.gapDots) : gaps_.judge(h.gapDots);
        }
        if (kind == GapClusters::Kind::Unsure) break;
        if (h.gapDots > 0 && h.gapMs < pauseMs()) {
            if (h.spaceSent || kind == GapClusters::Kind::Word) {
                fist_.wordGapMs += h.gapMs - edgeBias_, ++fist_.wordGaps;
            } else {
                fist_.characterGapMs += h.gapMs - edgeBias_, ++fist_.characterGaps;
            }
        }
        if (kind == GapClusters::Kind::Word && wordOpen_ && endWord()) out_ += ' ';
        put(h);
        wordOpen_ = true;
    }
    held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
}

// The pause that ends a line: 3 s, and well beyond the sender's longest gaps.
double Timing::linePauseMs() const {
    return std::max({kLinePauseMs, kLinePauseUnits * unit_, 2.5 * gaps_.longestDots() * unit_});
}

void Timing::spaceGrew(double ms) {
    // A heavy key shortens the gaps between elements and between
    // characters alike: the character ends after two of its element gaps.
    if (!charDone_ && keyedSpace(ms) >= kCharGapUnits * keyedDot()) {
        charDone_ = true;
        emitCharacter();
    }
    if (!wordDone_ && charDone_ && held_.empty() && wordOpen_ &&
        gaps_.judge((ms + carryMs_) / unit_) == GapClusters::Kind::Word) {
        // Sent as soon as it is sure, so a listener sees it at once.
        wordDone_ = true;
        if (endWord()) out_ += ' ';
        wordOpen_ = false;
    }
    if (ms >= pauseMs() && (trusted_ || !marks_.empty())) {
        // After a pause the sender may come back at another speed: the next
        // marks are judged afresh (the speed so far only tells dots from dashes).
        marks_.clear();
        trusted_ = false;
    }
    if (!lineDone_ && ms + carryMs_ >= linePauseMs()) {
        release(true);
        if (endWord(true) && wordOpen_ && !wordDone_) out_ += ' ';
        lineDone_ = true;
        wordOpen_ = false;
        out_ += '\n';
    }
}

// A pause beyond the sender's gaps: 2 s, and well beyond the longest gaps.
double Timing::pauseMs() const {
    return std::max(kFreshStartMs, 2.5 * gaps_.longestDots() * unit_);
}

void Timing::markStarted(double spaceMs) {
    if (!charDone_ && !pending_.empty()) pendingGaps_.push_back(spaceMs);
    if (!charDone_ && !pending_.empty() && spaceMs < 2.0 * unit_) {
        elementGaps_.push_back(spaceMs);
        if (elementGaps_.size() > 9) elementGaps_.pop_front();
        // The median: noise that splits a mark now and then does not move
        // it, a heavy key's gaps all do.
        if (elementGaps_.size() >= 5) {
            std::vector<double> v(elementGaps_.begin(), elementGaps_.end());
            const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
            std::nth_element(v.begin(), mid, v.end());
            elementGapMs_ = *mid;
        }
    }
    if (charDone_ && !lineDone_) {
        spaceMs += carryMs_;
        const double dots = spaceMs / unit_;
        if (spaceMs < pauseMs()) gaps_.add(dots);
        lastGapDots_ = dots;
        lastGapMs_ = spaceMs;
        lastGapSent_ = wordDone_ || carrySent_;
        release(false);
    } else if (lineDone_) {
        lastGapDots_ = 0;
        lastGapMs_ = 0;
        lastGapSent_ = false;
    }
    if (charDone_) {
        carryMs_ = 0;
        carrySent_ = false;
    }
    charDone_ = false;
    wordDone_ = false;
}

void Timing::finish() {
    emitCharacter();
    release(true);
    endWord(true);
}

void Timing::put(const Held& h) {
    // Words held in noise are read together until a gap clearly longer
    // than a word gap (or many characters) comes: the reader then places
    // the word gaps among them again.
    if (!word_.empty() && word_.back().index < 0 &&
        (h.gapMs >= kClearWordGap * wordGapMs() || word_.size() >= kMaxStretch)) {
        word_.pop_back();
        if (readWords()) out_ += ' ';
    }
    if (!wordReader_ || (clean_ && word_.empty())) {
        out_ += h.c;
        wordSent_ = true;
        return;
    }
    word_.push_back({h.index, h.c});
}

bool Timing::readWords() {
    const bool gap = !word_.empty() && word_.back().index < 0;
    if (gap) word_.pop_back();
    const std::string text = word_.empty() ? std::string() : wordReader_(word_);
    word_.clear();
    out_ += text;
    if (gap && !text.empty()) out_ += ' ';
    return !text.empty();
}

bool Timing::endWord(bool last) {
    const bool sent = wordSent_;
    wordSent_ = false;
    if (word_.empty()) return true;
    const bool gap = word_.back().index < 0;
    if (!last) {
        if (!gap) word_.push_back({-1, " "});
        return false;
    }
    return (readWords() || sent) && !gap;
}

std::string Timing::take() {
    std::string text;
    text.swap(out_);
    return text;
}

}  // namespace Listen
