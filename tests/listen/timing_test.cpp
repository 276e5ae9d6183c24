// The timing stage alone: mark and space lengths in, text out.
#include "timing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "morse.h"

namespace {

// Keys `text` into `t` with exact lengths at a dot of `unit` ms.
void keyExact(Listen::Timing& t, std::string_view text, double unit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        const std::string_view p = SoundBld::patternOf(text[i]);
        for (std::size_t e = 0; e < p.size(); ++e) {
            t.markEnded(p[e] == '.' ? unit : 3 * unit);
            const bool last = e + 1 == p.size();
            const double gap = !last                                         ? unit
                               : (i + 1 < text.size() && text[i + 1] == ' ') ? 7 * unit
                                                                             : 3 * unit;
            for (double ms = 0; ms < gap; ms += 1.0) t.spaceGrew(ms);
            t.markStarted(gap);
        }
    }
    t.finish();
}

// Keys `text` into `t` exactly at a dot of 60 ms, the last gap `lastGap` ms
// long (the next mark begins after it).
void keyThen(Listen::Timing& t, std::string_view text, double lastGap) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view p = SoundBld::patternOf(text[i]);
        for (std::size_t e = 0; e < p.size(); ++e) {
            t.markEnded(p[e] == '.' ? 60.0 : 180.0);
            const bool last = i + 1 == text.size() && e + 1 == p.size();
            const double gap = last ? lastGap : e + 1 < p.size() ? 60.0 : 180.0;
            for (double ms = 0; ms < gap; ms += 1.0) t.spaceGrew(ms);
            t.markStarted(gap);
        }
    }
}

TEST(ListenTiming, ReadsTextAtTheSpeedItStartsWith) {
    Listen::Timing t(60.0);
    keyExact(t, "CQ DE N0CALL K", 60.0);
    EXPECT_EQ(t.take(), "CQ DE N0CALL K");
}

// The speed is learned from the marks, starting far from it.
TEST(ListenTiming, LearnsSpeedsFarFromTheStartValue) {
    for (const double unit : {20.0, 240.0}) {
        Listen::Timing t(60.0);
        keyExact(t, "PARIS PARIS PARIS", unit);
        const std::string text = t.take();
        EXPECT_EQ(text.substr(text.size() - 11), "PARIS PARIS") << unit << " ms: " << text;
        EXPECT_NEAR(t.unitMs(), unit, unit * 0.05);
    }
}

TEST(ListenTiming, PatternsAreReadInTheChosenAlphabetAndTheRestAreAStar) {
    using Alphabet::Name;
    const struct {
        const char* pattern;
        Name alphabet;
        const char* text;
    } cases[] = {
        {"-...-", Name::Latin, "="},
        {".-.-.", Name::Latin, "+"},  // characters before prosigns
        {".-.-", Name::Latin, "Ä"},
        {"...-.-", Name::Latin, "<SK>"},
        {"........", Name::Latin, "<HH>"},
        {"...---...", Name::Latin, "<SOS>"},
        {".-", Name::Greek, "Α"},
        {".-", Name::Cyrillic, "А"},
        {".-", Name::Hebrew, "א"},
        {"", Name::Latin, "*"},
        {"..--..--", Name::Latin, "*"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Listen::Timing::characterOf(c.pattern, c.alphabet), c.text) << c.pattern;
    }
    Listen::Timing t(60.0);
    for (int i = 0; i < 9; ++i) {  // nine dots: longer than any character
        t.markEnded(60.0);
        t.spaceGrew(30.0);
        t.markStarted(60.0);
    }
    t.markEnded(60.0);
    t.spaceGrew(200.0);
    EXPECT_EQ(t.take(), "*");
}

TEST(ListenTiming, AHeldToneIsNoElementAndALongPauseBreaksTheLine) {
    Listen::Timing t(60.0);
    keyExact(t, "AB ", 60.0);
    t.markStarted(500.0);
    t.markEnded(5000.0);  // a carrier
    for (double ms = 0; ms <= 3100.0; ms += 10.0) t.spaceGrew(ms);
    t.markStarted(3100.0);
    keyExact(t, "C", 60.0);
    EXPECT_EQ(t.take(), "AB \nC");
}

// In noise a lone mark under half a dot between two characters is a burst
// of noise: dropped, the gaps around it count as one (a word gap); a whole
// dot there is an E, and on a clean signal every mark counts.
TEST(ListenTiming, InNoiseALoneShortMarkBetweenCharactersIsNoCharacter) {
    const struct {
        bool clean;
        double burstMs;
        double before, after;  // the gaps around it, dots
        const char* text;
    } cases[] = {
        {false, 20, 3.5, 3.5, "AB CD"},
        {false, 60, 3.5, 3.5, "ABECD"},
        {true, 20, 3.5, 3.5, "ABECD"},
    };
    for (const auto& c : cases) {
        Listen::Timing t(60.0);
        t.setClean(c.clean);
        // The characters keyed exactly, the gaps after them as given.
        keyThen(t, "AB", c.before * 60);
        t.markEnded(c.burstMs);
        for (double ms = 0; ms < c.after * 60; ms += 1.0) t.spaceGrew(ms);
        t.markStarted(c.after * 60);
        keyThen(t, "CD", 180);
        t.finish();
        EXPECT_EQ(t.take(), c.text) << (c.clean ? "clean, " : "noise, ") << c.burstMs << " ms";
    }
}

// In noise each word's characters are held and what the reader makes of
// them is printed once a gap clearly longer than a word gap comes (or a
// pause, or the end): a gap of five dots, a word gap but not clearly one
// beside gaps of nine (it may be a word split by noise), reaches the
// reader with the words on both sides, as a gap among the characters; a word read as nothing leaves
// no double space. On a clean signal the characters come as they are read, the reader unasked.
TEST(ListenTiming, InNoiseWordsAreHeldForTheReader) {
    const struct {
        bool clean;
        const char* reads;  // what the reader returns; nullptr: what it was given
        const char* calls;  // what it was given, call by call
        const char* text;
    } cases[] = {
        {false, nullptr, "[AB][CD EF][G]", "AB CD EF G"},
        {false, "", "[AB][CD EF][G]", ""},
        {false, "X", "[AB][CD EF][G]", "X X X"},
        {true, nullptr, "", "AB CD EF G"},
    };
    for (const auto& c : cases) {
        Listen::Timing t(60.0);
        t.setClean(c.clean);
        std::string calls;
        long next = 0;
        t.setWordReader([&](const std::vector<Listen::Timing::Character>& word) {
            calls += '[';
            std::string given;
            for (const auto& ch : word) {
                if (ch.index >= 0) {
                    EXPECT_EQ(ch.index, next++);
                }
                given += ch.c;
            }
            calls += given + ']';
            return c.reads ? std::string(c.reads) : given;
        });
        keyThen(t, "AB", 9 * 60);
        keyThen(t, "CD", 5 * 60);
        std::string text = t.take();
        EXPECT_EQ(text.find('C') == std::string::npos, !c.clean) << text;
        keyThen(t, "EF", 9 * 60);
        keyThen(t, "G", 180);
        t.finish();
        text += t.take();
        while (!text.empty() && text.back() == ' ') text.pop_back();
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(text, c.text) << calls;
    }
}

}  // namespace
