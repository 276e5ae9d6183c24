// The keying tone synthesiser: lengths, sample values, gaps and the phase.
#include "sound.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "morse.h"

namespace {

std::vector<std::int32_t> render(const std::string& text, int point_ms = 60, int frequency = 700) {
    SoundBld::Sound s;
    s.Render(text.data(), static_cast<std::int32_t>(text.size()), point_ms, frequency);
    return s.samples;
}

}  // namespace

TEST(Synth, WorkedExampleHasTheListedLengthsAndValues) {
    SoundBld::Sound s;
    s.Render("E ", 2, 60, 700);
    EXPECT_EQ(s.pointLen, 240);
    EXPECT_EQ(s.dashLen, 720);
    EXPECT_EQ(s.rampLen, 8);
    EXPECT_EQ(s.ampStep, 4095);
    EXPECT_EQ(s.amplitude, 32760);
    EXPECT_EQ(s.wordGap, 1440);
    EXPECT_EQ(s.charGap, 480);
    ASSERT_EQ(s.samples.size(), 20640u);

    const std::vector<std::int32_t> start(s.samples.begin(), s.samples.begin() + 12);
    EXPECT_EQ(start, (std::vector<std::int32_t>{0, 3312, -1281, -11683, -11582, 6327, 24267, 16848,
                                                -14872, -32760, -14872, 19255}));
    const std::vector<std::int32_t> fadeOut(s.samples.begin() + 232, s.samples.begin() + 240);
    EXPECT_EQ(fadeOut,
              (std::vector<std::int32_t>{-32356, -8857, 17373, 19472, 2562, -9938, -7297, 0}));
    for (int i = 240; i < 480; ++i) ASSERT_EQ(s.samples[i], 0) << "sample " << i;
}

// Sample counts at 60 ms (dot 240, character gap 480, word gap 1440). The
// empty text is the prefix, 1440 of silence and the end pattern.
TEST(Synth, GapsFollowTheText) {
    const struct {
        const char* name;
        std::string text;
        int size;  // characters rendered; -1: all of `text`
        std::size_t samples;
    } cases[] = {
        {"empty text", "", -1, 18720},
        {"worked example", "E ", -1, 20640},
        {"two spaces add two word gaps", "E  ", -1, 22080},
        {"a leading space adds a word gap", " E ", -1, 22080},
        {"characters of a word are a character gap apart", "EE ", -1, 21600},
        {"the last character gets a character gap", "E", -1, 19680},
        {"a character outside the table adds nothing", "e", -1, 18720},
        {"signs outside the table add nothing", "\t\n!+-", -1, 18720},
        {"the character before an unknown one keeps its gap", "Ee ", -1, 21120},
        {"the byte after the text is not read", "E ", 1, 19680},
    };
    for (const auto& c : cases) {
        const int size = c.size < 0 ? static_cast<int>(c.text.size()) : c.size;
        SoundBld::Sound s;
        s.Render(c.text.data(), size, 60, 700);
        EXPECT_EQ(s.samples.size(), c.samples) << c.name;
        EXPECT_EQ(s.SampleCount(c.text.data(), size, 60), static_cast<std::int64_t>(c.samples))
            << c.name;
    }
    // An unknown character changes nothing but the test for a following space.
    EXPECT_EQ(render("Ee"), render("E"));
    EXPECT_EQ(render("E+"), render("E"));
    // Past the end counts as "not a space": the same as reading the zero byte
    // the exercise text generator leaves after its 300 characters.
    EXPECT_EQ(render(std::string("PARIS\0", 6)), render("PARIS"));
}

TEST(Synth, EveryKeyIsRenderedWithItsPattern) {
    const std::string keys(SoundBld::mix, SoundBld::kMorseKeys);
    std::size_t expected = 18720;
    for (std::string_view p : SoundBld::codeMix) {
        for (char e : p) expected += (e == '.' ? 240 : 720) + 240;
        expected += 480;  // no space follows any of them
    }
    EXPECT_EQ(render(keys).size(), expected);
}

TEST(Synth, FastestSpeedKeepsNominalToneLengths) {
    SoundBld::Sound s;
    s.Render("", 0, 17, 700);
    EXPECT_EQ(s.pointLen, 68);
    // The first dot of the prefix: 68 samples of tone, then 68 of silence.
    EXPECT_NE(s.samples[67], 0);
    for (int i = 68; i < 136; ++i) ASSERT_EQ(s.samples[i], 0) << "sample " << i;
    EXPECT_EQ(s.samples[136], 0);  // a new tone starts with a zero envelope
    EXPECT_NE(s.samples[137], 0);
    // "E": dot 68 + silence 68 + character gap 136.
    EXPECT_EQ(render("E", 17).size() - render("", 17).size(), 272u);
}

TEST(Synth, PhaseRunsOnAcrossTonesAndStopsDuringSilence) {
    // At 710 Hz a dot of 240 samples is not a whole number of periods, so a
    // phase restarted at each tone would repeat the first tone's values.
    const auto samples = render("", 60, 710);
    double phase = 0.0;
    auto expect = [&](int first, int count) {
        for (int j = 0; j < count; ++j) {
            const int env = j < 8 ? j * 4095 : j >= count - 8 ? (count - j) * 4095 : 32760;
            phase = ((static_cast<double>(710 * 2)) * 3.141592653589793) / 4000 + phase;
            ASSERT_EQ(samples[first + j],
                      static_cast<std::int16_t>(static_cast<std::int32_t>(std::sin(phase) * env)))
                << "sample " << first + j;
        }
    };
    expect(0, 240);    // first dot of V
    expect(480, 240);  // second dot, after 240 of silence
    EXPECT_NE(std::vector<std::int32_t>(samples.begin() + 1, samples.begin() + 240),
              std::vector<std::int32_t>(samples.begin() + 481, samples.begin() + 720));
}

TEST(Synth, StaysWithinTheReducedPeak) {
    for (int point_ms : {17, 120}) {
        for (int frequency : {500, 950}) {
            for (std::int32_t v : render("PARIS 73 ?/=., ", point_ms, frequency)) {
                ASSERT_LE(std::abs(v), 32760);
            }
        }
    }
}
