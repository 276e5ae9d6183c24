// The pitch tracker on its own: its spectrum against a plain DFT, a keyed
// tone found in noise to within a hertz, noise alone found to hold none.
#include "pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(ListenPitch, TheRealFftGivesTheDftsPower) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    for (const std::size_t n : {8, 64, 1024}) {
        std::vector<float> x(n);
        for (float& v : x) v = value(random);
        Listen::RealFft fft(n);
        std::vector<float> power(n / 2 + 1);
        fft.power(x.data(), 0, n / 2, power.data());
        for (std::size_t k = 0; k <= n / 2; ++k) {
            std::complex<double> sum;
            for (std::size_t i = 0; i < n; ++i)
                sum +=
                    static_cast<double>(x[i]) *
                    std::polar(1.0, -2 * kPi * static_cast<double>(k * i) / static_cast<double>(n));
            EXPECT_NEAR(power[k], std::norm(sum), 1e-4 * (std::norm(sum) + n))
                << n << ", bin " << k;
        }
    }
}

// The median picked by the floats' bits is the value std::nth_element puts
// in the middle: spectra of any spread, ties, zeros and negative values.
TEST(ListenPitch, TheMedianIsTheMiddleValueOfTheSorted) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> exponent(-40.0f, 10.0f);
    std::uniform_int_distribution<int> small(-3, 3);
    std::vector<std::uint32_t> scratch;
    for (const std::size_t n : {1, 2, 3, 8, 287, 1000}) {
        for (int kind = 0; kind < 3; ++kind) {
            std::vector<float> v(n);
            for (float& x : v) {
                x = kind == 0   ? std::pow(10.0f, exponent(random))  // a spectrum's spread
                    : kind == 1 ? static_cast<float>(small(random))  // ties, zeros, negatives
                                : 1.0f + 1e-7f * static_cast<float>(small(random));  // nearly equal
            }
            std::vector<float> sorted = v;
            std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n / 2),
                             sorted.end());
            EXPECT_EQ(Listen::medianOf(v.data(), n, scratch), sorted[n / 2])
                << n << " values, kind " << kind;
        }
    }
}

// Four seconds of a tone keyed on and off (dots of 60 ms) in white noise at
// about -6 dB over 0-2000 Hz (or `sigma`); or noise alone.
std::vector<float> keyedTone(double hz, bool keyed, float sigma = 0.35f) {
    std::mt19937 random(11);
    std::normal_distribution<float> noise(0.0f, sigma);
    std::vector<float> x(16000);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const bool on = keyed && (i / 240) % 2 == 0;
        x[i] = noise(random) +
               (on ? 0.5f * static_cast<float>(std::sin(2 * kPi * hz * i / 4000.0)) : 0);
    }
    return x;
}

TEST(ListenPitch, FindsAKeyedToneInNoise) {
    for (const double hz : {412.5, 713.3, 1104.0}) {
        Listen::PitchTracker t(4000, 300, 1200, 0);
        for (const float v : keyedTone(hz, true)) t.push(v);
        EXPECT_TRUE(t.present()) << hz;
        EXPECT_NEAR(t.hz(), hz, 1.0);
    }
    Listen::PitchTracker quiet(4000, 300, 1200, 0);
    for (const float v : keyedTone(700, false)) quiet.push(v);
    EXPECT_FALSE(quiet.present());
    EXPECT_EQ(quiet.hz(), 0.0);
}

// Pinned, the pitch stays; a clear station's spectrum (at +30 dB) looked
// at every second hop is followed as before.
TEST(ListenPitch, APinnedPitchAndFewerSpectraAgree) {
    Listen::PitchTracker pinned(4000, 300, 1200, 900);
    Listen::PitchTracker every(4000, 300, 1200, 0), sparse(4000, 300, 1200, 0);
    sparse.setEvery(2);
    int analysed = 0, sparseAnalysed = 0;
    for (const float v : keyedTone(713.3, true, 0.01f)) {
        pinned.push(v);
        analysed += every.push(v);
        sparseAnalysed += sparse.push(v);
    }
    EXPECT_EQ(pinned.hz(), 900.0);
    EXPECT_NEAR(sparse.hz(), every.hz(), 1.0);
    EXPECT_LT(sparseAnalysed, analysed);
}

}  // namespace
