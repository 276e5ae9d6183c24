// The listening decoder on whole signals: the engine's renders read back
// exactly, human-fist timing, noise, a drifting pitch, other sample rates,
// any block size, the start of a character's output, and bad settings.
#include "decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fist.h"
#include "rndtext.h"

namespace {

std::string decode(const std::vector<float>& samples, Listen::Settings settings = {},
                   std::size_t block = 0) {
    Listen::Decoder d(settings);
    if (block == 0) block = samples.size();
    for (std::size_t at = 0; at < samples.size(); at += block) {
        d.feed(samples.data() + at, std::min(block, samples.size() - at));
    }
    d.finish();
    return d.take();
}

// The exercise of `kind` as the trainer composes it at a fixed clock.
std::string exercise(int kind, std::int64_t clock) {
    RandomText::RndText t;
    t.clock = [clock] { return clock; };
    t.Compose(kind);
    return std::string(t.text, static_cast<std::size_t>(t.size));
}

// Every kind, all 14 speeds of the trainer and pitches across 400-1000 Hz
// (the full grid of 98 is in the benchmark): word gaps included, the prefix
// read as "VVV=" and the end pattern as "+".
TEST(ListenDecoder, ReadsTheEnginesRendersBackExactly) {
    const int dotsMs[] = {120, 80, 70, 60, 48, 40, 34, 30, 27, 24, 22, 20, 18, 17};
    for (int i = 0; i < 14; ++i) {
        const int kind = i % RandomText::kKinds;
        const int hz = 400 + i * 600 / 13;
        const std::string text = exercise(kind, 1000 + i);
        const std::string got = decode(Fist::engineRender(text, dotsMs[i], hz));
        EXPECT_EQ(Fist::normalized(got), Fist::engineReading(text))
            << "kind " << kind << ", dot " << dotsMs[i] << " ms, " << hz << " Hz";
    }
}

struct Case {
    const char* name;
    double wpm;
    double spread;  // elements and gaps
    double drift;   // speed
    double snrDb;
    double hzDrift;
    double maxErrorRate;
};

void expectReadable(const Case& c, int seeds) {
    for (int seed = 1; seed <= seeds; ++seed) {
        Fist::Style style;
        style.wpm = c.wpm;
        style.elementSpread = style.gapSpread = c.spread;
        style.drift = c.drift;
        style.snrDb = c.snrDb;
        style.hz = 450.0 + 100.0 * seed;
        style.hzDrift = c.hzDrift;
        style.seed = static_cast<std::uint32_t>(seed);
        const Fist::Keyed k = Fist::key(exercise(seed % RandomText::kKinds, seed), style);
        const std::string got = decode(k.samples);
        EXPECT_LE(Fist::charErrorRate(k.sent, got), c.maxErrorRate)
            << c.name << ", seed " << seed << "\n sent " << k.sent << "\n read "
            << Fist::normalized(got);
    }
}

// A human fist: each element and gap within +-25 % of its length, the speed
// swinging +-15 % over each line.
TEST(ListenDecoder, ToleratesAHumanFist) {
    const Case cases[] = {
        {"15 wpm", 15, 0.25, 0.15, INFINITY, 0, 0.01},
        {"20 wpm", 20, 0.25, 0.15, INFINITY, 0, 0.01},
        {"25 wpm", 25, 0.25, 0.15, INFINITY, 0, 0.01},
    };
    for (const Case& c : cases) expectReadable(c, 2);
}

// White noise over the whole band at 4000 samples/s, 20 wpm.
TEST(ListenDecoder, ReadsThroughNoise) {
    const Case cases[] = {
        {"0 dB", 20, 0, 0, 0.0, 0, 0.01},
        {"-6 dB", 20, 0, 0, -6.0, 0, 0.03},
    };
    for (const Case& c : cases) expectReadable(c, 2);
}

// An oscillator warming up: the pitch moves 30 Hz either way during the text.
TEST(ListenDecoder, FollowsADriftingPitch) {
    const Case cases[] = {
        {"up 30 Hz", 20, 0.1, 0, 10.0, 30.0, 0.01},
        {"down 30 Hz", 20, 0.1, 0, 10.0, -30.0, 0.01},
    };
    for (const Case& c : cases) expectReadable(c, 1);
}

// The slowest and fastest speeds followed, each from the default start value.
TEST(ListenDecoder, FollowsTheSpeedRange) {
    for (const double wpm : {5.0, 60.0}) {
        Fist::Style style;
        style.wpm = wpm;
        style.elementSpread = style.gapSpread = 0.1;
        const Fist::Keyed k = Fist::key("CQ CQ DE N0CALL N0CALL K", style);
        EXPECT_EQ(Fist::normalized(decode(k.samples)), k.sent) << wpm << " wpm";
    }
}

// A slow sender who comes back at double the speed after a pause. (A lone
// dash first would be heard as a dot of the old speed: at a new speed the
// first character is ambiguous until both kinds of element were heard.)
TEST(ListenDecoder, FollowsASpeedChange) {
    Fist::Style slow;
    slow.wpm = 12;
    slow.tailMs = 2500;
    Fist::Style fast = slow;
    fast.wpm = 24;
    fast.leadMs = 0;
    std::vector<float> samples = Fist::key("VVV TEST DE N0CALL", slow).samples;
    const std::vector<float> second = Fist::key("PARIS THE QUICK BROWN FOX 73", fast).samples;
    samples.insert(samples.end(), second.begin(), second.end());
    EXPECT_EQ(Fist::normalized(decode(samples)), "VVV TEST DE N0CALL PARIS THE QUICK BROWN FOX 73");
}

// Cards and microphones run at other rates; the decoder brings them to its
// working rate without folding noise into the band.
TEST(ListenDecoder, ReadsAnySampleRate) {
    for (const int rate : {8000, 11025, 44100, 48000}) {
        Fist::Style style;
        style.sampleRate = rate;
        style.snrDb = 0.0;
        style.hz = 900.0;
        const Fist::Keyed k =
            Fist::key("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789", style);
        Listen::Settings settings;
        settings.sampleRate = rate;
        EXPECT_EQ(Fist::normalized(decode(k.samples, settings)), k.sent) << rate;
    }
}

TEST(ListenDecoder, TheBlockSizeDoesNotMatter) {
    Fist::Style style;
    style.snrDb = 3.0;
    style.elementSpread = style.gapSpread = 0.2;
    const Fist::Keyed k = Fist::key("CQ CQ DE N0CALL PSE K", style);
    const std::string whole = decode(k.samples);
    EXPECT_EQ(Fist::normalized(whole), k.sent);
    for (const std::size_t block : {1, 7, 160, 4096})
        EXPECT_EQ(decode(k.samples, {}, block), whole);
}

// A pinned pitch hears only that pitch.
TEST(ListenDecoder, APinnedPitchListensThereOnly) {
    Fist::Style style;
    style.hz = 700.0;
    const Fist::Keyed k = Fist::key("CQ DE N0CALL", style);
    Listen::Settings settings;
    settings.pinnedHz = 700.0;
    EXPECT_EQ(Fist::normalized(decode(k.samples, settings)), k.sent);
    settings.pinnedHz = 1100.0;
    EXPECT_EQ(decode(k.samples, settings), "");
}

// Noise alone decodes to nothing, and the readout says there is no signal.
TEST(ListenDecoder, NoiseAloneIsNoText) {
    Fist::Style style;
    style.snrDb = 0.0;
    style.leadMs = 8000;
    Fist::Keyed k = Fist::key("", style);
    Listen::Decoder d({});
    d.feed(k.samples.data(), k.samples.size());
    EXPECT_TRUE(d.readout().noSignal);
    EXPECT_GT(d.readout().levelDb, -40.0);
    d.finish();
    EXPECT_EQ(d.take(), "");
}

// A long pause ends the line; the word gap before it stays (the trainer
// drops line breaks, so "CQ" and "DE" stay two words).
TEST(ListenDecoder, ALongPauseBreaksTheLine) {
    Fist::Style style;
    style.tailMs = 4000;
    std::vector<float> samples = Fist::key("CQ CQ", style).samples;
    style.leadMs = 0;
    const std::vector<float> second = Fist::key("DE N0CALL", style).samples;
    samples.insert(samples.end(), second.begin(), second.end());
    EXPECT_EQ(decode(samples), "CQ CQ \nDE N0CALL \n");
}

// Fed in 10 ms blocks, as live capture does, each character comes out within
// one word gap (seven dots) of the end of its last element, once the first
// second of tone has been heard.
TEST(ListenDecoder, ACharacterComesOutWithinAWordGap) {
    for (const double wpm : {10.0, 20.0, 40.0}) {
        Fist::Style style;
        style.wpm = wpm;
        const Fist::Keyed k = Fist::key("PARIS CQ DE N0CALL 599 TU 73 = SK", style);
        Listen::Decoder d({});
        const std::size_t block = 40;
        const auto wordGap = static_cast<std::int64_t>(7 * 1200.0 / wpm * 4);
        std::size_t next = 0;  // index into charEnds
        for (std::size_t at = 0; at < k.samples.size(); at += block) {
            d.feed(k.samples.data() + at, std::min(block, k.samples.size() - at));
            for (char c : d.take()) {
                if (c == ' ' || c == '\n') continue;
                ASSERT_LT(next, k.charEnds.size());
                const std::int64_t late = d.samplesFed() - k.charEnds[next];
                if (k.charEnds[next] > k.charEnds[0] + 4000 * 2) {
                    EXPECT_LE(late, wordGap)
                        << wpm << " wpm, character " << next << " '" << c << "'";
                }
                ++next;
            }
        }
        EXPECT_EQ(next, k.charEnds.size()) << wpm << " wpm";
    }
}

TEST(ListenDecoder, SettingsOutsideTheRangesAreRefused) {
    struct Bad {
        Listen::Settings s;
        const char* says;
    };
    Listen::Settings low;
    low.sampleRate = 2000;
    Listen::Settings pinned;
    pinned.sampleRate = 1500;
    pinned.pinnedHz = 800;
    Listen::Settings range;
    range.minHz = 900;
    range.maxHz = 800;
    Listen::Settings wpm;
    wpm.startWpm = 80;
    const Bad bad[] = {{low, "below twice the highest pitch"},
                       {pinned, "below twice the pitch"},
                       {range, "pitch range"},
                       {wpm, "speed"}};
    for (const Bad& b : bad) {
        const std::string error = Listen::checkSettings(b.s);
        EXPECT_NE(error.find(b.says), std::string::npos) << error;
    }
    EXPECT_EQ(Listen::checkSettings({}), "");
}

// The sender's timing as measured: standard timing at 20 wpm reads back as a
// dot of 60 ms, dashes of three dots, gaps of one, three and seven dots.
TEST(ListenDecoder, MeasuresTheSendersTiming) {
    Fist::Style style;
    style.wpm = 20;
    const Fist::Keyed k = Fist::key("PARIS PARIS CQ DE N0CALL PARIS PARIS", style);
    Listen::Decoder d({});
    d.feed(k.samples.data(), k.samples.size());
    d.finish();
    EXPECT_EQ(Fist::normalized(d.take()), "PARIS PARIS CQ DE N0CALL PARIS PARIS");
    const Listen::Fist f = d.fist();
    ASSERT_GT(f.dots, 0);
    ASSERT_GT(f.dashes, 0);
    ASSERT_GT(f.elementGaps, 0);
    ASSERT_GT(f.characterGaps, 0);
    ASSERT_EQ(f.wordGaps, 6);
    const struct {
        const char* what;
        double ms;
        double expected;
    } means[] = {{"dot", f.dotMs / f.dots, 60},
                 {"dash", f.dashMs / f.dashes, 180},
                 {"element gap", f.elementGapMs / f.elementGaps, 60},
                 {"character gap", f.characterGapMs / f.characterGaps, 180},
                 {"word gap", f.wordGapMs / f.wordGaps, 420}};
    for (const auto& m : means) EXPECT_NEAR(m.ms, m.expected, 0.05 * m.expected) << m.what;
}

// Texts that open with dashes alone, as a Koch lesson introduces M or O:
// the one gap between the dashes of each character tells the dot.
TEST(ListenDecoder, ReadsTextsThatOpenWithDashesAlone) {
    for (const char* text : {"M M M M M KMKMK", "O O O O O KMO", "MM MM MM MM MKM"}) {
        for (double wpm : {12.0, 20.0, 30.0}) {
            Fist::Style style;
            style.wpm = wpm;
            EXPECT_EQ(Fist::normalized(decode(Fist::key(text, style).samples)), text)
                << wpm << " wpm";
        }
    }
}

}  // namespace
