// The dot from the autocovariance of the keying's power; see speed.h.
#include "speed.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "morse.h"

namespace Listen {

namespace {

// The expected shape is worked out at this many samples a dot...
constexpr int kPerDot = 10;
// ...through a box of this many of them (0.4 dot: short enough to keep the
// first knee, long enough to lift the tone over the noise)...
constexpr int kBoxSamples = 4;
// ...at lags of up to this many dots.
constexpr int kShapeDots = 5;
// The lags compared, in dots: past the box (below it the noise's own power
// is correlated) to a character gap and beyond.
constexpr double kFirstLag = 0.5;
constexpr double kLastLag = 4.0;
constexpr double kLagStep = 0.1;
// A keying found stands out of the noise by this much at least (noise alone
// stays near 1: the spread of its own correlation)...
constexpr double kMinStrength = 2.0;
// ...and is shaped like one at least this well.
constexpr double kMinFit = 0.5;
// Candidate dots this far apart (a ratio).
constexpr double kCandidateStep = 1.03;

// The letters and figures: the keying a random text makes.
constexpr std::string_view kCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// The gaps between characters the shapes are worked out for, dots (word gaps
// 7/3 of them): standard timing, and senders who stretch them (Farnsworth).
constexpr std::array<double, 4> kCharGaps = {3.0, 4.5, 6.5, 9.0};
// A stretched shape wins only where it fits better than this.
constexpr double kStretchedMargin = 0.05;

// The autocovariance of a random text's power through the box, at lags of
// 0 .. kShapeDots dots in steps of 1/kPerDot, scaled to 1 at lag 0, with
// gaps of `charGap` dots between characters.
std::vector<double> shapeOf(double charGap) {
    std::vector<double> keying;
    std::uint32_t state = 12345;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    auto key = [&keying](bool on, double dots) {
        keying.insert(keying.end(), static_cast<std::size_t>(std::lround(dots * kPerDot)),
                      on ? 1.0 : 0.0);
    };
    for (int group = 0; group < 400; ++group) {
        for (int c = 0; c < 5; ++c) {
            const std::string_view code =
                SoundBld::patternOf(kCharacters[next() % kCharacters.size()]);
            for (std::size_t e = 0; e < code.size(); ++e) {
                key(true, code[e] == '.' ? 1 : 3);
                key(false, e + 1 < code.size() ? 1.0 : c + 1 < 5 ? charGap : 7.0 / 3.0 * charGap);
            }
        }
    }
    // Through the box, as power.
    std::vector<double> power(keying.size(), 0.0);
    double sum = 0;
    for (std::size_t i = 0; i < keying.size(); ++i) {
        sum += keying[i];
        if (i >= kBoxSamples) sum -= keying[i - kBoxSamples];
        power[i] = sum * sum;
    }
    double mean = 0;
    for (double p : power) mean += p;
    mean /= static_cast<double>(power.size());
    std::vector<double> out(kShapeDots * kPerDot + 1, 0.0);
    for (std::size_t lag = 0; lag < out.size(); ++lag) {
        double acc = 0;
        for (std::size_t i = 0; i + lag < power.size(); ++i)
            acc += (power[i] - mean) * (power[i + lag] - mean);
        out[lag] = acc / static_cast<double>(power.size() - lag);
    }
    const double zero = out[0];
    for (double& v : out) v /= zero;
    return out;
}

const std::vector<std::vector<double>>& expectedShapes() {
    static const std::vector<std::vector<double>> shapes = [] {
        std::vector<std::vector<double>> all;
        for (double gap : kCharGaps) all.push_back(shapeOf(gap));
        return all;
    }();
    return shapes;
}

// An expected shape at `dots` (linear between the points worked out).
double shapeAt(const std::vector<double>& shape, double dots) {
    const double at = std::clamp(dots * kPerDot, 0.0, static_cast<double>(shape.size() - 1));
    const auto i = static_cast<std::size_t>(at);
    if (i + 1 >= shape.size()) return shape.back();
    const double f = at - static_cast<double>(i);
    return shape[i] * (1.0 - f) + shape[i + 1] * f;
}

// The correlation of `a` with `b` (equal lengths, at least two).
double correlation(const std::vector<double>& a, const std::vector<double>& b) {
    const auto n = static_cast<double>(a.size());
    double ma = 0, mb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= n;
    mb /= n;
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

}  // namespace

DotEstimate estimateDot(const std::vector<std::complex<float>>& ticks, double tickMs,
                        double minDotMs, double maxDotMs) {
    DotEstimate best;
    if (!(tickMs > 0) || !(minDotMs > 0) || maxDotMs < minDotMs) return best;
    const std::size_t n = ticks.size();
    std::vector<double> power(n), measured, expected;
    std::vector<double> lags;
    for (double dot = minDotMs; dot <= maxDotMs * 1.0001; dot *= kCandidateStep) {
        const double dotTicks = dot / tickMs;
        const auto box = static_cast<std::size_t>(
            std::max<long>(1, std::lround(static_cast<double>(kBoxSamples) / kPerDot * dotTicks)));
        const auto lastLag = static_cast<std::size_t>(std::lround(kLastLag * dotTicks));
        // Too few lags to tell a shape, or too few ticks to measure one.
        if (lastLag < 8 || n < 4 * lastLag) continue;
        std::complex<double> sum{};
        double mean = 0;
        for (std::size_t i = 0; i < n; ++i) {
            sum += std::complex<double>(ticks[i]);
            if (i >= box) sum -= std::complex<double>(ticks[i - box]);
            power[i] = std::norm(sum);
            mean += power[i];
        }
        mean /= static_cast<double>(n);
        double variance = 0;
        for (std::size_t i = 0; i < n; ++i) variance += (power[i] - mean) * (power[i] - mean);
        variance /= static_cast<double>(n);
        measured.clear();
        lags.clear();
        std::size_t previous = 0;
        for (double x = kFirstLag; x <= kLastLag + 1e-9; x += kLagStep) {
            const auto lag = static_cast<std::size_t>(std::lround(x * dotTicks));
            if (lag <= box || lag == previous) continue;
            previous = lag;
            double acc = 0;
            for (std::size_t i = 0; i + lag < n; ++i)
                acc += (power[i] - mean) * (power[i + lag] - mean);
            measured.push_back(acc / static_cast<double>(n - lag));
            lags.push_back(static_cast<double>(lag) / dotTicks);
        }
        if (measured.size() < 8) continue;
        const auto& shapes = expectedShapes();
        for (std::size_t k = 0; k < shapes.size(); ++k) {
            expected.clear();
            for (double x : lags) expected.push_back(shapeAt(shapes[k], x));
            const double fit = correlation(measured, expected) - (k == 0 ? 0.0 : kStretchedMargin);
            if (best.dotMs == 0 || fit > best.fit) {
                best = {dot, fit,
                        variance > 0
                            ? measured[0] / variance *
                                  std::sqrt(static_cast<double>(n) / static_cast<double>(box))
                            : 0.0};
            }
        }
    }
    // No keying stands out of the noise, or none is shaped like one.
    if (best.strength < kMinStrength || best.fit < kMinFit) best.dotMs = 0;
    return best;
}

}  // namespace Listen
