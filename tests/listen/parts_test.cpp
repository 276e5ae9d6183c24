// The decoder's small parts on their own: the box sum, the hysteresis with
// its glitch guard, the level tracker and the gap clusters.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "envelope.h"
#include "gaps.h"

namespace {

using Listen::BoxSum;
using Listen::GapClusters;
using Listen::Hysteresis;
using Listen::LevelTracker;

TEST(ListenParts, TheBoxSumsTheLastValues) {
    BoxSum box(8);
    box.setLength(3);
    float expected[] = {1, 3, 6, 9, 12};
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FLOAT_EQ(box.push({static_cast<float>(i), 0}).real(), expected[i - 1]);
    }
    box.setLength(5);  // summed again from the values kept
    EXPECT_FLOAT_EQ(box.push({6, 0}).real(), 2 + 3 + 4 + 5 + 6);
    box.setLength(100);  // no longer than it holds
    EXPECT_EQ(box.length(), 8);
    box.clear();
    EXPECT_FLOAT_EQ(std::abs(box.push({1, 1})), std::abs(BoxSum::Value{1, 1}));
}

// A change counts once it held for the guard, dated back to its start; a
// shorter one (a noise spike, a drop-out) is no change.
TEST(ListenParts, TheHysteresisIgnoresGlitchesAndDatesChangesBack) {
    Hysteresis h;
    h.setGuard(3);
    std::vector<Hysteresis::Change> changes;
    auto feed = [&](double a, int ticks) {
        for (int i = 0; i < ticks; ++i) {
            if (auto c = h.step(a, 0.7, 0.45)) changes.push_back(*c);
        }
    };
    feed(0.0, 10);
    feed(1.0, 2);  // a spike
    feed(0.0, 10);
    EXPECT_TRUE(changes.empty());
    feed(1.0, 20);  // a mark from tick 23
    feed(0.6, 5);   // between the thresholds: still a mark
    feed(0.0, 10);  // a space from tick 48
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_TRUE(changes[0].mark);
    EXPECT_EQ(changes[0].since, 23);
    EXPECT_FALSE(changes[1].mark);
    EXPECT_EQ(changes[1].since, 48);
    EXPECT_EQ(changes[1].length, 25);
    EXPECT_EQ(h.spaceTicks(), 9);  // ticks 48 to 57
}

TEST(ListenParts, TheLevelsFollowTheMarksAndLiftAfterALongSilence) {
    LevelTracker l;
    l.start(0.01, 0.5);
    EXPECT_DOUBLE_EQ(l.on(), 0.35);
    EXPECT_DOUBLE_EQ(l.off(), 0.225);
    for (int i = 0; i < 50; ++i) l.inMark(0.4);
    l.markEnded();
    EXPECT_NEAR(l.mark(), 0.45, 1e-9);  // half way at first
    // Five seconds of silence: the level sinks; a much louder mark lifts it at once.
    for (int i = 0; i < 5000; ++i) l.inSpace(0.0, false, i, 1.0);
    EXPECT_LT(l.mark(), 0.2);
    l.inMark(1.0);
    EXPECT_DOUBLE_EQ(l.mark(), 0.5);
    EXPECT_TRUE(l.strong());  // nothing in the spaces
}

// A mark of 0.5, then a gap after the character (dots of 60 ms, ticks of
// 1 ms): far above the noise the thresholds follow the held level down, as a
// fade needs; near the noise they stay.
TEST(ListenParts, TheThresholdsFollowAFadeOnlyFarAboveTheNoise) {
    for (const double floor : {0.001, 0.05}) {
        LevelTracker l;
        l.start(floor, 0.5);
        for (int i = 0; i < 60; ++i) {
            l.follow(0.5, false, true, 60.0, 1.0);
            l.inMark(0.5);
        }
        l.markEnded();
        for (int i = 0; i < 240; ++i) {
            l.follow(floor, true, true, 60.0, 1.0);
            l.inSpace(floor, false, i, 1.0);
        }
        if (floor < 0.01) {
            EXPECT_NEAR(l.on(), 0.7 * 0.5 * std::exp(-210.0 / 240.0), 0.01);
        } else {
            EXPECT_DOUBLE_EQ(l.on(), 0.35);
        }
        // Half a dot without the output reaching it: within a character
        // (no gap) it stays where the output left it.
        for (int i = 0; i < 25; ++i) l.follow(0.5, false, true, 60.0, 1.0);
        for (int i = 0; i < 60; ++i) l.follow(0.0, false, true, 60.0, 1.0);
        EXPECT_DOUBLE_EQ(l.level(), floor < 0.01 ? 0.5 : l.mark());
    }
}

TEST(ListenParts, GapClustersTellWordGapsByTheSendersOwnGaps) {
    using Kind = GapClusters::Kind;
    GapClusters standard;
    for (double g : {3.0, 3.1, 2.9, 7.0, 3.0, 3.0, 7.2}) standard.add(g);
    EXPECT_EQ(standard.judge(3.3), Kind::Character);
    EXPECT_EQ(standard.judge(6.5), Kind::Word);

    GapClusters farnsworth;  // 5 wpm at 20: 26.7 and 62 dots
    EXPECT_EQ(farnsworth.judge(26.7), Kind::Unsure);
    for (int i = 0; i < 4; ++i) farnsworth.add(26.7);
    EXPECT_EQ(farnsworth.judge(26.7), Kind::Unsure);  // one cluster of long gaps
    farnsworth.add(62.3);
    EXPECT_EQ(farnsworth.judge(26.7), Kind::Character);
    EXPECT_EQ(farnsworth.judge(62.3), Kind::Word);
    EXPECT_NEAR(farnsworth.wordDots(), 62.3, 0.1);

    GapClusters close;  // three extra dots between characters: 6 and 7
    for (double g : {6.0, 6.02, 5.98, 6.0, 7.0}) close.add(g);
    EXPECT_EQ(close.judge(6.05), Kind::Character);
    EXPECT_EQ(close.judge(7.0), Kind::Word);

    GapClusters fist;  // a loose fist's character gaps are one cluster
    for (double g : {2.3, 3.7, 2.8, 3.3, 2.5, 3.6}) fist.add(g);
    EXPECT_EQ(fist.wordDots(), 0.0);
    EXPECT_EQ(fist.judge(3.75), Kind::Character);
    EXPECT_EQ(fist.decide(6.0), Kind::Word);
}

}  // namespace
