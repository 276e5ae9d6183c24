#include "pitch.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "four.h"

namespace Listen {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The FFT length for `rate`: 256 or more, and at least a quarter second.
std::size_t lengthFor(double rate) {
    std::size_t n = 256;
    while (static_cast<double>(n) < rate / 4.0) n *= 2;
    return n;
}

// A peak this far above the median is a clear station: its spectrum may be
// looked at less often.
constexpr double kClearRatio = 200.0;

// The stages of spans h = from, 2 from, .. below `to` (from >= the lanes)
// of an FFT of m points: the butterflies a vector's width at a time,
// twiddles at offset h.
template <typename Vector>
[[gnu::always_inline]] inline void butterflies(float* re, float* im, std::size_t m,
                                               const float* twiddleRe, const float* twiddleIm,
                                               std::size_t from, std::size_t to) {
    constexpr std::size_t lanes = sizeof(Vector) / sizeof(float);
    for (std::size_t h = from; h < to; h <<= 1) {
        const float* wr = twiddleRe + h;
        const float* wi = twiddleIm + h;
        for (std::size_t i = 0; i < m; i += 2 * h) {
            float* ar = re + i;
            float* ai = im + i;
            float* br = re + i + h;
            float* bi = im + i + h;
            for (std::size_t k = 0; k < h; k += lanes) {
                Vector xr, xi, cr, ci, yr, yi;
                std::memcpy(&xr, br + k, sizeof xr);
                std::memcpy(&xi, bi + k, sizeof xi);
                std::memcpy(&cr, wr + k, sizeof cr);
                std::memcpy(&ci, wi + k, sizeof ci);
                std::memcpy(&yr, ar + k, sizeof yr);
                std::memcpy(&yi, ai + k, sizeof yi);
                const Vector tr = xr * cr - xi * ci;
                const Vector ti = xr * ci + xi * cr;
                const Vector out[4] = {yr - tr, yi - ti, yr + tr, yi + ti};
                std::memcpy(br + k, &out[0], sizeof(Vector));
                std::memcpy(bi + k, &out[1], sizeof(Vector));
                std::memcpy(ar + k, &out[2], sizeof(Vector));
                std::memcpy(ai + k, &out[3], sizeof(Vector));
            }
        }
    }
}

MORVIK_AVX void butterfliesAvx(float* re, float* im, std::size_t m, const float* twiddleRe,
                               const float* twiddleIm, std::size_t from, std::size_t to) {
    butterflies<Eight>(re, im, m, twiddleRe, twiddleIm, from, to);
}

}  // namespace

RealFft::RealFft(std::size_t n) : half_(n / 2), reversed_(n / 2), re_(n / 2), im_(n / 2) {
    const std::size_t m = half_;
    for (std::size_t i = 1, j = 0; i < m; ++i) {
        std::size_t bit = m >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        reversed_[i] = static_cast<std::uint32_t>(j);
    }
    twiddleRe_.assign(m, 1.0f);
    twiddleIm_.assign(m, 0.0f);
    for (std::size_t h = 1; h < m; h <<= 1) {
        for (std::size_t k = 0; k < h; ++k) {
            const double a = -kPi * static_cast<double>(k) / static_cast<double>(h);
            twiddleRe_[h + k] = static_cast<float>(std::cos(a));
            twiddleIm_[h + k] = static_cast<float>(std::sin(a));
        }
    }
    for (std::size_t k = 0; k <= m; ++k) {
        const double a = -2 * kPi * static_cast<double>(k) / static_cast<double>(n);
        splitRe_.push_back(static_cast<float>(std::cos(a)));
        splitIm_.push_back(static_cast<float>(std::sin(a)));
    }
}

