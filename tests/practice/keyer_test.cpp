// The practice keyer: element and gap lengths to the sample (standard,
// Farnsworth by the ARRL formula, extra spacing), the ramp, the level and
// the noise, and a streamed recording as long as the counted one.
#include "keyer.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<std::int16_t> render(const Practice::KeyerSettings& s, const std::string& text) {
    std::vector<std::int16_t> out;
    Practice::Keyer k(s, [&](const std::int16_t* v, std::size_t n) {
        out.insert(out.end(), v, v + n);
        return true;
    });
    EXPECT_TRUE(k.feed(text));
    EXPECT_TRUE(k.finish());
    EXPECT_EQ(static_cast<std::int64_t>(out.size()), k.samples());
    return out;
}

// Runs of tone and of silence, as lengths: +n tone, -n silence. A tone is
// a run with no more than `hole` zero samples in a row inside it.
std::vector<std::int64_t> runs(const std::vector<std::int16_t>& v, std::size_t hole = 2) {
    std::vector<std::int64_t> r;
    std::size_t i = 0;
    while (i < v.size()) {
        std::size_t j = i;
        if (v[i] == 0) {
            while (j < v.size() && v[j] == 0) ++j;
            if (j - i > hole || i == 0 || j == v.size()) {
                r.push_back(-static_cast<std::int64_t>(j - i));
                i = j;
                continue;
            }
        }
        // a tone: on until a long run of zeros
        j = i;
        while (j < v.size()) {
            std::size_t z = j;
            while (z < v.size() && v[z] == 0) ++z;
            if (z > j && (z - j > hole || z == v.size())) break;
            j = z == j ? j + 1 : z;
        }
        r.push_back(static_cast<std::int64_t>(j - i));
        i = j;
    }
    return r;
}

}  // namespace

TEST(KeyerTiming, FollowsTheSettingsToTheSample) {
    const struct {
        const char* name;
        std::int32_t rate;
        double dotMs;
        double farnsworth;
        double extraChar;
        double extraWord;
        Practice::KeyerTiming want;  // dot, dash, elementGap, charGap, wordGap, fade
    } cases[] = {
        {"20 wpm at 8000", 8000, 60, 0, 0, 0, {480, 1440, 480, 1440, 3360, 16}},
        {"20 wpm at 44100", 44100, 60, 0, 0, 0, {2646, 7938, 2646, 7938, 18522, 88}},
        // c = 20, W = 20: the formula gives the standard gaps
        {"Farnsworth at the character speed", 8000, 60, 20, 0, 0, {480, 1440, 480, 1440, 3360, 16}},
        // c = 20, W = 10: t = (1200 - 372) / 200 = 4.14 s; 3t/19 and 7t/19
        {"20/10 Farnsworth", 8000, 60, 10, 0, 0, {480, 1440, 480, 5229, 12202, 16}},
        // c = 25 (48 ms), W = 5: t = (1500 - 186) / 125 = 10.512 s
        {"25/5 Farnsworth at 48000", 48000, 48, 5, 0, 0, {2304, 6912, 2304, 79670, 185896, 96}},
        {"extra spacing", 8000, 60, 0, 1.5, 4, {480, 1440, 480, 2160, 5280, 16}},
        {"Farnsworth and extra spacing", 8000, 60, 10, 1, 1, {480, 1440, 480, 5709, 12682, 16}},
    };
    for (const auto& c : cases) {
        Practice::KeyerSettings s;
        s.sampleRate = c.rate;
        s.dotMs = c.dotMs;
        s.farnsworthWpm = c.farnsworth;
        s.extraCharDots = c.extraChar;
        s.extraWordDots = c.extraWord;
        const Practice::KeyerTiming t = Practice::timingOf(s);
        EXPECT_EQ(t.dot, c.want.dot) << c.name;
        EXPECT_EQ(t.dash, c.want.dash) << c.name;
        EXPECT_EQ(t.elementGap, c.want.elementGap) << c.name;
        EXPECT_EQ(t.charGap, c.want.charGap) << c.name;
        EXPECT_EQ(t.wordGap, c.want.wordGap) << c.name;
        EXPECT_EQ(t.fade, c.want.fade) << c.name;
    }
}

// PARIS plus its word gap takes 60 / W seconds at any Farnsworth speed W.
TEST(KeyerTiming, ParisTakesOneWordAtTheOverallSpeed) {
    for (const double w : {5.0, 8.0, 13.0, 18.0, 20.0}) {
        Practice::KeyerSettings s;
        s.sampleRate = 8000;
        s.dotMs = 60;  // 20 wpm characters
        s.farnsworthWpm = w;
        Practice::Keyer once(s), twice(s);
        once.feed("PARIS");
        once.finish();
        twice.feed("PARIS PARIS");
        twice.finish();
        const double seconds = static_cast<double>(twice.samples() - once.samples()) / 8000.0;
        EXPECT_NEAR(seconds, 60.0 / w, 0.001) << w << " wpm";
    }
}

