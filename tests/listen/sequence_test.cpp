// The whole-word reader on its own: complex tick sums of a keyed tone, with
// seeded Gaussian noise, read as codes.
#include "sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "morse.h"

namespace {

using Listen::SequenceReader;
using Tick = std::complex<float>;

constexpr double kPi = 3.14159265358979323846;

// How a word is keyed, in dots.
struct Keying {
    double dot = 1.0;           // a dot's length
    double dash = 3.0;          // a dash's
    double elementGap = 1.0;    // between the elements of a character
    double characterGap = 3.0;  // between characters
    double wordGap = 7.0;       // between words
    double hz = 0.0;            // the tone this far off the mixer's pitch (ticks of 1 ms)
};

// The tick sums of `text` keyed at `dotTicks` with `keying`, each element
// at a phase of its own, amplitude `a` per tick, two dots of silence either
// side; complex Gaussian noise of variance `noise` per tick from `seed`.
std::vector<Tick> keyed(const std::string& text, double dotTicks, const Keying& keying, double a,
                        double noise, unsigned seed) {
    std::vector<Tick> ticks;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0, 2 * kPi);
    auto silence = [&](double dots) {
        ticks.resize(ticks.size() + static_cast<std::size_t>(std::lround(dots * dotTicks)));
    };
    silence(2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (i > 0) silence(text[i - 1] == ' ' ? keying.wordGap : keying.characterGap);
        const std::string_view p = SoundBld::patternOf(text[i]);
        for (std::size_t e = 0; e < p.size(); ++e) {
            if (e > 0) silence(keying.elementGap);
            const double phi = phase(rng);
            const auto n = std::lround((p[e] == '.' ? keying.dot : keying.dash) * dotTicks);
            for (long k = 0; k < n; ++k) {
                const double t = static_cast<double>(ticks.size());
                ticks.push_back(
                    std::polar(static_cast<float>(a),
                               static_cast<float>(phi + 2 * kPi * keying.hz * t / 1000)));
            }
        }
    }
    silence(2);
    if (noise > 0) {
        std::normal_distribution<float> n(0.0f, static_cast<float>(std::sqrt(noise / 2)));
        for (Tick& t : ticks) t += Tick(n(rng), n(rng));
    }
    return ticks;
}

// The codes read, as text ('*' for a code outside the letters and figures).
std::string textOf(const SequenceReader::Reading& r) {
    std::string text;
    for (const std::string& code : r.codes) {
        if (code == " ") {
            text += ' ';
            continue;
        }
        char c = '*';
        for (char k : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
            if (SoundBld::patternOf(k) == code) c = k;
        }
        text += c;
    }
    return text;
}

SequenceReader::Signal signalOf(double dotTicks, double a, double noise) {
    SequenceReader::Signal s;
    s.dotTicks = dotTicks;
    s.amplitude = a;
    s.noise = noise;
    s.wordDots = 5.0;
    s.coherentTicks = 2.5 * dotTicks;
    s.characterNats = 2.0;
    return s;
}

// Words read whole at several dots in noise (a dot's energy over the
// noise per tick, E/N: 30 is 14.8 dB, where a mark-by-mark reading through
// a box of 0.9 dot errs on some per cent of the elements), with the
// sender's timing off the standard within what a fist does, a tone off
// the pitch, and Farnsworth gaps told from word gaps by the gap given.
TEST(ListenSequence, ReadsWordsInNoise) {
    Keying farnsworth;
    farnsworth.characterGap = 8.0;
    farnsworth.wordGap = 18.0;
    Keying loose;
    loose.elementGap = 1.3;
    loose.dot = 0.85;
    loose.dash = 3.3;
    loose.characterGap = 2.4;
    Keying detuned;
    detuned.hz = 1.5;
    const struct {
        const char* text;
        double dotTicks;
        Keying keying;
        double energy;  // E/N of a dot
        double wordDots;
    } cases[] = {
        {"PARIS", 60, {}, 1e6, 5},  // no noise to speak of
        {"PARIS", 60, {}, 30, 5},
        {"CQ DE", 40, {}, 30, 5},  // a word gap inside the stretch
        {"QRZ", 120, {}, 30, 5},
        {"K9XYZ", 60, loose, 40, 5},
        {"ABC DEF", 50, farnsworth, 40, 13},
        {"TEST", 60, detuned, 30, 5},
    };
    SequenceReader reader(Alphabet::kDefault);
    for (const auto& c : cases) {
        for (unsigned seed = 1; seed <= 3; ++seed) {
            const double noise = c.dotTicks / c.energy;
            const std::vector<Tick> ticks = keyed(c.text, c.dotTicks, c.keying, 1.0, noise, seed);
            SequenceReader::Signal s = signalOf(c.dotTicks, 1.0, noise);
            s.wordDots = c.wordDots;
            const SequenceReader::Reading r = reader.read(ticks.data(), ticks.size(), s);
            EXPECT_EQ(textOf(r), c.text) << c.text << " at " << c.energy << ", seed " << seed;
            EXPECT_GT(r.score, 0.0);
        }
    }
}

