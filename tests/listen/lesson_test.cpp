// The decoder on what learners send and hear: every Koch lesson rendered by
// the practice keyer with Farnsworth and extra spacing, changes of speed
// after pauses of any length, the slowest speed from its first character,
// and samples that are no numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "decoder.h"
#include "fist.h"
#include "keyer.h"
#include "text.h"

namespace {

constexpr int kRate = 4000;

struct Spacing {
    double farnsworth = 0;
    double charSpace = 0;
    double wordSpace = 0;
};

// `groups` groups of five of Koch lesson `lesson`, keyed by the practice
// keyer at 20 wpm (a dot of 60 ms), 700 Hz.
struct Lesson {
    std::string text;
    std::vector<float> samples;
};

Lesson renderLesson(int lesson, const Spacing& spacing, int groups, std::uint64_t seed) {
    Lesson l;
    Practice::GroupGenerator g(Practice::kochCharacters(lesson), groups, 5, 5, seed);
    std::string group;
    while (g.next(group)) l.text += (l.text.empty() ? "" : " ") + group;
    Practice::KeyerSettings s;
    s.sampleRate = kRate;
    s.dotMs = 60.0;
    s.farnsworthWpm = spacing.farnsworth;
    s.extraCharDots = spacing.charSpace;
    s.extraWordDots = spacing.wordSpace;
    Practice::Keyer keyer(s, [&](const std::int16_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            l.samples.push_back(static_cast<float>(p[i]) / 32768.0f);
        return true;
    });
    keyer.feed(l.text);
    keyer.finish();
    return l;
}

std::string decode(const std::vector<float>& samples, int rate = kRate) {
    Listen::Settings settings;
    settings.sampleRate = rate;
    Listen::Decoder d(settings);
    d.feed(samples.data(), samples.size());
    d.finish();
    return d.take();
}

// Every lesson 2-41 with the spacings given, eight groups each.
void expectEveryLessonRead(const std::vector<Spacing>& spacings) {
    int failures = 0;
    for (int lesson = 2; lesson <= 41; ++lesson) {
        for (std::size_t i = 0; i < spacings.size(); ++i) {
            const Spacing& sp = spacings[i];
            const std::uint64_t seed =
                static_cast<std::uint64_t>(100 * lesson) +
                static_cast<std::uint64_t>(10 * sp.charSpace + sp.wordSpace + sp.farnsworth);
            const Lesson l = renderLesson(lesson, sp, 8, seed);
            const std::string got = Fist::normalized(decode(l.samples));
            if (got != l.text && ++failures <= 20) {
                ADD_FAILURE() << "lesson " << lesson << ", farnsworth " << sp.farnsworth
                              << ", char-space " << sp.charSpace << ", word-space " << sp.wordSpace
                              << "\n sent " << l.text << "\n read " << got;
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// Farnsworth spacing at 5-18 wpm with a character speed of 20 wpm.
class ListenFarnsworth : public ::testing::TestWithParam<double> {};

TEST_P(ListenFarnsworth, EveryKochLessonIsReadExactly) {
    expectEveryLessonRead({{GetParam(), 0, 0}});
}

INSTANTIATE_TEST_SUITE_P(Wpm, ListenFarnsworth, ::testing::Values(5.0, 10.0, 15.0, 18.0));

// 0-3 extra dots between characters, each with 0-3 between words.
class ListenExtraSpace : public ::testing::TestWithParam<int> {};

TEST_P(ListenExtraSpace, EveryKochLessonIsReadExactly) {
    std::vector<Spacing> spacings;
    for (int w = 0; w <= 3; ++w) spacings.push_back({0, static_cast<double>(GetParam()), w * 1.0});
    expectEveryLessonRead(spacings);
}

INSTANTIATE_TEST_SUITE_P(CharSpace, ListenExtraSpace, ::testing::Values(0, 1, 2, 3));

// Pause of `seconds`, silent or noise at the level of the keyed parts' noise.
std::vector<float> pause(double seconds, double snrDb, std::uint32_t seed) {
    if (!std::isfinite(snrDb)) return std::vector<float>(static_cast<std::size_t>(seconds * 4000));
    Fist::Style style;
    style.snrDb = snrDb;
    style.leadMs = seconds * 1000.0;
    style.tailMs = 0;
    style.seed = seed;
    return Fist::key("", style).samples;
}

// A sender who changes speed (twice as fast, or half) after a pause of any
// length: after the first two characters at the new speed all is read.
TEST(ListenLessons, ASpeedChangeAfterAnyPauseIsFollowedWithinTwoCharacters) {
    const std::string first = "VVV TEST DE N0CALL";
    const std::string second = "PARIS THE QUICK BROWN FOX 73";
    const std::string after = second.substr(2);
    int failures = 0;
    for (const double snr : {double{INFINITY}, 10.0}) {
        for (const double wpm : {12.0, 24.0}) {
            for (const double seconds : {0.2, 0.5, 1.0, 2.5, 5.0, 8.0, 30.0}) {
                Fist::Style a;
                a.wpm = wpm;
                a.snrDb = snr;
                a.tailMs = 0;
                Fist::Style b = a;
                b.wpm = wpm == 12.0 ? 24.0 : 12.0;
                b.leadMs = 0;
                b.seed = 2;
                std::vector<float> samples = Fist::key(first, a).samples;
                const std::vector<float> gap = pause(seconds, snr, 3);
                samples.insert(samples.end(), gap.begin(), gap.end());
                const std::vector<float> more = Fist::key(second, b).samples;
                samples.insert(samples.end(), more.begin(), more.end());
                const std::string got = Fist::normalized(decode(samples, 4000));
                const bool ok = got.rfind(first, 0) == 0 && got.size() >= after.size() &&
                                got.compare(got.size() - after.size(), after.size(), after) == 0;
                if (!ok && ++failures <= 30) {
                    ADD_FAILURE() << wpm << " wpm then " << b.wpm << " after " << seconds
                                  << " s, SNR " << snr << " dB: read " << got;
                }
            }
        }
    }
    EXPECT_EQ(failures, 0);
}

// One sample that is no number (a glitch of a sound card or a file) costs
// nothing: the text is the clean signal's.
TEST(ListenLessons, SamplesThatAreNoNumbersAreSilence) {
    Fist::Style style;
    const Fist::Keyed k = Fist::key("CQ CQ DE N0CALL K", style);
    const std::string clean = decode(k.samples, 4000);
    ASSERT_EQ(Fist::normalized(clean), k.sent);
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity(), 1e30f}) {
        for (const std::size_t at : {std::size_t{100}, k.samples.size() / 3}) {
            std::vector<float> samples = k.samples;
            samples[at] = bad;
            EXPECT_EQ(decode(samples, 4000), clean) << bad << " at " << at;
        }
    }
}

// The slowest speed from its first character on, whatever it starts with.
TEST(ListenLessons, TheSlowestSpeedIsReadFromTheFirstCharacter) {
    for (const char* text : {"CQ CQ DE N0CALL", "TEST DE N0CALL", "E5 TEST", "0 MTO"}) {
        Fist::Style style;
        style.wpm = 5.0;
        const Fist::Keyed k = Fist::key(text, style);
        EXPECT_EQ(Fist::normalized(decode(k.samples, 4000)), k.sent);
    }
}

}  // namespace
