// Test signals for comparing Morse decoders, and their scoring.
//   listen_corpus write DIR        writes ROW__N.wav, ROW__N.txt (what a
//                                  decoder should read) and ROW__N.hz (the
//                                  pitch at the start) for every case
//   listen_corpus score SENT READ  prints "EDITS LENGTH" of READ against SENT
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fist.h"
#include "morse.h"
#include "rndtext.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kRate = 4000;

std::string exercise(int kind, std::int64_t clock) {
    RandomText::RndText t;
    t.clock = [clock] { return clock; };
    t.Compose(kind);
    return std::string(t.text, static_cast<std::size_t>(t.size));
}

bool save(const std::string& dir, const std::string& name, const std::vector<float>& samples,
          int rate, const std::string& expected, double hz) {
    std::string error;
    if (!Fist::writeWav(dir + "/" + name + ".wav", samples, rate, &error)) {
        std::fprintf(stderr, "listen_corpus: %s\n", error.c_str());
        return false;
    }
    std::ofstream(dir + "/" + name + ".txt") << expected << "\n";
    std::ofstream(dir + "/" + name + ".hz") << std::lround(hz) << "\n";
    return true;
}

// A signal as a radio or a room brings it, at 20 wpm, +-10 % timing, +6 dB
// SNR unless `snrDb` says otherwise.
struct Impaired {
    const char* name;
    double fadeHz = 0;  // QSB: the level swings at this rate...
    double fadeDb = 0;  // ...by this depth (the noise fades too, as behind a receiver's AGC)
    double qrmHz = 0;   // a second station this far above the pitch...
    double qrmDb = 0;   // ...this much weaker
    double humDb = 0;   // mains hum (odd harmonics of humHz) below the tone; 0: none
    double humHz = 50;
    double driftHz = 0;  // the pitch moves this much over the text
    double snrDb = 6;
    bool steadyNoise = false;  // the noise does not fade (snrDb: at the peak of the fading)
};

std::vector<float> impaired(const Impaired& s, const std::string& text, double hz,
                            std::uint32_t seed, std::string* sent) {
    Fist::Style style;
    style.wpm = 20;
    style.hz = hz;
    style.hzDrift = s.driftHz;
    style.snrDb = s.steadyNoise ? INFINITY : s.snrDb;
    style.elementSpread = style.gapSpread = 0.1;
    style.seed = seed;
    const double amplitude = 0.25;
    if (s.steadyNoise) style.amplitude = amplitude;
    const Fist::Keyed k = Fist::key(text, style);
    *sent = k.sent;
    std::vector<float> x = k.samples;
    if (s.fadeHz > 0) Fist::fade(&x, s.fadeHz, s.fadeDb, kRate);
    if (s.steadyNoise) Fist::addNoise(&x, s.snrDb, amplitude, seed + 200);
    if (s.qrmHz > 0) {
        Fist::Style other = style;
        other.hz = style.hz + s.qrmHz;
        other.wpm = 26;
        other.snrDb = INFINITY;
        other.amplitude = amplitude * std::pow(10.0, -s.qrmDb / 20.0);
        other.seed = seed + 100;
        other.leadMs = 1300;
        Fist::addQrm(&x, exercise(1, 900 + seed), other);
    }
    if (s.humDb != 0) Fist::addHum(&x, amplitude, s.humDb, s.humHz, kRate);
    return x;
}

// A semi-automatic key (a bug) at 25 wpm: dots from the vibrator, dahs by
// hand and long (`dahDots`), element gaps of `gapDots`; +10 dB SNR.
std::vector<float> bug(const std::string& text, double hz, double dahDots, double gapDots,
                       std::string* sent) {
    const double dot = 1200.0 / 25.0 * kRate / 1000.0;  // samples
    std::vector<float> x(static_cast<std::size_t>(0.5 * kRate), 0.0f);
    auto tone = [&](double n) {
        for (int i = 0; i < static_cast<int>(n); ++i)
            x.push_back(static_cast<float>(
                0.3 * std::sin(2 * kPi * hz * static_cast<double>(x.size()) / kRate)));
    };
    auto silence = [&](double n) { x.insert(x.end(), static_cast<std::size_t>(n), 0.0f); };
    sent->clear();
    for (char c : text) {
        const std::string_view p = c == ' ' ? std::string_view() : SoundBld::patternOf(c);
        if (c == ' ') {
            if (!sent->empty() && sent->back() != ' ') {
                sent->push_back(' ');
                silence(4 * dot);
            }
            continue;
        }
        if (p.empty()) continue;
        sent->push_back(c);
        for (std::size_t e = 0; e < p.size(); ++e) {
            tone(p[e] == '.' ? dot : dahDots * dot);
            silence(e + 1 < p.size() ? gapDots * dot : 3 * dot);
        }
    }
    silence(kRate);
    Fist::addNoise(&x, 10.0, 0.3, Fist::Style{}.seed);
    return x;
}

