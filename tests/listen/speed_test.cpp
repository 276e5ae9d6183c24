// The first dot told from the keying's shape in the mixer's sums, on its
// own: keyings of several speeds, spacings and weights, clean and in heavy
// noise.
#include "speed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "decoder.h"
#include "morse.h"

namespace {

using Listen::estimateDot;

constexpr double kPi = 3.14159265358979323846;

// A keying: its dot, and the gaps between characters and words and the
// weight in dots (a Farnsworth sender stretches the gaps, a heavy key
// lengthens the marks and shortens the gaps by as much).
struct Keying {
    double dotMs;
    double charGapDots = 3;
    double wordGapDots = 7;
    double weightDots = 0;
};

// The mixer's 1 ms sums of `text` keyed as `k` after a second of noise, for
// `seconds` of tone in all: the tone's power over the noise's in each sum is
// `snrDb` (the corpus's -10 dB over 0-2000 Hz is about -7 dB in a 1 ms
// sum), the pitch 2 Hz off the mixer's, the noise white and seeded.
std::vector<std::complex<float>> ticksOf(std::string_view text, const Keying& k, double snrDb,
                                         unsigned seed, double seconds = 4.0) {
    std::vector<bool> on;
    auto key = [&on](bool mark, double ms) {
        on.insert(on.end(), static_cast<std::size_t>(std::lround(ms)), mark);
    };
    key(false, 1000);
    for (std::size_t i = 0; on.size() < 1000 + seconds * 1000; i = (i + 1) % text.size()) {
        if (text[i] == ' ') continue;
        const std::string_view p = SoundBld::patternOf(text[i]);
        for (std::size_t e = 0; e < p.size(); ++e) {
            key(true, ((p[e] == '.' ? 1 : 3) + k.weightDots) * k.dotMs);
            const bool last = e + 1 == p.size();
            const bool word = last && text[(i + 1) % text.size()] == ' ';
            const double gap = !last ? 1 : word ? k.wordGapDots : k.charGapDots;
            key(false, (gap - k.weightDots) * k.dotMs);
        }
    }
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, std::sqrt(0.5f));
    const double amplitude = std::pow(10.0, snrDb / 20.0);
    std::vector<std::complex<float>> ticks;
    for (std::size_t t = 0; t < on.size(); ++t) {
        const auto tone =
            on[t] ? std::polar(amplitude, 2 * kPi * 2.0 * t / 1000.0) : std::complex<double>{};
        ticks.emplace_back(static_cast<float>(tone.real()) + noise(random),
                           static_cast<float>(tone.imag()) + noise(random));
    }
    return ticks;
}

constexpr double kMinDot = 1200.0 / Listen::kMaxWpm;
constexpr double kMaxDot = 1200.0 / Listen::kMinWpm;

constexpr std::string_view kPlain = "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 1234567890 ";
constexpr std::string_view kGroups = "KMRSU AEQJN IOTZW 5HPLD 0GYXC BV9F8 7R2K1 ";

// The dot is found within 10 % of the keyed one: every speed and spacing on
// a strong signal, and through heavy noise, where marks measured through a
// short box are cut into pieces.
TEST(ListenSpeed, FindsTheDotOfEveryKeying) {
    struct Case {
        const char* name;
        std::string_view text;
        Keying keying;
        double snrDb;
    };
    const Case cases[] = {
        {"10 wpm, clean", kPlain, {120}, 20},
        {"20 wpm, clean", kGroups, {60}, 20},
        {"40 wpm, clean", kPlain, {30}, 20},
        {"60 wpm, clean", kGroups, {20}, 20},
        {"Farnsworth 20/10, clean", kGroups, {60, 8.2, 19.1}, 20},
        {"10 wpm, noise", kPlain, {120}, -4},
        {"20 wpm, noise", kPlain, {60}, -4},
        {"30 wpm, noise", kGroups, {40}, -4},
        {"40 wpm, noise", kPlain, {30}, -4},
        {"Farnsworth 20/12, noise", kPlain, {60, 6.1, 14.2}, -4},
        {"heavy key, noise", kGroups, {50, 3, 7, 0.3}, -4},
        {"light key, noise", kPlain, {50, 3, 7, -0.2}, -4},
        {"15 wpm, heavy noise", kGroups, {80}, -7},
        {"20 wpm, heavy noise", kPlain, {60}, -7},
        {"30 wpm, heavy noise", kPlain, {40}, -7},
    };
    for (const Case& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(c.name) + ", seed " + std::to_string(seed));
            const auto found =
                estimateDot(ticksOf(c.text, c.keying, c.snrDb, seed), 1.0, kMinDot, kMaxDot);
            EXPECT_NEAR(found.dotMs, c.keying.dotMs, 0.1 * c.keying.dotMs);
        }
    }
}

// Noise alone finds no dot (some shape always fits it a little: what it
// lacks is strength); nor do too few sums or a search range with nothing
// in it.
TEST(ListenSpeed, FindsNothingWhereThereIsNoKeying) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const auto noise = estimateDot(ticksOf(kPlain, {60}, -100, seed), 1.0, kMinDot, kMaxDot);
        EXPECT_EQ(noise.dotMs, 0.0);
        EXPECT_LT(noise.strength, 2.0);
    }
    const auto ticks = ticksOf(kPlain, {60}, 20, 1);
    const std::vector<std::complex<float>> few(ticks.begin() + 1000, ticks.begin() + 1100);
    EXPECT_EQ(estimateDot(few, 1.0, kMinDot, kMaxDot).dotMs, 0.0);
    EXPECT_EQ(estimateDot(ticks, 1.0, 80, 40).dotMs, 0.0);
    EXPECT_EQ(estimateDot(ticks, 0.0, kMinDot, kMaxDot).dotMs, 0.0);
}

}  // namespace
