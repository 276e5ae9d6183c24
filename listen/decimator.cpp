#include "decimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "four.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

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

// A sample's value at full scale +-1: floats as they are, 16-bit samples
// over 32768 (exact, so both give the same outputs).
inline float valueOf(float x) { return x; }
inline float valueOf(std::int16_t x) { return static_cast<float>(x) / 32768.0f; }

// For each group of m samples: the triangle's weights m..1 over it (`down`)
// and 0..m-1 (`up`, what it adds to the next output).
template <typename Sample>
void weighGroups(int m, const Sample* x, std::size_t groups, float* down, float* up) {
    std::size_t j = 0;
    if (m == 4) {
        const Four wd = {4, 3, 2, 1}, wu = {0, 1, 2, 3};
        for (; j + 4 <= groups; j += 4) {
            const Four a = loadSamples(x + 4 * j), b = loadSamples(x + 4 * j + 4),
                       c = loadSamples(x + 4 * j + 8), d = loadSamples(x + 4 * j + 12);
            store(down + j, sums(a * wd, b * wd, c * wd, d * wd));
            store(up + j, sums(a * wu, b * wu, c * wu, d * wu));
        }
    }
    if (m == 4) {  // the rest, the sums in the same order as above
        for (; j < groups; ++j) {
            const Sample* s = x + 4 * j;
            const float g[4] = {valueOf(s[0]), valueOf(s[1]), valueOf(s[2]), valueOf(s[3])};
            down[j] = (4 * g[0] + 2 * g[2]) + (3 * g[1] + 1 * g[3]);
            up[j] = (0 * g[0] + 2 * g[2]) + (1 * g[1] + 3 * g[3]);
        }
        return;
    }
    const auto n = static_cast<std::size_t>(m);
    for (; j < groups; ++j) {
        float dn = 0, u = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const float v = valueOf(x[j * n + i]);
            dn += static_cast<float>(n - i) * v;
            u += static_cast<float>(i) * v;
        }
        down[j] = dn;
        up[j] = u;
    }
}

#if defined(__SSE2__)
// Outputs j.. of the triangle below, eight at a time with AVX2; returns the
// next output left. A 32-byte load at output j's first sample holds its
// samples and output j+2's, one in each half: the pairs of products summed
// across (in whole numbers, so in any order), then put back in order.
MORVIK_AVX2 inline __m256i pairsAt(const std::int16_t* x, std::size_t i, __m256i w) {
    return _mm256_madd_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(x + 4 * i - 4)),
                             w);
}

MORVIK_AVX2 std::size_t triangleOfShortsAvx2(const std::int16_t* x, std::size_t j,
                                             std::size_t groups, float scale, float* out) {
    const __m256i w = _mm256_setr_epi16(0, 1, 2, 3, 4, 3, 2, 1, 0, 1, 2, 3, 4, 3, 2, 1);
    const __m256 k = _mm256_set1_ps(scale);
    for (; j + 8 <= groups; j += 8) {
        // Halves (j, j+2), (j+1, j+3), (j+4, j+6), (j+5, j+7): summed across
        // to (j, j+1, j+4, j+5 | j+2, j+3, j+6, j+7), then in order.
        const __m256i ab = _mm256_hadd_epi32(pairsAt(x, j, w), pairsAt(x, j + 1, w));
        const __m256i cd = _mm256_hadd_epi32(pairsAt(x, j + 4, w), pairsAt(x, j + 5, w));
        const __m256i sum = _mm256_permute4x64_epi64(_mm256_hadd_epi32(ab, cd), 0xD8);
        _mm256_storeu_ps(out + j, _mm256_mul_ps(_mm256_cvtepi32_ps(sum), k));
    }
    return j;
}
#endif

// The triangle of four over 16-bit samples, outputs 1..groups-1 of a block
// (output j spans x[4j-4 .. 4j+3], weights 0,1,2,3,4,3,2,1), times `scale`.
// The weighted sums are whole numbers well inside 24 bits, so the floats
// reach the same values exactly as their sums in float do.
void triangleOfShorts(const std::int16_t* x, std::size_t groups, float scale, float* out) {
    std::size_t j = 1;
#if defined(__SSE2__)
    if (hasAvx2()) j = triangleOfShortsAvx2(x, j, groups, scale, out);
    const __m128i w = _mm_setr_epi16(0, 1, 2, 3, 4, 3, 2, 1);
    const __m128 k = _mm_set1_ps(scale);
    auto at = [&](std::size_t i) {
        return _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4 * i - 4)), w);
    };
    for (; j + 4 <= groups; j += 4) {
        // Four outputs' pairs of products, summed across.
        const __m128i a = at(j), b = at(j + 1), c = at(j + 2), d = at(j + 3);
        const __m128i ab = _mm_add_epi32(_mm_unpacklo_epi32(a, b), _mm_unpackhi_epi32(a, b));
        const __m128i cd = _mm_add_epi32(_mm_unpacklo_epi32(c, d), _mm_unpackhi_epi32(c, d));
        const __m128i sum = _mm_add_epi32(_mm_unpacklo_epi64(ab, cd), _mm_unpackhi_epi64(ab, cd));
        _mm_storeu_ps(out + j, _mm_mul_ps(_mm_cvtepi32_ps(sum), k));
    }
