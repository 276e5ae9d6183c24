// The decoder on signals as a radio or a room brings them: a second,
// weaker station near the pitch (QRM), mains hum and its harmonics, a
// drifting oscillator, all at +6 dB SNR; slow fading (QSB); a bug, a heavy
// straight key and a Farnsworth fist.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "decoder.h"
#include "fist.h"
#include "morse.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 4000;
const std::string kText =
    "CQ CQ DE N0CALL N0CALL PSE K THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 "
    "VVV TEST DE N0CALL 599 TU 73 = SK";

std::string decode(const std::vector<float>& samples) {
    Listen::Settings settings;
    settings.sampleRate = kRate;
    Listen::Decoder d(settings);
    d.feed(samples.data(), samples.size());
    d.finish();
    return d.take();
}

struct Signal {
    const char* name;
    double fadeHz = 0;  // QSB: the level swings at this rate...
    double fadeDb = 0;  // ...by this depth
    double qrmHz = 0;   // a second station this far above the pitch...
    double qrmDb = 0;   // ...this much weaker
    double humDb = 0;   // mains hum (50 Hz and harmonics) against the tone; 0: none
    double humHz = 50;
    double driftHz = 0;  // the pitch moves this much over the text
    double maxCer = 0.01;
};

std::vector<float> make(const Signal& s, std::uint32_t seed) {
    Fist::Style style;
    style.wpm = 20;
    style.hz = 700;
    style.hzDrift = s.driftHz;
    style.snrDb = 6.0;
    style.elementSpread = style.gapSpread = 0.1;
    style.seed = seed;
    std::vector<float> x = Fist::key(kText, style).samples;
    const double amplitude = 0.25;
    if (s.fadeHz > 0) Fist::fade(&x, s.fadeHz, s.fadeDb, kRate);
    if (s.qrmHz > 0) {
        Fist::Style other = style;
        other.hz = style.hz + s.qrmHz;
        other.wpm = 26;
        other.snrDb = INFINITY;
        other.amplitude = amplitude * std::pow(10.0, -s.qrmDb / 20.0);
        other.seed = seed + 100;
        other.leadMs = 1300;
        Fist::addQrm(&x, "QRL QRL DE K9XYZ K9XYZ TEST TEST TEST DE K9XYZ K9XYZ QRZ", other);
    }
    if (s.humDb != 0) Fist::addHum(&x, amplitude, s.humDb, s.humHz, kRate);
    return x;
}

TEST(ListenSignals, ReadsThroughInterferenceHumAndDrift) {
    const Signal signals[] = {
        {"QRM 150 Hz, -6 dB", 0, 0, 150, 6},
        {"hum 50 Hz, -10 dB", 0, 0, 0, 0, 10, 50},
        {"hum 60 Hz, -10 dB", 0, 0, 0, 0, 10, 60},
        {"drift 50 Hz a minute", 0, 0, 0, 0, 0, 50, 40},
    };
    for (const Signal& s : signals) {
        for (std::uint32_t seed = 1; seed <= 2; ++seed) {
            const std::string got = decode(make(s, seed));
            EXPECT_LE(Fist::charErrorRate(kText, got), s.maxCer)
                << s.name << ", seed " << seed << "\n read " << Fist::normalized(got);
        }
    }
}

// Slow fading (QSB): the level swings by `db` at `hz`, the noise with it
// (behind a receiver's AGC) at `snrDb`, or steady at `snrDb` below the
// tone's peak. Faded marks must neither drop out nor pass for a new speed.
TEST(ListenSignals, ReadsAFadingSignal) {
    struct Fade {
        double hz, db, snrDb;
        bool steadyNoise;
        double maxCer;
    };
    const Fade fades[] = {
        {0.1, 20, 6, false, 0.01}, {0.2, 20, 6, false, 0.01}, {0.3, 20, 6, false, 0.10},
        {0.2, 10, 6, false, 0.01}, {0.2, 20, 15, true, 0.05}, {0.5, 20, 6, false, 0.25},
        {0.5, 20, 15, true, 0.25},
    };
    for (const Fade& f : fades) {
        for (std::uint32_t seed = 1; seed <= 2; ++seed) {
            Fist::Style style;
            style.wpm = 20;
            style.hz = 700;
            style.snrDb = f.steadyNoise ? INFINITY : f.snrDb;
            style.amplitude = 0.25;
            style.elementSpread = style.gapSpread = 0.1;
            style.seed = seed;
            std::vector<float> x = Fist::key(kText, style).samples;
            Fist::fade(&x, f.hz, f.db, kRate);
            if (f.steadyNoise) Fist::addNoise(&x, f.snrDb, 0.25, seed + 200);
            const std::string got = decode(x);
            EXPECT_LE(Fist::charErrorRate(kText, got), f.maxCer)
                << f.hz << " Hz, " << f.db << " dB deep, "
                << (f.steadyNoise ? "steady noise " : "SNR ") << f.snrDb << " dB, seed " << seed
                << "\n read " << Fist::normalized(got);
        }
    }
}

