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

std::string normalised(std::string_view in, std::int64_t* skipped = nullptr) {
    Practice::Normaliser n;
    std::string out;
    n.feed(in, out);
    n.finish(out);
    if (skipped) *skipped = n.skipped();
    return out;
}

}  // namespace

TEST(Normaliser, MakesAnyTextSendable) {
    const struct {
        const char* in;
        const char* out;
        std::int64_t skipped;
    } cases[] = {
        {"cq de n0call", "CQ DE N0CALL", 0},
        {"  two\n\nlines\r\n\tand  tabs  ", "TWO LINES AND TABS", 0},
        {"Don't stop!", "DONT STOP", 2},  // ' and ! have no code
        {"caf\xc3\xa9 na\xc3\xafve \xc3\x85ngstr\xc3\xb6m", "CAFE NAIVE ANGSTROM", 0},
        {"Stra\xc3\x9f"
         "e \xc3\x86sir \xc5\x93uvre \xc3\xbe",
         "STRASSE AESIR OEUVRE TH", 0},
        {"Łódź Čšě", "LODZ CSE", 0},
        {"e\xcc\x81t\xc3\xa9", "ETE", 0},  // a combining accent is dropped
        {"\xef\xbb\xbfhi", "HI", 0},       // byte order mark
        {"a\xc2\xa0"
         "b\xe2\x80\x83"
         "c",
         "A B C", 0},                      // no-break and em spaces
        {"\xce\xb1\xce\xb2 ok", "OK", 2},  // Greek has no code here
        {"x\xff"
         "y\xc3",
         "XY", 2},                          // not UTF-8; cut off
        {"\xe0\x80\x80z", "Z", 3},          // an overlong form
        {"i\xc4\xb1I\xc4\xb0", "IIII", 0},  // the same in every locale
        {"1/2 = 0.5, ok?", "1/2 = 0.5, OK?", 0},
        {"", "", 0},
        {" \n ", "", 0},
    };
    for (const auto& c : cases) {
        std::int64_t skipped = -1;
        EXPECT_EQ(normalised(c.in, &skipped), c.out) << c.in;
        EXPECT_EQ(skipped, c.skipped) << c.in;
    }
}

// A book arrives in pieces cut anywhere, even inside a UTF-8 sequence.
TEST(Normaliser, GivesTheSameTextForAnyCutIntoPieces) {
    const std::string in =
        "Gr\xc3\xbc\xc3\x9f"
        "e aus K\xc3\xb6ln,\n  \xe2\x82\xac 5 \xf0\x9f\x98\x80 ok";
    std::int64_t wholeSkipped = 0;
    const std::string whole = normalised(in, &wholeSkipped);
    EXPECT_EQ(whole, "GRUSSE AUS KOLN, 5 OK");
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