#endif
    for (; j < groups; ++j) {
        const std::int16_t* g = x + 4 * j - 4;
        const std::int32_t sum = g[1] + 2 * g[2] + 3 * g[3] + 4 * g[4] + 3 * g[5] + 2 * g[6] + g[7];
        out[j] = static_cast<float>(sum) * scale;
    }
}

// to[g] = from[g * stride] as a float for g < count; a stride of 3 (48000 samples/s)
// spelled out, so the compiler can use vector instructions.
template <typename Sample>
void spread(const Sample* __restrict from, std::size_t stride, std::size_t count,
            float* __restrict to) {
    if (stride == 3) {
        for (std::size_t g = 0; g < count; ++g) to[g] = valueOf(from[g * 3]);
        return;
    }
    for (std::size_t g = 0; g < count; ++g) to[g] = valueOf(from[g * stride]);
}

// The low-pass's outputs, sixteen (eight with SSE) at a time, held in
// registers while the phases and their taps go by; each lane sums as the
// plain loop does, so every width gives the same outputs.
template <typename Vector>
[[gnu::always_inline]] inline std::size_t filterLanes(const Decimator::PhaseView* phases,
                                                      std::size_t count, std::size_t groups,
                                                      float* y) {
    constexpr std::size_t lanes = sizeof(Vector) / sizeof(float);
    std::size_t j = 0;
    for (; j + 2 * lanes <= groups; j += 2 * lanes) {
        Vector a = {}, b = {};
        for (std::size_t q = 0; q < count; ++q) {
            const Decimator::PhaseView& p = phases[q];
            const float* x = p.from + j;
            Vector u, v;
            if (p.n == 0) {
                std::memcpy(&u, x, sizeof u);
                std::memcpy(&v, x + lanes, sizeof v);
                a = a + p.taps[0] * u;
                b = b + p.taps[0] * v;
                continue;
            }
            Vector c = {}, d = {};
            for (std::size_t k = 0; k < p.n; ++k) {
                const float t = p.taps[k];
                std::memcpy(&u, x + k, sizeof u);
                std::memcpy(&v, x + k + lanes, sizeof v);
                c += t * u;
                d += t * v;
            }
            a = a + c;
            b = b + d;
        }
        std::memcpy(y + j, &a, sizeof a);
        std::memcpy(y + j + lanes, &b, sizeof b);
    }
    return j;
}

MORVIK_AVX std::size_t filterAvx(const Decimator::PhaseView* phases, std::size_t count,
                                 std::size_t groups, float* y) {
    return filterLanes<Eight>(phases, count, groups, y);
}

void filterPhases(const Decimator::PhaseView* phases, std::size_t count, std::size_t groups,
                  float* y) {
    std::size_t j = hasAvx() ? filterAvx(phases, count, groups, y) : 0;
    if (j == 0) j = filterLanes<Four>(phases, count, groups, y);
    for (; j < groups; ++j) {
        float acc = 0;
        for (std::size_t q = 0; q < count; ++q) {
            const Decimator::PhaseView& p = phases[q];
            const float* x = p.from + j;
            if (p.n == 0) {
                acc = acc + p.taps[0] * x[0];
                continue;
            }
            float c = 0;
            for (std::size_t k = 0; k < p.n; ++k) c += p.taps[k] * x[k];
            acc = acc + c;
        }
        y[j] = acc;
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
            p.kept = p.lag;
            p.history.assign(p.kept, 0.0f);
            continue;
        }
        p.taps.assign(lags.rbegin(), lags.rend());  // oldest first
        p.kept = p.taps.size() - 1;
        p.history.assign(p.kept, 0.0f);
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
    lowPass(stage_.data(), staged_, out);
}

void Decimator::process(const std::int16_t* in, std::size_t count, std::vector<float>& out) {
    if (count == 0) return;
    if (m1_ > 1) {
        triangle(in, count);
        lowPass(stage_.data(), staged_, out);
        return;
    }
    if (m2_ > 1) {
        lowPass(in, count, out);
        return;
    }
    const std::size_t first = out.size();
    out.resize(first + count);
    for (std::size_t i = 0; i < count; ++i) out[first + i] = valueOf(in[i]);
}

