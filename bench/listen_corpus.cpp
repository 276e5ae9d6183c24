// Test signals for comparing Morse decoders, and their scoring.
//   listen_corpus write DIR        writes ROW__N.wav and ROW__N.txt (what a
//                                  decoder should read) for every case
//   listen_corpus score SENT READ  prints "EDITS LENGTH" of READ against SENT
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fist.h"
#include "rndtext.h"

namespace {

std::string exercise(int kind, std::int64_t clock) {
    RandomText::RndText t;
    t.clock = [clock] { return clock; };
    t.Compose(kind);
    return std::string(t.text, static_cast<std::size_t>(t.size));
}

bool save(const std::string& dir, const std::string& name, const std::vector<float>& samples,
          int rate, const std::string& expected) {
    std::string error;
    if (!Fist::writeWav(dir + "/" + name + ".wav", samples, rate, &error)) {
        std::fprintf(stderr, "listen_corpus: %s\n", error.c_str());
        return false;
    }
    std::ofstream(dir + "/" + name + ".txt") << expected << "\n";
    return true;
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
                      4000, Fist::engineReading(text)))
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
                      k.sent))
                return 2;
        }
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