TEST(Keyer, SoundsEachElementAndGapForItsLength) {
    Practice::KeyerSettings s;
    s.sampleRate = 8000;
    s.dotMs = 60;
    s.frequencyHz = 700;
    s.farnsworthWpm = 10;
    s.extraWordDots = 2;
    const Practice::KeyerTiming t = Practice::timingOf(s);
    // "AN E": .- / -. / word gap / .
    const std::vector<std::int64_t> want = {
        -t.wordGap,    t.dot, -t.elementGap, t.dash, -t.charGap, t.dash,
        -t.elementGap, t.dot, -t.wordGap,    t.dot,  -t.wordGap,
    };
    EXPECT_EQ(runs(render(s, "AN E")), want);
}

TEST(Keyer, RampsLevelAndNoise) {
    Practice::KeyerSettings s;
    s.sampleRate = 8000;
    s.dotMs = 60;
    s.frequencyHz = 700;
    s.fadeMs = 5;  // 40 samples
    const std::vector<std::int16_t> quiet = [&] {
        Practice::KeyerSettings q = s;
        q.volumeDb = -6;
        return render(q, "T");
    }();
    const std::vector<std::int16_t> loud = render(s, "T");
    const std::int64_t start = Practice::timingOf(s).wordGap;
    const std::int64_t dash = Practice::timingOf(s).dash;
    auto peak = [&](const std::vector<std::int16_t>& v, std::int64_t from, std::int64_t to) {
        int p = 0;
        for (std::int64_t k = from; k < to; ++k)
            p = std::max(p, std::abs(int{v[static_cast<std::size_t>(k)]}));
        return p;
    };
    // the ramp: quiet at the edges, full in the middle
    EXPECT_LT(peak(loud, start, start + 4), 600);
    EXPECT_GT(peak(loud, start + 40, start + dash - 40), 32000);
    EXPECT_LT(peak(loud, start + dash - 4, start + dash), 600);
    // -6 dB: half the amplitude
    EXPECT_NEAR(peak(quiet, start, start + dash) / 32767.0, 0.501, 0.01);

    // Noise at 10 dB: the tone's power while keyed is ten times the noise's.
    Practice::KeyerSettings n = s;
    n.noise = true;
    n.snrDb = 10;
    n.noiseSeed = 5;
    const std::string text(300, 'T');
    const std::vector<std::int16_t> noisy = render(n, text);
    Practice::Keyer probe(n, [](const std::int16_t*, std::size_t) { return true; });
    double silent = 0;  // noise power in the gaps
    std::int64_t silentCount = 0;
    const Practice::KeyerTiming t = Practice::timingOf(n);
    for (int k = 0; k < 300; ++k) {
        const std::int64_t gapStart = t.wordGap + k * (t.dash + t.charGap) + t.dash;
        for (std::int64_t j = gapStart + 10; j < gapStart + t.charGap - 10; ++j) {
            const double v = noisy[static_cast<std::size_t>(j)];
            silent += v * v;
            ++silentCount;
        }
    }
    const double noisePower = silent / static_cast<double>(silentCount);
    const double tonePower = probe.toneAmplitude() * probe.toneAmplitude() / 2;
    EXPECT_NEAR(10 * std::log10(tonePower / noisePower), 10.0, 0.2);
    EXPECT_NEAR(std::sqrt(noisePower), probe.noiseSigma(), probe.noiseSigma() * 0.02);
    // the same seed, the same noise
    EXPECT_EQ(render(n, "TEST"), render(n, "TEST"));
}

// A counting keyer and a rendering one agree, and blocks stop when the sink does.
TEST(Keyer, CountsWhatItRendersAndStopsWithTheSink) {
    Practice::KeyerSettings s;
    s.sampleRate = 11025;
    s.dotMs = 34;
    s.farnsworthWpm = 12.5;
    s.extraCharDots = 0.5;
    const std::string text = "CQ CQ DE N0CALL/P 5NN TU 73 ? = , .";
    Practice::Keyer counter(s);
    for (const char c : text) counter.feed(std::string(1, c));  // in pieces
    counter.finish();
    EXPECT_EQ(static_cast<std::int64_t>(render(s, text).size()), counter.samples());

    int calls = 0;
    Practice::Keyer stopping(s, [&](const std::int16_t*, std::size_t) { return ++calls < 2; });
    EXPECT_FALSE(stopping.feed(std::string(500, 'H')));
    EXPECT_EQ(calls, 2);
}