// In-place complex FFT of re_ + i im_ (half_ points, in bit-reversed order).
void RealFft::run() {
    float* re = re_.data();
    float* im = im_.data();
    const std::size_t m = half_;
    // Spans of 2 and 4: twiddles of 1 and -i.
    for (std::size_t i = 0; i + 1 < m; i += 2) {
        const float ar = re[i], ai = im[i], br = re[i + 1], bi = im[i + 1];
        re[i] = ar + br;
        im[i] = ai + bi;
        re[i + 1] = ar - br;
        im[i + 1] = ai - bi;
    }
    for (std::size_t i = 0; i + 3 < m; i += 4) {
        float ar = re[i], ai = im[i], br = re[i + 2], bi = im[i + 2];
        re[i] = ar + br;
        im[i] = ai + bi;
        re[i + 2] = ar - br;
        im[i + 2] = ai - bi;
        ar = re[i + 1];
        ai = im[i + 1];
        br = im[i + 3];  // (re + i im) * -i = im - i re
        bi = -re[i + 3];
        re[i + 1] = ar + br;
        im[i + 1] = ai + bi;
        re[i + 3] = ar - br;
        im[i + 3] = ai - bi;
    }
    if (hasAvx() && m > 8) {
        butterflies<Four>(re, im, m, twiddleRe_.data(), twiddleIm_.data(), 4, 8);
        butterfliesAvx(re, im, m, twiddleRe_.data(), twiddleIm_.data(), 8, m);
    } else {
        butterflies<Four>(re, im, m, twiddleRe_.data(), twiddleIm_.data(), 4, m);
    }
}

void RealFft::power(const float* x, const float* window, std::size_t from, std::size_t to,
                    float* power) {
    const std::size_t m = half_;
    // Each pair of samples goes straight to its bit-reversed place.
    if (window) {
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint32_t r = reversed_[i];
            re_[r] = x[2 * i] * window[2 * i];
            im_[r] = x[2 * i + 1] * window[2 * i + 1];
        }
    } else {
        for (std::size_t i = 0; i < m; ++i) {
            const std::uint32_t r = reversed_[i];
            re_[r] = x[2 * i];
            im_[r] = x[2 * i + 1];
        }
    }
    run();
    // Z = FFT(even + i odd); E = (Z[k] + conj Z[m-k]) / 2 is the even
    // samples' spectrum, O = (Z[k] - conj Z[m-k]) / 2i the odd ones', and
    // X[k] = E + e^(-2 pi i k / n) O.
    for (std::size_t k = from; k <= to; ++k) {
        const std::size_t c = k == 0 ? 0 : m - k;
        const std::size_t a = k == m ? 0 : k;
        const float zr = re_[a], zi = im_[a], cr = re_[c], ci = im_[c];
        const float er = 0.5f * (zr + cr), ei = 0.5f * (zi - ci);
        const float orr = 0.5f * (zi + ci), oi = -0.5f * (zr - cr);
        const float wr = splitRe_[k], wi = splitIm_[k];
        const float xr = er + wr * orr - wi * oi;
        const float xi = ei + wr * oi + wi * orr;
        power[k - from] = xr * xr + xi * xi;
    }
}

float medianOf(const float* values, std::size_t n, std::vector<std::uint32_t>& scratch) {
    // Keys that sort as the floats do (negative ones bit-flipped, the rest
    // with the sign bit set), counted by their highest eight bits.
    scratch.resize(n);
    std::uint32_t* keys = scratch.data();
    std::uint32_t counts[256] = {};
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t b;
        std::memcpy(&b, values + i, sizeof b);
        b = (b & 0x80000000u) ? ~b : b | 0x80000000u;
        keys[i] = b;
        ++counts[b >> 24];
    }
    // The eight bits whose count holds the rank sought; the keys that have
    // them, counted by their next eight bits; the same again; then the few
    // keys left, in order as far as that rank.
    std::size_t rank = n / 2;
    std::uint32_t top = 0;
    while (rank >= counts[top]) rank -= counts[top++];
    std::uint32_t nextCounts[256] = {};
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t key = keys[i];
        const bool in = (key >> 24) == top;
        keys[kept] = key;
        nextCounts[(key >> 16) & 255u] += in ? 1u : 0u;
        kept += in ? 1 : 0;
    }
    std::uint32_t next = 0;
    while (rank >= nextCounts[next]) rank -= nextCounts[next++];
    std::size_t few = 0;
    for (std::size_t i = 0; i < kept; ++i) {
        keys[few] = keys[i];
        few += ((keys[i] >> 16) & 255u) == next ? 1 : 0;
    }
    std::nth_element(keys, keys + rank, keys + few);
    const std::uint32_t key = keys[rank];
    const std::uint32_t b = (key & 0x80000000u) ? key & 0x7fffffffu : ~key;
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

