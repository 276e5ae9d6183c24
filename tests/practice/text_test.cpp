// Practice texts: the normaliser for any UTF-8 text, Koch lessons, groups,
// callsigns and repetition.
#include "text.h"

#include <cstdint>
#include <regex>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "morse.h"

namespace {

std::string normalised(std::string_view in, std::int64_t* skipped) {
    Practice::Normaliser n;
    std::string out;
    n.feed(in, out);
    n.finish(out);
    if (skipped) *skipped = n.skipped();
    return out;
}

}  // namespace

// Letters keep their own codes in every alphabet; only those without one
// are reduced (and counted), only those with none at all are skipped.
TEST(Normaliser, MakesAnyTextSendable) {
    const struct {
        const char* in;
        const char* out;
        std::int64_t skipped;
        std::int64_t reduced;
    } cases[] = {
        {"cq de n0call", "CQ DE N0CALL", 0, 0},
        {"  two\n\nlines\r\n\tand  tabs  ", "TWO LINES AND TABS", 0, 0},
        {"Don't stop!", "DON'T STOP!", 0, 0},  // ' and ! have codes
        {"a ~ b#", "A B", 2, 0},               // ~ and # have none
        {"caf\xc3\xa9 na\xc3\xafve \xc3\x85ngstr\xc3\xb6m",
         "CAF\xc3\x89 NAIVE \xc3\x85NGSTR\xc3\x96M", 0, 1},  // Ï has no code of its own
        {"Stra\xc3\x9f"
         "e \xc5\x93uvre",
         "STRA\xc3\x9f"
         "E OEUVRE",
         0, 1},
        {"e\xcc\x81t\xc3\xa9", "\xc3\x89T\xc3\x89", 0, 0},  // a combining accent joins its letter
        {"\xef\xbb\xbfhi", "HI", 0, 0},                     // byte order mark
        {"a\xc2\xa0"
         "b\xe2\x80\x83"
         "c",
         "A B C", 0, 0},                                       // no-break and em spaces
        {"\xce\xb1\xce\xb2 ok", "\xce\x91\xce\x92 OK", 0, 0},  // Greek
        {"\xd0\x9f\xd1\x80\xd0\xb8 <ar> <sk>", "\xd0\x9f\xd0\xa0\xd0\x98 <AR> <SK>", 0, 0},
        {"a < b", "A B", 1, 0},  // a lone bracket is no prosign
        {"x\xff"
         "y\xc3",
         "XY", 2, 0},                  // not UTF-8; cut off
        {"\xe0\x80\x80z", "Z", 3, 0},  // an overlong form
        {"1/2 = 0.5, ok?", "1/2 = 0.5, OK?", 0, 0},
        {"", "", 0, 0},
        {" \n ", "", 0, 0},
    };
    for (const auto& c : cases) {
        Practice::Normaliser n;
        std::string out;
        n.feed(c.in, out);
        n.finish(out);
        EXPECT_EQ(out, c.out) << c.in;
        EXPECT_EQ(n.skipped(), c.skipped) << c.in;
        EXPECT_EQ(n.report().reducedTotal, c.reduced) << c.in;
    }
}

// A book arrives in pieces cut anywhere, even inside a UTF-8 sequence.
TEST(Normaliser, GivesTheSameTextForAnyCutIntoPieces) {
    const std::string in =
        "Gr\xc3\xbc\xc3\x9f"
        "e aus K\xc3\xb6ln,\n  \xe2\x82\xac 5 \xf0\x9f\x98\x80 <ar> ok";
    std::int64_t wholeSkipped = 0;
    const std::string whole = normalised(in, &wholeSkipped);
    EXPECT_EQ(whole,
              "GR\xc3\x9c\xc3\x9f"
              "E AUS K\xc3\x96LN, 5 <AR> OK");
    EXPECT_EQ(wholeSkipped, 2);  // the euro sign and the emoji
    for (std::size_t piece = 1; piece <= 4; ++piece) {
        Practice::Normaliser n;
        std::string out;
        for (std::size_t at = 0; at < in.size(); at += piece) n.feed(in.substr(at, piece), out);
        n.finish(out);
        EXPECT_EQ(out, whole) << "pieces of " << piece;
        EXPECT_EQ(n.skipped(), wholeSkipped) << "pieces of " << piece;
    }
}