// Keying by hand, element by element, in dots at `wpm`: dahs of `dahDots`,
// gaps of `gapDots` between elements, `charDots` between characters and
// `wordDots` between words; `weight` dots added to every mark and taken
// from every gap (a heavy straight key); each length (1 +- spread) times
// itself at random. White noise at `snrDb`.
struct Hand {
    double wpm = 25;
    double dahDots = 3;
    double gapDots = 1;
    double charDots = 3;
    double wordDots = 7;
    double weight = 0;
    double spread = 0;
    double snrDb = 10;
};

std::vector<float> keyed(const std::string& text, const Hand& h, std::uint32_t seed = 1) {
    const double dot = 1200.0 / h.wpm * kRate / 1000.0;  // samples
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> vary(1 - h.spread, 1 + h.spread);
    std::vector<float> x(static_cast<std::size_t>(0.5 * kRate), 0.0f);
    auto tone = [&](double dots) {
        const int n = static_cast<int>((dots + h.weight) * vary(random) * dot);
        for (int i = 0; i < n; ++i)
            x.push_back(static_cast<float>(0.3 * std::sin(2 * kPi * 650.0 * x.size() / kRate)));
    };
    auto silence = [&](double dots) {
        const double n = std::max(0.2, dots - h.weight) * vary(random) * dot;
        x.insert(x.end(), static_cast<std::size_t>(n), 0.0f);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const std::string_view p = SoundBld::patternOf(text[i]);
        for (std::size_t e = 0; e < p.size(); ++e) {
            tone(p[e] == '.' ? 1.0 : h.dahDots);
            if (e + 1 < p.size()) silence(h.gapDots);
        }
        if (i + 1 < text.size()) silence(text[i + 1] == ' ' ? h.wordDots : h.charDots);
    }
    x.insert(x.end(), static_cast<std::size_t>(kRate), 0.0f);
    Fist::addNoise(&x, h.snrDb, 0.3, seed + 50);
    return x;
}

// A semi-automatic key (a bug): dots from the vibrator, dashes by hand,
// long (`dahDots`), with element gaps of `gapDots`; at 25 wpm, +10 dB SNR.
std::vector<float> bug(const std::string& text, double dahDots, double gapDots) {
    Hand h;
    h.dahDots = dahDots;
    h.gapDots = gapDots;
    return keyed(text, h);
}

TEST(ListenSignals, ReadsABugWithLongDahs) {
    for (const double dah : {3.5, 3.8, 4.0}) {
        for (const double gap : {0.7, 1.3}) {
            const std::string got = decode(bug(kText, dah, gap));
            EXPECT_LE(Fist::charErrorRate(kText, got), 0.01)
                << "dahs of " << dah << " dots, gaps of " << gap << "\n read "
                << Fist::normalized(got);
        }
    }
}

// A heavy straight key (marks 0.3 dot longer, gaps as much shorter) and a
// human fist with Farnsworth spacing (characters at 20 wpm, 12 wpm overall:
// 8.3 dots between characters, 19.3 between words), every length +-25 %.
TEST(ListenSignals, ReadsAHeavyKeyAndAFarnsworthFist) {
    Hand heavy;
    heavy.wpm = 15;
    heavy.weight = 0.3;
    heavy.spread = 0.15;
    Hand farnsworth;
    farnsworth.wpm = 20;
    farnsworth.charDots = 8.3;
    farnsworth.wordDots = 19.3;
    farnsworth.spread = 0.25;
    for (std::uint32_t seed = 1; seed <= 3; ++seed) {
        for (const auto& [name, hand] :
             {std::pair{"heavy key", heavy}, {"Farnsworth fist", farnsworth}}) {
            const std::string got = decode(keyed(kText, hand, seed));
            EXPECT_LE(Fist::charErrorRate(kText, got), 0.01)
                << name << ", seed " << seed << "\n read " << Fist::normalized(got);
        }
    }
}

}  // namespace
