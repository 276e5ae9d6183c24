#include "decimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "four.h"

namespace Listen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The triangle's output rate stays at least this many times the band kept:
// its zeros then hold what would fold onto the band 33 dB down or more.
constexpr double kTriangleMargin = 8.0;
constexpr int kTriangle = 4;

// The sums of four vectors' elements, side by side.
Four sums(Four a, Four b, Four c, Four d) {
    const Four ab =
        __builtin_shufflevector(a, b, 0, 4, 1, 5) + __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const Four cd =
        __builtin_shufflevector(c, d, 0, 4, 1, 5) + __builtin_shufflevector(c, d, 2, 6, 3, 7);
    return __builtin_shufflevector(ab, cd, 0, 1, 4, 5) +
           __builtin_shufflevector(ab, cd, 2, 3, 6, 7);
}

// For each group of m samples: the triangle's weights m..1 over it (`down`)
// and 0..m-1 (`up`, what it adds to the next output).
void weighGroups(int m, const float* x, std::size_t groups, float* down, float* up) {
    std::size_t j = 0;
    if (m == 4) {
        const Four wd = {4, 3, 2, 1}, wu = {0, 1, 2, 3};
        for (; j + 4 <= groups; j += 4) {
            const Four a = load(x + 4 * j), b = load(x + 4 * j + 4), c = load(x + 4 * j + 8),
                       d = load(x + 4 * j + 12);
            store(down + j, sums(a * wd, b * wd, c * wd, d * wd));
            store(up + j, sums(a * wu, b * wu, c * wu, d * wu));
        }
    }
    if (m == 4) {  // the rest, the sums in the same order as above
        for (; j < groups; ++j) {
            const float* g = x + 4 * j;
            down[j] = (4 * g[0] + 2 * g[2]) + (3 * g[1] + 1 * g[3]);
            up[j] = (0 * g[0] + 2 * g[2]) + (1 * g[1] + 3 * g[3]);
        }
        return;
    }
    const auto n = static_cast<std::size_t>(m);
    for (; j < groups; ++j) {
        float dn = 0, u = 0;
        for (std::size_t i = 0; i < n; ++i) {
            dn += static_cast<float>(n - i) * x[j * n + i];
            u += static_cast<float>(i) * x[j * n + i];
        }
        down[j] = dn;
        up[j] = u;
    }
}

// y[j] += the sum over k of taps[k] x[j + k], for j < count: eight outputs
// at a time, held in registers while the taps go by.
void convolve(const float* x, const std::vector<float>& taps, std::size_t count, float* y) {
    const std::size_t n = taps.size();
    std::size_t j = 0;
    for (; j + 8 <= count; j += 8) {
        Four a = {}, b = {};
        for (std::size_t k = 0; k < n; ++k) {
            const float t = taps[k];
            a += t * load(x + j + k);
            b += t * load(x + j + k + 4);
        }
        store(y + j, load(y + j) + a);
        store(y + j + 4, load(y + j + 4) + b);
    }
    for (; j < count; ++j) {
        float acc = 0;
        for (std::size_t k = 0; k < n; ++k) acc += taps[k] * x[j + k];
        y[j] += acc;
    }
}

}  // namespace

Decimator::Decimator(int factor, double rate, double passHz) {
    if (factor <= 1) return;
    // The triangle takes groups of four (vector code), where its output
    // rate stays high enough and the low-pass keeps one sample in two or more.
    if (factor % kTriangle == 0 && factor > kTriangle &&
        rate / kTriangle >= kTriangleMargin * passHz)
        m1_ = kTriangle;
    m2_ = factor / m1_;
    group_.reserve(static_cast<std::size_t>(m1_));

    // Hamming-windowed sinc at the triangle's output rate (the stop band
    // 53 dB down): the band passes,
    // everything from the output rate less the band on is stopped.
    const double r = rate / m1_;
    const double stopHz = r / m2_ - passHz;
    const double width = std::max(stopHz - passHz, 100.0) / r;
    const int n = static_cast<int>(std::ceil(3.3 / width)) | 1;
    const double fc = 0.5 * (passHz + stopHz) / r;
    std::vector<double> taps(static_cast<std::size_t>(n));
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        const double x = i - (n - 1) / 2.0;
        const double sinc = x == 0 ? 2 * fc : std::sin(2 * kPi * fc * x) / (kPi * x);
        const double w = 0.54 - 0.46 * std::cos(2 * kPi * i / (n - 1));
        taps[static_cast<std::size_t>(i)] = sinc * w;
        sum += sinc * w;
    }
    // Polyphase: each output ends a group of m2 inputs; the inputs at one
    // place in their groups form a stream, filtered by every m2-th tap. The
    // cut-off lies at half the output rate, so the sinc is zero at every
    // m2-th tap from the middle: the middle's stream has one tap only.
    const auto m = static_cast<std::size_t>(m2_);
    phases_.resize(m);
    for (std::size_t q = 0; q < m; ++q) {
        Phase& p = phases_[q];
        // Lag 0 is the newest group's input at place q.
        std::vector<float> lags;
        for (std::size_t lag = 0;; ++lag) {
            const std::ptrdiff_t i = static_cast<std::ptrdiff_t>(taps.size() - 1) -
                                     static_cast<std::ptrdiff_t>(m - 1 - q) -
                                     static_cast<std::ptrdiff_t>(lag * m);
            if (i < 0) break;
            lags.push_back(static_cast<float>(taps[static_cast<std::size_t>(i)] / sum));
        }
        const auto nonzero =
            std::count_if(lags.begin(), lags.end(), [](float t) { return std::abs(t) > 1e-9f; });
        if (nonzero == 1) {
            const auto it =
                std::find_if(lags.begin(), lags.end(), [](float t) { return std::abs(t) > 1e-9f; });
            p.single = *it;
            p.lag = static_cast<std::size_t>(it - lags.begin());
            p.history.assign(p.lag, 0.0f);
            continue;
        }
        p.taps.assign(lags.rbegin(), lags.rend());  // oldest first
        p.history.assign(p.taps.size() - 1, 0.0f);
    }
}

