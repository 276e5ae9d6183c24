// The decimator on its own: the band passes at unity, what would fold onto
// it is stopped, any block size gives the same samples.
#include "decimator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

std::vector<float> tone(double hz, double rate, std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(2 * kPi * hz * static_cast<double>(i) / rate));
    return x;
}

std::vector<float> decimate(Listen::Decimator d, const std::vector<float>& x, std::size_t block) {
    std::vector<float> out;
    for (std::size_t at = 0; at < x.size(); at += block)
        d.process(x.data() + at, std::min(block, x.size() - at), out);
    return out;
}

// The gain in dB of a tone at `hz`, measured on the second half of the output
// (the filter's start is behind it).
double gainDb(int factor, double rate, double hz) {
    const std::vector<float> y =
        decimate(Listen::Decimator(factor, rate, 1300.0), tone(hz, rate, 48000), 48000);
    double sum = 0;
    for (std::size_t i = y.size() / 2; i < y.size(); ++i) sum += static_cast<double>(y[i]) * y[i];
    return 10.0 * std::log10(sum / static_cast<double>(y.size() - y.size() / 2) / 0.5);
}

struct Case {
    int factor;
    double rate;
    int firstFactor;  // the triangle's
};

TEST(ListenDecimator, PassesTheBandAndStopsWhatWouldFoldOntoIt) {
    for (const Case c : {Case{12, 48000, 4}, Case{11, 44100, 1}, Case{2, 8000, 1}}) {
        const Listen::Decimator d(c.factor, c.rate, 1300.0);
        EXPECT_EQ(d.factor(), c.factor);
        EXPECT_EQ(d.firstFactor(), c.firstFactor);
        const double out = c.rate / c.factor;
        for (const double hz : {300.0, 700.0, 1200.0})
            EXPECT_NEAR(gainDb(c.factor, c.rate, hz), 0.0, 0.3) << c.rate << ", " << hz << " Hz";
        // Tones that the output rate folds onto 1000 Hz: from just above the
        // output rate, and from next to the triangle's output rate.
        EXPECT_LT(gainDb(c.factor, c.rate, out - 1000.0), -45.0) << c.rate;
        if (c.firstFactor > 1) {
            const double triangle = c.rate / c.firstFactor;
            EXPECT_LT(gainDb(c.factor, c.rate, triangle - 1000.0), -33.0) << c.rate;
            EXPECT_LT(gainDb(c.factor, c.rate, triangle + 1000.0), -33.0) << c.rate;
        }
    }
}

TEST(ListenDecimator, AnyBlockSizeGivesTheSameSamples) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise;
    std::vector<float> x(20000);
    for (float& v : x) v = noise(random);
    for (const Case c : {Case{12, 48000, 4}, Case{11, 44100, 1}, Case{1, 4000, 1}}) {
        const Listen::Decimator d(c.factor, c.rate, 1300.0);
        const std::vector<float> whole = decimate(d, x, x.size());
        EXPECT_EQ(whole.size(), x.size() / static_cast<std::size_t>(c.factor));
        for (const std::size_t block : {1, 3, 7, 1000}) EXPECT_EQ(decimate(d, x, block), whole);
        Listen::Decimator empty = d;  // no samples: nothing, and no harm
        std::vector<float> out;
        empty.process(static_cast<const float*>(nullptr), 0, out);
        EXPECT_TRUE(out.empty());
    }
}

// 16-bit samples are read as x / 32768 without a pass that converts them:
// the outputs must be those of the floats, bit for bit, full scale included.
TEST(ListenDecimator, SixteenBitSamplesGiveTheSameOutputsAsTheirFloats) {
    std::mt19937 random(11);
    std::uniform_int_distribution<int> any(-32768, 32767);
    std::vector<std::int16_t> x(20000);
    for (std::int16_t& v : x) v = static_cast<std::int16_t>(any(random));
    for (std::size_t i = 0; i < 64; ++i) x[100 + i] = i % 2 ? 32767 : -32768;
    std::vector<float> f(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) f[i] = static_cast<float>(x[i]) / 32768.0f;
    for (const Case c :
         {Case{12, 48000, 4}, Case{24, 96000, 4}, Case{11, 44100, 1}, Case{1, 4000, 1}}) {
        const Listen::Decimator d(c.factor, c.rate, 1300.0);
        const std::vector<float> floats = decimate(d, f, f.size());
        for (const std::size_t block :
             {std::size_t{1}, std::size_t{5}, std::size_t{4093}, x.size()}) {
            Listen::Decimator e = d;
            std::vector<float> out;
            for (std::size_t at = 0; at < x.size(); at += block)
                e.process(x.data() + at, std::min(block, x.size() - at), out);
            EXPECT_EQ(out, floats) << c.rate << " samples/s, blocks of " << block;
        }
    }
}

}  // namespace