TEST(Koch, LessonsTakeTheFirstCharactersOfTheOrder) {
    EXPECT_EQ(Practice::kKochOrder.size(), 41u);
    EXPECT_EQ(Practice::kochCharacters(2), "KM");
    EXPECT_EQ(Practice::kochCharacters(6), "KMURES");
    EXPECT_EQ(Practice::kochCharacters(41), Practice::kKochOrder);
    // every character of the order has a code, and none comes twice
    std::set<char> seen;
    for (const char c : Practice::kKochOrder) {
        EXPECT_FALSE(SoundBld::patternOf(c).empty()) << c;
        EXPECT_TRUE(seen.insert(c).second) << c;
    }
}

TEST(Groups, DrawOnlyFromTheLessonWithTheAskedLengths) {
    const struct {
        int koch;
        int minLength;
        int maxLength;
    } cases[] = {{2, 5, 5}, {5, 1, 1}, {12, 3, 7}, {41, 5, 5}};
    for (const auto& c : cases) {
        const std::string set = Practice::kochCharacters(c.koch);
        Practice::GroupGenerator g(set, 400, c.minLength, c.maxLength, 99);
        std::string group;
        std::set<char> used;
        std::set<std::size_t> lengths;
        int count = 0;
        while (g.next(group)) {
            ++count;
            lengths.insert(group.size());
            for (const char ch : group) {
                EXPECT_NE(set.find(ch), std::string::npos) << "Koch " << c.koch << ": " << group;
                used.insert(ch);
            }
        }
        EXPECT_EQ(count, 400);
        EXPECT_EQ(*lengths.begin(), static_cast<std::size_t>(c.minLength));
        EXPECT_EQ(*lengths.rbegin(), static_cast<std::size_t>(c.maxLength));
        EXPECT_EQ(used.size(), set.size()) << "every character of the lesson comes up";
    }
}

TEST(Groups, DrawWholeCharactersAndProsigns) {
    Practice::GroupGenerator g("K\xc3\x84<AR>", 200, 3, 3, 5);
    std::string group;
    std::set<std::string> used;
    while (g.next(group)) {
        const std::vector<std::string> units = Practice::unitsOf(group);
        EXPECT_EQ(units.size(), 3u) << group;
        used.insert(units.begin(), units.end());
    }
    EXPECT_EQ(used, (std::set<std::string>{"K", "\xc3\x84", "<AR>"}));
}

TEST(Groups, TheSameSeedGivesTheSameGroups) {
    auto all = [](std::uint64_t seed) {
        Practice::GroupGenerator g("ABC", 20, 2, 6, seed);
        std::string text, group;
        while (g.next(group)) text += group + ' ';
        return text;
    };
    EXPECT_EQ(all(7), all(7));
    EXPECT_NE(all(7), all(8));
}

TEST(Callsigns, HaveTheUsualShapes) {
    const std::regex shape("([A-PR-Z][A-Z]?|[2-9][A-Z])[0-9][A-Z]{1,3}(/P|/M)?");
    Practice::CallsignGenerator g(2000, 3);
    std::string call;
    int portable = 0, mobile = 0, digitFirst = 0, twoLetters = 0;
    std::set<std::size_t> suffixes;
    while (g.next(call)) {
        ASSERT_TRUE(std::regex_match(call, shape)) << call;
        portable += call.ends_with("/P");
        mobile += call.ends_with("/M");
        digitFirst += call[0] >= '0' && call[0] <= '9';
        twoLetters += call[1] >= 'A' && call[1] <= 'Z' && !(call[0] >= '0' && call[0] <= '9');
        const std::string base = call.substr(0, call.find('/'));
        const std::size_t digit = base.find_first_of("0123456789", 1);
        suffixes.insert(base.size() - digit - 1);
    }
    // every shape comes up, the suffixes of one to three letters, and a
    // portable or mobile call only now and then
    EXPECT_GT(digitFirst, 100);
    EXPECT_GT(twoLetters, 500);
    EXPECT_EQ(suffixes, (std::set<std::size_t>{1, 2, 3}));
    EXPECT_GT(portable, 20);
    EXPECT_GT(mobile, 10);
    EXPECT_LT(portable + mobile, 400);
}

TEST(Repeater, SendsEachWordTheGivenNumberOfTimes) {
    const struct {
        int times;
        const char* in;
        const char* out;
    } cases[] = {
        {1, "AB CD", "AB CD"},
        {2, "AB CD", "AB AB CD CD"},
        {3, "K", "K K K"},
        {2, "", ""},
    };
    for (const auto& c : cases) {
        Practice::Repeater r(c.times);
        std::string out;
        // in pieces that cut a word
        const std::string in = c.in;
        for (std::size_t at = 0; at < in.size(); at += 3) r.feed(in.substr(at, 3), out);
        r.finish(out);
        EXPECT_EQ(out, c.out) << c.in << " x" << c.times;
    }
}