PitchTracker::PitchTracker(double rate, double minHz, double maxHz, double pinnedHz)
    : rate_(rate), pinnedHz_(pinnedHz), n_(lengthFor(rate)), hop_(n_ / 2), fft_(n_) {
    buffer_.assign(n_, 0.0f);
    window_.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) {
        window_[i] = static_cast<float>(0.5 - 0.5 * std::cos(2 * kPi * i / n_));
    }
    const double binHz = rate / n_;
    if (pinnedHz > 0) minHz = maxHz = pinnedHz;
    lo_ =
        std::clamp<std::size_t>(static_cast<std::size_t>(std::floor(minHz / binHz)), 2, n_ / 2 - 3);
    hi_ = std::clamp<std::size_t>(static_cast<std::size_t>(std::ceil(maxHz / binHz)), lo_,
                                  n_ / 2 - 3);
    // The median is taken over a band at least 60 bins wide.
    mlo_ = lo_ > 30 ? lo_ - 30 : 2;
    mhi_ = std::min(hi_ + 30, n_ / 2 - 1);
    power_.resize(mhi_ - mlo_ + 1);
    average_.assign(n_ / 2, 0.0f);
    if (pinnedHz > 0) hz_ = pinnedHz;
}

bool PitchTracker::next() {
    const bool now = ++skipped_ >= (ratio_ >= kClearRatio ? every_ : 1);
    if (now) {
        analyse(skipped_);
        skipped_ = 0;
    }
    std::copy(buffer_.begin() + static_cast<std::ptrdiff_t>(hop_), buffer_.end(), buffer_.begin());
    fill_ = n_ - hop_;
    return now;
}

void PitchTracker::flush() {
    if (fill_ <= hop_) return;
    std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(fill_), buffer_.end(), 0.0f);
    analyse(1);
    fill_ = 0;
}

void PitchTracker::analyse(int hops) {
    fft_.power(buffer_.data(), window_.data(), mlo_, mhi_, power_.data());
    // 0.3 a hop, however many hops since the last.
    const float weight = hops <= 1 ? 0.3f : 1.0f - std::pow(0.7f, static_cast<float>(hops));
    for (std::size_t k = mlo_; k <= mhi_; ++k) {
        const float p = power_[k - mlo_];
        average_[k] = first_ ? p : average_[k] + (p - average_[k]) * weight;
    }
    first_ = false;
    std::size_t peak = lo_;
    for (std::size_t k = lo_; k <= hi_; ++k) {
        if (average_[k] > average_[peak]) peak = k;
    }
    const double median = std::max(
        static_cast<double>(medianOf(average_.data() + mlo_, mhi_ - mlo_ + 1, scratch_)), 1e-20);
    const double ratio = average_[peak] / median;
    ratio_ = ratio;
    present_ = ratio >= (present_ ? 5.0 : 10.0);
    if (present_ && pinnedHz_ <= 0) {
        const double l = std::log(std::max(average_[peak - 1], 1e-30f));
        const double c = std::log(std::max(average_[peak], 1e-30f));
        const double r = std::log(std::max(average_[peak + 1], 1e-30f));
        const double denominator = l - 2 * c + r;
        const double delta =
            denominator < 0 ? std::clamp(0.5 * (l - r) / denominator, -0.5, 0.5) : 0.0;
        hz_ = (static_cast<double>(peak) + delta) * rate_ / static_cast<double>(n_);
    }
}

}  // namespace Listen