int write(const std::string& dir) {
    // The trainer's 14 dot lengths; every kind at every speed, pitches 400-1000 Hz.
    const int dotsMs[] = {120, 80, 70, 60, 48, 40, 34, 30, 27, 24, 22, 20, 18, 17};
    int n = 0;
    for (int kind = 0; kind < RandomText::kKinds; ++kind) {
        for (int i = 0; i < 14; ++i, ++n) {
            const std::string text = exercise(kind, 7000 + n);
            const int hz = 400 + (n * 50) % 650;
            if (!save(dir, "render__" + std::to_string(n), Fist::engineRender(text, dotsMs[i], hz),
                      4000, Fist::engineReading(text), hz))
                return 2;
        }
    }
    struct Row {
        const char* name;
        double wpm, spread, drift, snrDb;
        int seeds;
    };
    const Row rows[] = {
        {"fist15", 15, 0.25, 0.15, INFINITY, 4},
        {"fist20", 20, 0.25, 0.15, INFINITY, 4},
        {"fist25", 25, 0.25, 0.15, INFINITY, 4},
        {"snr0", 20, 0, 0, 0.0, 6},
        {"snr-6", 20, 0, 0, -6.0, 6},
        {"snr-10", 20, 0, 0, -10.0, 6},
    };
    for (const Row& r : rows) {
        for (int seed = 1; seed <= r.seeds; ++seed) {
            Fist::Style style;
            style.wpm = r.wpm;
            style.elementSpread = style.gapSpread = r.spread;
            style.drift = r.drift;
            style.snrDb = r.snrDb;
            style.hz = 450.0 + 70.0 * seed;
            style.seed = static_cast<std::uint32_t>(seed * 97);
            const Fist::Keyed k = Fist::key(exercise(seed % RandomText::kKinds, 100 + seed), style);
            if (!save(dir, std::string(r.name) + "__" + std::to_string(seed), k.samples, 4000,
                      k.sent, style.hz))
                return 2;
        }
    }
    const Impaired signals[] = {
        {"qsb", 0.2, 20},
        {"qsb15", 0.2, 20, 0, 0, 0, 50, 0, 15, true},
        {"qrm", 0, 0, 150, 6},
        {"hum50", 0, 0, 0, 0, 10, 50},
        {"hum60", 0, 0, 0, 0, 10, 60},
        {"drift", 0, 0, 0, 0, 0, 50, 50},
    };
    for (const Impaired& s : signals) {
        for (std::uint32_t seed = 1; seed <= 2; ++seed) {
            const double hz = 500.0 + 150.0 * seed;
            std::string sent;
            const std::vector<float> x =
                impaired(s, exercise(static_cast<int>(seed) + 1, 300 + seed), hz, seed, &sent);
            if (!save(dir, std::string(s.name) + "__" + std::to_string(seed), x, kRate, sent, hz))
                return 2;
        }
    }
    const double bugs[][2] = {{3.8, 0.7}, {3.8, 1.3}};
    for (int i = 0; i < 2; ++i) {
        std::string sent;
        const std::vector<float> x =
            bug(exercise(3 + i, 400 + i), 650, bugs[i][0], bugs[i][1], &sent);
        if (!save(dir, "bug__" + std::to_string(i + 1), x, kRate, sent, 650)) return 2;
    }
    return 0;
}

std::string slurp(const char* path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "write" && argc == 3) return write(argv[2]);
    if (mode == "score" && argc == 4) {
        const std::string sent = Fist::normalized(slurp(argv[2]));
        const double rate = Fist::charErrorRate(sent, slurp(argv[3]));
        std::printf("%.0f %zu\n", std::round(rate * static_cast<double>(sent.size())), sent.size());
        return 0;
    }
    std::fprintf(stderr, "usage: listen_corpus write DIR | score SENT READ\n");
    return 2;
}
