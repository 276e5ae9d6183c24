// The rules of the live drills (drill.h).
#include "drill.h"

#include <algorithm>
#include <cmath>

namespace Course {

// After upAfter right answers in a row, wpm rises by step, never past high, and the count
// restarts; top keeps the fastest speed reached. With upAfter 3, step 2 and wpm 20, the third
// right answer gives 22.
void SpeedRule::right() {
    top = std::max(top, wpm);
    if (++streak >= upAfter) {
        wpm = std::min(high, wpm + step);
        streak = 0;
    }
    top = std::max(top, wpm);
}

// A miss lowers wpm by step, never below low, and the run of right answers starts over.
void SpeedRule::wrong() {
    top = std::max(top, wpm);
    wpm = std::max(low, wpm - step);
    streak = 0;
}

// One entry per symbol of `characters`, in that order, starting at zero; session entries for other
// characters are dropped.
std::vector<DrillChar> sumDrillChars(const std::vector<const DrillSession*>& sessions,
                                     const std::string& characters) {
    std::vector<DrillChar> out;
    for (const std::string& c : symbolsOf(characters)) out.push_back({c, 0, 0, 0.0, 0});
    for (const DrillSession* s : sessions) {
        for (const DrillChar& d : s->characters) {
            for (DrillChar& o : out) {
                if (o.character != d.character) continue;
                o.sent += d.sent;
                o.correct += d.correct;
                o.totalMs += d.totalMs;
                o.timed += d.timed;
            }
        }
    }
    return out;
}

// The weight is 1, plus three times the miss rate, plus how far a character's mean time exceeds
// the mean over all timed answers (held to 0–2); an unsent character counts as half right. 8 of 10
// right at 1.5 times the mean time gives 1 + 0.6 + 0.5 = 2.1.
std::vector<double> drillWeights(const std::vector<DrillChar>& recent) {
    double allMs = 0.0;
    std::int64_t allTimed = 0;
    for (const DrillChar& d : recent) {
        allMs += d.totalMs;
        allTimed += d.timed;
    }
    const double meanMs = allTimed > 0 ? allMs / static_cast<double>(allTimed) : 0.0;
    std::vector<double> out;
    for (const DrillChar& d : recent) {
        const double accuracy =
            d.sent > 0 ? static_cast<double>(d.correct) / static_cast<double>(d.sent) : 0.5;
        double slow = 0.0;
        if (d.timed > 0 && meanMs > 0.0) {
            slow = std::clamp(d.totalMs / static_cast<double>(d.timed) / meanMs - 1.0, 0.0, 2.0);
        }
        out.push_back(1.0 + 3.0 * (1.0 - accuracy) + slow);
    }
    return out;
}

std::string pickGroup(const std::string& characters, const std::vector<double>& weights, int length,
                      std::mt19937_64& random) {
    std::string out;
    const std::vector<std::string> symbols = symbolsOf(characters);
    if (symbols.empty()) return out;
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    // The weights are used only when there is one per symbol; otherwise each symbol is equally
    // likely.
    for (int k = 0; k < length; ++k) {
        const std::size_t i =
            weights.size() == symbols.size()
                ? pick(random)
                : std::uniform_int_distribution<std::size_t>(0, symbols.size() - 1)(random);
        out += symbols[i];
    }
    return out;
}

double callPoints(const std::string& call, double wpm) {
    // The call's length in bytes times wpm, rounded to a tenth: 6 bytes at 22.5 wpm give 135 / 10
    // = 13.5.
    return std::round(static_cast<double>(call.size()) * wpm) / 10.0;
}

FistFigures fistFigures(const SendFist& f) {
    FistFigures out;
    if (f.dots <= 0 || f.dotMs <= 0.0) return out;
    // The mean dot gives the speed as 1200 / dot ms, so a 60 ms dot is 20 wpm; dashes and gaps are
    // given in dots, and are empty when none was measured.
    const double dot = f.dotMs / static_cast<double>(f.dots);
    auto inDots = [&](double ms, std::int64_t n) -> std::optional<double> {
        if (n <= 0) return std::nullopt;
        return ms / static_cast<double>(n) / dot;
    };
    out.wpm = 1200.0 / dot;
    out.dashDots = inDots(f.dashMs, f.dashes);
    out.elementGapDots = inDots(f.elementGapMs, f.elementGaps);
    out.characterGapDots = inDots(f.characterGapMs, f.characterGaps);
    out.wordGapDots = inDots(f.wordGapMs, f.wordGaps);
    return out;
}

SendFist sumFists(const std::vector<const DrillSession*>& sessions) {
    // Totals, not means, are added, so each session weighs by how much it sent.
    SendFist sum;
    for (const DrillSession* s : sessions) {
        if (!s->fist) continue;
        const SendFist& f = *s->fist;
        sum.dotMs += f.dotMs;
        sum.dots += f.dots;
        sum.dashMs += f.dashMs;
        sum.dashes += f.dashes;
        sum.elementGapMs += f.elementGapMs;
        sum.elementGaps += f.elementGaps;
        sum.characterGapMs += f.characterGapMs;
        sum.characterGaps += f.characterGaps;
        sum.wordGapMs += f.wordGapMs;
        sum.wordGaps += f.wordGaps;
    }
    return sum;
}

}  // namespace Course
