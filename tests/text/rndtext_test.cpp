// Composing exercise texts: the group form, the sets' weights, the word kind
// and seeding from the clock.
#include "rndtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

using RandomText::RndText;

namespace {

constexpr std::int64_t kSecond = 1700000000;  // a fixed "now"

std::string textOf(const RndText& r) { return std::string(r.text, RandomText::kTextLength); }

std::string compose(std::int32_t kind, std::int64_t second) {
    RndText r;
    r.clock = [second] { return second; };
    r.Compose(kind);
    return textOf(r);
}

bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isMark(char c) { return c != 0 && std::strchr("/?=.,", c) != nullptr; }

// Counts every non-space character over `texts` texts of `kind`, one second apart.
std::map<char, int> tally(std::int32_t kind, int texts) {
    std::map<char, int> counts;
    for (int i = 0; i < texts; ++i) {
        for (char c : compose(kind, kSecond + i)) {
            if (c != ' ') ++counts[c];
        }
    }
    return counts;
}

// The draw weights: every "heavy" character is drawn 1.5 to 2.5 times as often
// as every "light" one (the sets make it exactly 2).
void expectTwiceAsOften(const std::map<char, int>& counts, bool (*heavy)(char),
                        bool (*light)(char)) {
    for (const auto& [h, hn] : counts) {
        if (!heavy(h)) continue;
        for (const auto& [l, ln] : counts) {
            if (!light(l)) continue;
            const double ratio = double(hn) / ln;
            EXPECT_GT(ratio, 1.5) << h << " against " << l;
            EXPECT_LT(ratio, 2.5) << h << " against " << l;
        }
    }
}

}  // namespace

TEST(RndText, GroupKindsAreFiftyGroupsOfFiveFromTheKindsSet) {
    struct Case {
        std::int32_t kind;
        const char* set;  // in stored order, which fixes the draws
        bool (*allowed)(char);
    };
    const Case cases[] = {
        {0, "1AB0C8D1E7F2G9H3I6J4KL5M0N6OP7Q5R8ST9U4VW3XY2Z",
         [](char c) { return isLetter(c) || isDigit(c); }},
        {1, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", isLetter},
        {2, "0123456789", isDigit},
        {3, "/?=.,/?=.,/?=.,", isMark},
        {4, "?AB=C0DE?F1G.H=I2JKL3M.NO4P,QR5ST/6UV7,WX8YZ9/",
         [](char c) { return isLetter(c) || isDigit(c) || isMark(c); }},
        {5, "0/12?34=56.78,9", [](char c) { return isDigit(c) || isMark(c); }},
    };
    const char* const sets[] = {RandomText::numABC,   RandomText::ABC, RandomText::num,
                                RandomText::puncMark, RandomText::mix, RandomText::punctNum};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        EXPECT_STREQ(sets[c.kind], c.set);
        for (int t = 0; t < 5; ++t) {
            RndText r;
            r.clock = [t] { return kSecond + t; };
            r.Compose(c.kind);
            ASSERT_EQ(r.size, 300);
            for (int i = 0; i < 300; ++i) {
                if (i % 6 == 5) {
                    ASSERT_EQ(r.text[i], ' ') << "position " << i;
                } else {
                    ASSERT_TRUE(std::strchr(c.set, r.text[i]) && r.text[i] != 0)
                        << "position " << i << " holds '" << r.text[i] << "'";
                    ASSERT_TRUE(c.allowed(r.text[i])) << "position " << i;
                }
            }
        }
    }
}

TEST(RndText, DigitsOfKindZeroComeTwiceAsOftenAsLetters) {
    const auto counts = tally(0, 400);
    EXPECT_EQ(counts.size(), 36u);
    expectTwiceAsOften(counts, isDigit, isLetter);
}

TEST(RndText, MarksOfMixedKindComeTwiceAsOftenAsLettersAndDigits) {
    const auto counts = tally(4, 400);
    EXPECT_EQ(counts.size(), 41u);
    expectTwiceAsOften(counts, isMark, [](char c) { return isLetter(c) || isDigit(c); });
}

TEST(RndText, WordKindIsTheFirst300CharactersOfTheDrawnEntries) {
    int endsInsideAnEntry = 0;
    for (std::int64_t second = kSecond; second < kSecond + 20; ++second) {
        RndText r;
        r.clock = [second] { return second; };
        r.Compose(6);

        std::srand(static_cast<unsigned>(second));
        std::string joined;
        std::string last;
        for (int i = 0; i < 300; ++i) {
            last = RandomText::words[std::rand() % RandomText::kWordCount];
            joined += last + ' ';
        }
        EXPECT_EQ(textOf(r), joined.substr(0, 300));
        EXPECT_EQ(r.size, 300);
        EXPECT_EQ(r.word, last);
        EXPECT_TRUE(r.stream.empty());
        if (joined[299] != ' ') ++endsInsideAnEntry;
    }
    EXPECT_GT(endsInsideAnEntry, 0) << "no text stopped inside an entry; pick other seconds";
}

TEST(RndText, WordKindStartsFromAnEmptyStream) {
    RndText r;
    r.clock = [] { return kSecond; };
    r.Compose(6);
    r.stream.assign(40, 'E');  // left over, as by a call that ran out of memory
    r.clock = [] { return kSecond + 1; };
    r.Compose(6);
    EXPECT_EQ(textOf(r), compose(6, kSecond + 1));
    EXPECT_TRUE(r.stream.empty());
}

TEST(RndText, TextDependsOnlyOnTheSecond) {
    std::int64_t now = kSecond;
    RndText r;
    r.clock = [&now] { return now; };
    for (std::int32_t kind : {0, 6}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        r.Compose(kind);
        const std::string first = textOf(r);
        r.Compose(kind);
        EXPECT_EQ(textOf(r), first);  // same second, same text
        now = kSecond + 1;
        r.Compose(kind);
        EXPECT_NE(textOf(r), first);
        now = kSecond + (std::int64_t{1} << 32);  // only the low 32 bits seed
        r.Compose(kind);
        EXPECT_EQ(textOf(r), first);
        now = kSecond;
    }
}

TEST(RndText, UnknownKindComposesNothing) {
    for (std::int32_t kind : {7, -1}) {
        SCOPED_TRACE(testing::Message() << "kind " << kind);
        RndText fresh;
        fresh.Compose(kind);
        EXPECT_EQ(fresh.size, 0);
        EXPECT_EQ(std::count(fresh.text, fresh.text + 301, 0), 301);  // cleared at construction

        RndText used;
        used.clock = [] { return kSecond; };
        used.Compose(1);
        used.Compose(kind);
        EXPECT_EQ(used.size, 0);
        EXPECT_EQ(textOf(used), compose(1, kSecond));  // left as it was
    }
}

TEST(RndText, NeverWritesPastTheText) {
    RndText r;
    r.clock = [] { return kSecond; };
    for (std::int32_t kind = -1; kind <= 7; ++kind) {
        r.Compose(kind);
        EXPECT_EQ(r.text[300], 0) << "kind " << kind;
    }
}