void Decimator::process(const float* in, std::size_t count, std::vector<float>& out) {
    if (count == 0) return;
    if (m1_ * m2_ <= 1) {
        out.insert(out.end(), in, in + count);
        return;
    }
    if (m1_ == 1) {
        lowPass(in, count, out);
        return;
    }
    triangle(in, count);
    lowPass(stage_.data(), stage_.size(), out);
}

// Two boxcars of m samples in a row make a triangle of 2m-1 weights
// (1, 2, .. m, .. 2, 1) over m squared. Each output spans the group of m
// samples it ends (weights m..1) and the group before (0..m-1): both sums
// are taken once per group, the second kept for the next output.
void Decimator::triangle(const float* in, std::size_t count) {
    const auto m = static_cast<std::size_t>(m1_);
    const float scale = 1.0f / static_cast<float>(m * m);
    stage_.clear();
    auto emit = [&](float down, float up) {
        stage_.push_back((down + lastWeighted_) * scale);
        lastWeighted_ = up;
    };
    // A group begun in an earlier block.
    if (!group_.empty()) {
        const std::size_t take = std::min(count, m - group_.size());
        group_.insert(group_.end(), in, in + take);
        in += take;
        count -= take;
        if (group_.size() < m) return;
        float down, up;
        weighGroups(m1_, group_.data(), 1, &down, &up);
        emit(down, up);
        group_.clear();
    }
    const std::size_t groups = count / m;
    if (groups > 0) {
        const std::size_t at = stage_.size();
        stage_.resize(at + 2 * groups);
        float* __restrict down = stage_.data() + at;
        float* __restrict up = down + groups;
        weighGroups(m1_, in, groups, down, up);
        // In place: output j needs the previous group's second sum.
        down[0] = (down[0] + lastWeighted_) * scale;
        for (std::size_t j = 1; j < groups; ++j) down[j] = (down[j] + up[j - 1]) * scale;
        lastWeighted_ = up[groups - 1];
        stage_.resize(at + groups);
    }
    group_.insert(group_.end(), in + groups * m, in + count);
}

// The low-pass, evaluated only where an output is kept.
void Decimator::lowPass(const float* in, std::size_t count, std::vector<float>& out) {
    if (count == 0) return;
    const std::size_t m = phases_.size();
    // A group begun in an earlier block, completed first.
    std::size_t at = 0;
    if (!pending_.empty()) {
        at = std::min(count, m - pending_.size());
        pending_.insert(pending_.end(), in, in + at);
        if (pending_.size() < m) return;
    }
    const std::size_t groups = (pending_.empty() ? 0 : 1) + (count - at) / m;
    for (std::size_t q = 0; q < m; ++q) {
        std::vector<float>& h = phases_[q].history;
        std::size_t to = h.size();
        h.resize(to + groups);
        float* p = h.data() + to;
        if (!pending_.empty()) *p++ = pending_[q];
        const float* from = in + at + q;
        for (std::size_t g = 0; g < (count - at) / m; ++g) p[g] = from[g * m];
    }
    pending_.assign(in + at + (count - at) / m * m, in + count);
    const std::size_t first = out.size();
    out.resize(first + groups, 0.0f);
    float* y = out.data() + first;
    for (Phase& p : phases_) {
        const std::size_t kept = p.history.size() - groups;  // the history before this block
        if (p.taps.empty()) {
            for (std::size_t j = 0; j < groups; ++j) y[j] += p.single * p.history[kept + j - p.lag];
        } else {
            convolve(&p.history[kept + 1 - p.taps.size()], p.taps, groups, y);
        }
        p.history.erase(p.history.begin(), p.history.begin() + static_cast<std::ptrdiff_t>(groups));
    }
}

}  // namespace Listen