// Two boxcars of m samples in a row make a triangle of 2m-1 weights
// (1, 2, .. m, .. 2, 1) over m squared. Each output spans the group of m
// samples it ends (weights m..1) and the group before (0..m-1): both sums
// are taken once per group, the second kept for the next output.
template <typename Sample>
void Decimator::triangle(const Sample* in, std::size_t count) {
    const auto m = static_cast<std::size_t>(m1_);
    const float scale = 1.0f / static_cast<float>(m * m);
    // At most one output more than whole groups in the block, and room for
    // the second sums beside the first.
    const std::size_t most = count / m + 1;
    if (stage_.size() < 2 * most) stage_.resize(2 * most);
    float* stage = stage_.data();
    staged_ = 0;
    // A group begun in an earlier block.
    if (!group_.empty()) {
        const std::size_t take = std::min(count, m - group_.size());
        for (std::size_t i = 0; i < take; ++i) group_.push_back(valueOf(in[i]));
        in += take;
        count -= take;
        if (group_.size() < m) return;
        float down, up;
        weighGroups(m1_, group_.data(), 1, &down, &up);
        stage[staged_++] = (down + lastWeighted_) * scale;
        lastWeighted_ = up;
        group_.clear();
    }
    const std::size_t groups = count / m;
    if (groups == 0) {
        // nothing whole in this block
    } else if constexpr (std::is_same_v<Sample, std::int16_t>) {
        // 16-bit samples come here with the triangle of four only: the
        // first output takes the last block's sum, the rest are whole here.
        float down, up;
        weighGroups(m1_, in, 1, &down, &up);
        stage[staged_] = (down + lastWeighted_) * scale;
        triangleOfShorts(in, groups, scale / 32768.0f, stage + staged_);
        weighGroups(m1_, in + m * (groups - 1), 1, &down, &up);
        lastWeighted_ = up;
        staged_ += groups;
    } else {
        float* __restrict down = stage + staged_;
        float* __restrict up = down + groups;
        weighGroups(m1_, in, groups, down, up);
        // In place: output j needs the previous group's second sum.
        down[0] = (down[0] + lastWeighted_) * scale;
        for (std::size_t j = 1; j < groups; ++j) down[j] = (down[j] + up[j - 1]) * scale;
        lastWeighted_ = up[groups - 1];
        staged_ += groups;
    }
    for (std::size_t i = groups * m; i < count; ++i) group_.push_back(valueOf(in[i]));
}

// The low-pass, evaluated only where an output is kept.
template <typename Sample>
void Decimator::lowPass(const Sample* in, std::size_t count, std::vector<float>& out) {
    if (count == 0) return;
    const std::size_t m = phases_.size();
    // A group begun in an earlier block, completed first.
    std::size_t at = 0;
    if (!pending_.empty()) {
        at = std::min(count, m - pending_.size());
        for (std::size_t i = 0; i < at; ++i) pending_.push_back(valueOf(in[i]));
        if (pending_.size() < m) return;
    }
    const std::size_t groups = (pending_.empty() ? 0 : 1) + (count - at) / m;
    // Each phase's inputs after those it keeps (its buffer grows to the
    // largest block once, and is not filled anew at every block).
    for (std::size_t q = 0; q < m; ++q) {
        Phase& ph = phases_[q];
        if (ph.history.size() < ph.kept + groups) ph.history.resize(ph.kept + groups);
        float* p = ph.history.data() + ph.kept;
        if (!pending_.empty()) *p++ = pending_[q];
        spread(in + at + q, m, (count - at) / m, p);
    }
    pending_.clear();
    for (std::size_t i = at + (count - at) / m * m; i < count; ++i)
        pending_.push_back(valueOf(in[i]));
    const std::size_t first = out.size();
    out.resize(first + groups);
    filter(groups, out.data() + first);
    for (Phase& p : phases_) {  // the inputs kept for the next block, to the front
        const auto from = p.history.begin() + static_cast<std::ptrdiff_t>(groups);
        std::copy(from, from + static_cast<std::ptrdiff_t>(p.kept), p.history.begin());
    }
}

// y[j] for this block's `groups` inputs of every phase (after those it
// kept): each phase's sum over its taps (oldest first), added to the output
// phase by phase.
void Decimator::filter(std::size_t groups, float* y) {
    views_.clear();
    for (Phase& p : phases_) {
        if (p.taps.empty()) {
            views_.push_back({p.history.data(), &p.single, 0});
        } else {
            views_.push_back({p.history.data(), p.taps.data(), p.taps.size()});
        }
    }
    filterPhases(views_.data(), views_.size(), groups, y);
}

}  // namespace Listen
