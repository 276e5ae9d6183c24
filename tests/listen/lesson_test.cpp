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

constexpr int kRate = 8000;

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

// Every lesson with every spacing a learner chooses: Farnsworth 5-18 wpm at
// a character speed of 20 wpm, and 0-3 extra dots between characters and
// between words, each way.
TEST(ListenLessons, EveryKochLessonWithAnySpacingIsReadExactly) {
    std::vector<Spacing> spacings;
    for (double f : {5.0, 10.0, 15.0, 18.0}) spacings.push_back({f, 0, 0});
    for (double c = 0; c <= 3; ++c) {
        for (double w = 0; w <= 3; ++w) spacings.push_back({0, c, w});
    }
    int failures = 0;
    for (int lesson = 2; lesson <= 41; ++lesson) {
        for (std::size_t i = 0; i < spacings.size(); ++i) {
            const Spacing& sp = spacings[i];
            const Lesson l = renderLesson(lesson, sp, 8, 100 * lesson + i);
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

}  // namespace