// Marks that a mark-by-mark reading gets wrong now and then, in noise
// (E/N 15 for a dot at full strength): a dash that fades to 0.4 for half
// a dot (through a box of 0.9 dot the output sinks toward the level a mark
// ends at, and the noise takes it under: two dots), and dots keyed at 0.7
// of the others' strength (under the threshold a mark must pass, 0.7 of
// the mark level, about half of the time), read right: only codes of the
// alphabet with lengths near one and three dots are allowed, and each mark
// is weighed by all its energy.
TEST(ListenSequence, ReadsMarksThatAreSplitOrWeak) {
    SequenceReader reader(Alphabet::kDefault);
    const double dot = 60;
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::vector<Tick> ticks = keyed("Q", dot, {}, 1.0, dot / 15, seed);
        // Q is --.-: its first dash runs from 2 dots to 5.
        for (int t = 0; t < 30; ++t) ticks[static_cast<std::size_t>(3.25 * dot) + t] *= 0.4f;
        EXPECT_EQ(textOf(reader.read(ticks.data(), ticks.size(), signalOf(dot, 1.0, dot / 15))),
                  "Q")
            << "seed " << seed;
    }
    for (unsigned seed = 1; seed <= 3; ++seed) {
        std::vector<Tick> ticks = keyed("H5", dot, {}, 1.0, 0.0, seed);
        // Every second dot weak.
        for (std::size_t t = 0; t < ticks.size(); ++t) {
            if (static_cast<std::size_t>(t / dot) % 4 == 2) ticks[t] *= 0.7f;
        }
        std::mt19937 rng(seed);
        std::normal_distribution<float> n(0.0f, std::sqrt(2.0f));
        for (Tick& t : ticks) t += Tick(n(rng), n(rng));
        EXPECT_EQ(textOf(reader.read(ticks.data(), ticks.size(), signalOf(dot, 1.0, 4.0))), "H5")
            << "seed " << seed;
    }
}

// Farnsworth spacing leaves long gaps between characters, room for a
// burst of noise as strong as a weak dot (0.6 of the tone, a dot long, in
// the middle of a gap of nine dots): weighed against the sender's own
// character gap, a gap that long split in two costs more than the burst
// is worth, and it is no E.
TEST(ListenSequence, ALongCharacterGapIsNotSplitByANoiseBurst) {
    SequenceReader reader(Alphabet::kDefault);
    const double dot = 60;
    Keying farnsworth;
    farnsworth.characterGap = 9.0;
    std::vector<Tick> ticks = keyed("AB", dot, farnsworth, 1.0, 0.0, 1);
    // A is .- from 2 dots to 7; B begins at 16.
    for (std::size_t t = static_cast<std::size_t>(11 * dot); t < 12 * dot; ++t) ticks[t] = 0.6f;
    SequenceReader::Signal s = signalOf(dot, 1.0, dot / 30);
    s.characterDots = 9.0;
    EXPECT_EQ(textOf(reader.read(ticks.data(), ticks.size(), s)), "AB");
}

// Noise alone, where a dot would stand at E/N 30, reads as nothing; a
// stretch too short for a dot is no reading either (nothing to fit).
TEST(ListenSequence, NoiseAloneReadsAsNothing) {
    SequenceReader reader(Alphabet::kDefault);
    for (unsigned seed = 1; seed <= 5; ++seed) {
        const std::vector<Tick> ticks = keyed("", 60 * 12, {}, 0.0, 1.0, seed);  // 48 dots
        const SequenceReader::Reading r =
            reader.read(ticks.data(), ticks.size(), signalOf(60, std::sqrt(30.0 / 60), 1.0));
        EXPECT_TRUE(r.codes.empty()) << textOf(r);
    }
    const Tick few[3] = {};
    EXPECT_TRUE(reader.read(few, 3, signalOf(60, 1.0, 1.0)).codes.empty());
}

}  // namespace
