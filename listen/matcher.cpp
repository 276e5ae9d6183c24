#include "matcher.h"

#include <algorithm>
#include <cmath>

namespace Listen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sender's speed as measured is a few per cent off in noise: each code
// is tried at these multiples of the dot too.
constexpr double kScales[] = {0.9, 0.92, 0.94, 0.96, 0.98, 1.0, 1.02, 1.04, 1.06, 1.08, 1.1};
// Where the code may begin, in dots from where the first mark was seen: a
// little before (noise delays the rise past the threshold), or later, when
// what was seen first was a noise burst before the character.
constexpr double kEarliestDots = -0.5;
constexpr double kLatestDots = 2.5;
// Each element may move this many steps of kShiftDots from where the one
// before it puts it.
constexpr int kShifts = 2;
constexpr double kShiftDots = 0.0625;
// Steps of the start, in dots.
constexpr double kStepDots = 0.125;

}  // namespace

CodeMatcher::CodeMatcher(Alphabet::Name alphabet, std::size_t maxTicks)
    : maxTicks_(std::max<std::size_t>(maxTicks, 2)) {
    for (const Alphabet::Entry& e : Alphabet::entries(alphabet)) {
        if (e.readsAs.empty()) codes_.emplace_back(e.code);
    }
    for (const Alphabet::Prosign& p : Alphabet::prosigns()) codes_.emplace_back(p.code);
    std::sort(codes_.begin(), codes_.end());
    codes_.erase(std::unique(codes_.begin(), codes_.end()), codes_.end());
}

void CodeMatcher::clear(std::int64_t first) {
    sums_.assign(1, 0.0);
    moments_.assign(1, 0.0);
    first_ = first;
}

void CodeMatcher::push(float a) {
    if (sums_.size() > maxTicks_) keepFrom(next() - static_cast<std::int64_t>(maxTicks_ / 2));
    const auto i = static_cast<double>(sums_.size() - 1);
    sums_.push_back(sums_.back() + a);
    moments_.push_back(moments_.back() + i * a);
}

void CodeMatcher::keepFrom(std::int64_t tick) {
    if (tick <= first_) return;
    const auto drop = std::min(static_cast<std::size_t>(tick - first_), sums_.size() - 1);
    // Counted again from the first value kept.
    const double s0 = sums_[drop], s1 = moments_[drop];
    const auto shift = static_cast<double>(drop);
    std::vector<double> sums(sums_.begin() + static_cast<std::ptrdiff_t>(drop), sums_.end());
    std::vector<double> moments(moments_.begin() + static_cast<std::ptrdiff_t>(drop),
                                moments_.end());
    for (std::size_t k = 0; k < sums.size(); ++k) {
        const double s = sums[k] - s0;
        moments[k] = moments[k] - s1 - shift * s;
        sums[k] = s;
    }
    sums_ = std::move(sums);
    moments_ = std::move(moments);
    first_ += static_cast<std::int64_t>(drop);
}

// The box's output for an element keyed over [t0, t0 + length): it rises
// in a straight line over min(length, box) to min(length, box) / box, stays,
// and falls as it rose. Adds to `fit` that shape's product with the values
// above the space level, and to `energy` its square.
void CodeMatcher::element(double t0, double length, const Shape& shape, double* fit,
                          double* energy) const {
    const double box = shape.boxTicks;
    const double ramp = std::min(length, box);
    const double height = ramp / box;
    const double top = std::max(length, box) - ramp;
    const auto at = [](double t) { return static_cast<std::int64_t>(std::lround(t)); };
    const std::int64_t a = at(t0), b = at(t0 + ramp), c = at(t0 + ramp + top),
                       d = at(t0 + 2 * ramp + top);
    const double slope = height / std::max(1.0, ramp);
    *fit += weighed(a, b, 0.0, slope, shape.space) + weighed(b, c, height, 0.0, shape.space) +
            weighed(c, d, height, -slope, shape.space);
    *energy +=
        height * height * (static_cast<double>(d - a - (c - b)) / 3.0 + static_cast<double>(c - b));
}

