// The drills' rules (course/drill.h): the speed that follows the learner,
// the weak and slow characters drawn more often, a call's points.
#include "drill.h"

#include <map>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(CourseDrillRules, TheSpeedFollowsTheAnswersWithinItsBounds) {
    const struct {
        const char* answers;  // r: right, w: wrong
        double start;
        int upAfter;
        double end;
        double top;
    } cases[] = {
        {"rrr", 20, 3, 21, 21},       // up after three in a row
        {"rrwrr", 20, 3, 19, 20},     // a miss starts the count again
        {"rrrrrr", 20, 3, 22, 22},    // and again after three more
        {"w", 5, 3, 5, 5},            // never below 5 wpm
        {"rrrrrrrr", 59, 1, 60, 60},  // nor above 60
        {"rwrw", 20, 1, 20, 21},      // a run's rule: up and down by one
    };
    for (const auto& c : cases) {
        Course::SpeedRule s;
        s.wpm = c.start;
        s.upAfter = c.upAfter;
        for (const char* a = c.answers; *a != '\0'; ++a) *a == 'r' ? s.right() : s.wrong();
        EXPECT_EQ(s.wpm, c.end) << c.answers;
        EXPECT_EQ(s.top, c.top) << c.answers;
    }
}

TEST(CourseDrillRules, WeakAndSlowCharactersComeMoreOften) {
    // K always right and quick, M missed half the time, U right but slow,
    // R never drilled.
    const std::vector<Course::DrillChar> recent = {{"K", 10, 10, 4000.0, 10},
                                                   {"M", 10, 5, 4000.0, 10},
                                                   {"U", 10, 10, 16000.0, 10},
                                                   {"R", 0, 0, 0.0, 0}};
    const std::vector<double> w = Course::drillWeights(recent);
    ASSERT_EQ(w.size(), 4u);
    EXPECT_DOUBLE_EQ(w[0], 1.0);
    EXPECT_DOUBLE_EQ(w[1], 2.5);
    EXPECT_GT(w[2], 1.5);
    EXPECT_DOUBLE_EQ(w[3], 2.5);
    std::mt19937_64 random(1);
    std::map<char, int> drawn;
    for (const char c : Course::pickGroup("KMUR", w, 20000, random)) ++drawn[c];
    EXPECT_LT(drawn['K'], drawn['U']);
    EXPECT_LT(drawn['U'], drawn['M']);
    EXPECT_NEAR(drawn['M'] / 20000.0, 2.5 / (1.0 + 2.5 + w[2] + 2.5), 0.02);
}

TEST(CourseDrillRules, ACallScoresItsLengthTimesTheSpeed) {
    EXPECT_DOUBLE_EQ(Course::callPoints("K1ABC", 30), 15.0);
    EXPECT_DOUBLE_EQ(Course::callPoints("LL0WLU/P", 22), 17.6);
}

}  // namespace