// The sum over ticks [p, q) of (intercept + slope (t - p)) (value - space).
double CodeMatcher::weighed(std::int64_t p, std::int64_t q, double intercept, double slope,
                            double space) const {
    const auto last = static_cast<std::int64_t>(sums_.size()) - 1;
    const std::int64_t i = std::clamp<std::int64_t>(p - first_, 0, last);
    const std::int64_t j = std::clamp<std::int64_t>(q - first_, 0, last);
    if (j <= i) return 0.0;
    const auto n = static_cast<double>(j - i);
    const double s0 = sums_[static_cast<std::size_t>(j)] - sums_[static_cast<std::size_t>(i)];
    const double s1 = moments_[static_cast<std::size_t>(j)] - moments_[static_cast<std::size_t>(i)];
    // Ticks counted from i: sum of (t - i) value = s1 - i s0.
    const double ramped = s1 - static_cast<double>(i) * s0 - space * n * (n - 1) / 2.0;
    return intercept * (s0 - space * n) + slope * ramped;
}

CodeMatcher::Choice CodeMatcher::best(const Shape& shape) const {
    return bestOf(shape, codes_.data(), codes_.size());
}

double CodeMatcher::fitOf(const Shape& shape, const std::string& code) const {
    const Choice c = bestOf(shape, &code, 1);
    return c.code.empty() ? 0.0 : c.score;
}

// A score is the fit squared over the shape's energy. With white noise
// under the box, its output in the spaces is the magnitude of a complex
// Gaussian (mean s sqrt(pi/2), s each part's deviation) and on a mark the
// tone plus a Gaussian of deviation s, correlated over the box's length: a
// shape's fit then varies by s^2 box energy, and half a difference of
// scores over s^2 box is the difference of the two codes' log-likelihoods.
// The best of so many codes, starts and speeds fits noise too, so the marks'
// own reading gives way only to a clearly likelier code.
std::string CodeMatcher::read(const Shape& shape, const std::string& heard) const {
    const Choice best = this->best(shape);
    if (heard.empty() || best.code.empty() || best.code == heard) {
        return heard.empty() ? best.code : heard;
    }
    const double s = shape.space / std::sqrt(kPi / 2.0);
    const double gain = best.score - fitOf(shape, heard);
    return gain > kMarginNats * 2.0 * s * s * shape.boxTicks ? best.code : heard;
}

CodeMatcher::Choice CodeMatcher::bestOf(const Shape& shape, const std::string* codes,
                                        std::size_t count) const {
    Choice choice;
    if (sums_.size() < 2 || !(shape.dotTicks > 0)) return choice;
    bool found = false;
    const double end = static_cast<double>(next());
    // A keyed element's rise passes the on ratio that far into the box.
    const double keyedStart = static_cast<double>(shape.start) - shape.onRatio * shape.boxTicks;
    for (double scale : kScales) {
        const double dot = scale * shape.dotTicks;
        const double step = std::max(1.0, kStepDots * dot);
        for (double t0 = keyedStart + kEarliestDots * dot; t0 <= keyedStart + kLatestDots * dot;
             t0 += step) {
            if (t0 < static_cast<double>(first_)) continue;
            for (std::size_t i = 0; i < count; ++i) {
                const std::string& code = codes[i];
                double t = t0;
                double fit = 0, energy = 0;
                for (char c : code) {
                    const double length = c == '-' ? 3.0 * dot : dot;
                    // Each element may sit a little early or late (the
                    // speed is known only so well): where it fits best.
                    double bestFit = 0, bestEnergy = 0, bestAt = t;
                    for (int k = -kShifts; k <= kShifts; ++k) {
                        const double at = t + k * kShiftDots * dot;
                        double f = 0, e = 0;
                        element(at, length, shape, &f, &e);
                        if (k == -kShifts || f > bestFit) bestFit = f, bestEnergy = e, bestAt = at;
                    }
                    fit += bestFit;
                    energy += bestEnergy;
                    t = bestAt + length + dot;
                }
                // The tone's amplitude that fits best is fit / energy; the
                // likelihood with it grows with fit squared over energy.
                const double score = fit * std::abs(fit) / std::max(energy, 1e-9);
                // The whole code, its last fall included, within what was heard.
                if (t - dot + shape.boxTicks > end) continue;
                if (!found || score > choice.score) {
                    choice.code = code;
                    choice.score = score;
                    found = true;
                }
            }
        }
    }
    return choice;
}

}  // namespace Listen
