// Scoring a copy: texts folded as Check folds them, error counts known by
// hand, and the alignment against the full table: long copies, Koch lessons
// of two and three characters with stretches missed or made up, copies that
// share nothing with the text, and small random cases of every kind.
#include "score.h"
#include "alphabet.h"

#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

std::u32string u32(std::string_view s) { return Practice::scoringText(s); }

std::string shown(const std::u32string& s) {
    std::string out;
    for (const char32_t c : s) out += c == Practice::kNothing ? "_" : Practice::utf8Of(c);
    return out;
}

// A copy of `sent` as a learner might make it: each character missed,
// changed or doubled with the given chance (in thousandths), and now and
// then a run of missed or of extra characters.
std::u32string miscopy(const std::u32string& sent, int perMille, bool stretches,
                       std::mt19937& random) {
    std::u32string copy;
    std::uniform_int_distribution<int> roll(0, 999);
    std::uniform_int_distribution<int> letter('A', 'Z');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        const int r = roll(random);
        if (r < perMille / 3) continue;  // missed
        if (r < 2 * perMille / 3)
            copy.push_back(static_cast<char32_t>(letter(random)));  // changed
        else
            copy.push_back(sent[i]);
        if (r >= 2 * perMille / 3 && r < perMille)
            copy.push_back(static_cast<char32_t>(letter(random)));
        if (stretches && r == 999) i += 40;                // a stretch not heard
        if (stretches && r == 998) copy.append(60, U'E');  // a stretch of noise taken for dits
    }
    return copy;
}

}  // namespace

TEST(ScoringText, FoldsCaseAndWordGapsInEveryAlphabet) {
    EXPECT_EQ(u32("  kmu\r\n\r\nres\t nap \n"), U"KMU RES NAP");
    EXPECT_EQ(u32("\xc3\xa9t\xc3\xa9"), U"\u00c9T\u00c9");
    EXPECT_EQ(u32("e\xcc\x81"), U"\u00c9");                               // a letter and its accent
    EXPECT_EQ(u32("\xce\xb1\xcf\x82 \xd0\xb6"), U"\u0391\u03a3 \u0416");  // Greek, Cyrillic
    EXPECT_EQ(u32("a\xff"
                  "b"),
              U"A\uFFFDB");
    EXPECT_EQ(u32(""), U"");
}

// A prosign is one symbol: one error when it is copied as another, or as
// the character that shares its code.
TEST(ScoringText, CountsAProsignAsOneSymbol) {
    const std::u32string ar = u32("<ar> k");
    ASSERT_EQ(ar.size(), 3u);
    EXPECT_EQ(Practice::utf8Of(ar[0]), "<AR>");
    EXPECT_EQ(ar[0], u32("<AR>")[0]);
    EXPECT_EQ(Practice::editDistance(ar, u32("<SK> K")), 1);
    EXPECT_EQ(Practice::editDistance(ar, u32("+ K")), 1);
    EXPECT_EQ(Practice::editDistance(ar, u32("AR K")), 2);
    Practice::ScoringTexts texts;
    texts.setSent("<AR> \xd0\x96 <SK>");
    texts.setCopy("<ar> \xd0\xb6 <KN>");
    EXPECT_EQ(texts.distance(), 1);
}

// A long text is read in blocks; the blocks change nothing, even where a
// text has no blank to cut at.
TEST(ScoringText, ReadsALongTextInBlocksAsAWhole) {
    std::string text;
    std::u32string expected;
    const char32_t ar = u32("<AR>")[0];
    for (int k = 0; k < 30000; ++k) {
        text += "<AR>\xe3\x82\xab\xe6\xbc\xa2 e\xcc\x81\xc3\xa4 ";
        expected += std::u32string{ar, U'\u30ab', U'\u6f22', U' ', U'\u00c9', U'\u00c4', U' '};
    }
    expected.pop_back();
    EXPECT_EQ(Practice::scoringText(text), expected);
    std::string kana;
    for (int k = 0; k < 100000; ++k) kana += k % 7 ? "\xe3\x82\xab" : "<AR>\xe3\x80\x80";
    const std::u32string heard = Practice::scoringText(kana);
    std::u32string want;
    for (int k = 0; k < 100000; ++k)
        want += k % 7 ? std::u32string{U'\u30ab'} : std::u32string{ar, U' '};
    EXPECT_EQ(heard, want);  // an ideographic space is a word gap too

    // ASCII is read without Alphabet::splitForComparing, to the same result
    for (const char* t : {"a<ar>b <AR><sk> <A R> <> <<KN> <TOOLONGPROSIGN> x<b>y <BT", "\x01 ~#"}) {
        std::u32string split;
        for (const std::string& unit : Alphabet::splitForComparing(t)) {
            split.push_back(unit.size() == 1 ? static_cast<char32_t>(unit[0]) : u32(unit)[0]);
        }
        EXPECT_EQ(u32(t), split) << t;
    }
}

TEST(Align, CountsEachKindOfErrorOnce) {
    const struct {
        const char* sent;
        const char* copy;
        std::int64_t substitutions;
        std::int64_t omissions;
        std::int64_t insertions;
        const char* alignedCopy;  // the copy as aligned, _ for nothing
    } cases[] = {
        {"PARIS", "PARIS", 0, 0, 0, "PARIS"},
        {"PARIS", "paris", 0, 0, 0, "PARIS"},
        {"PARIS", "PRIS", 0, 1, 0, "P_RIS"},  // one missed letter is one error
        {"PARIS", "PAARIS", 0, 0, 1, nullptr},
        {"PARIS", "PAPIS", 1, 0, 0, "PAPIS"},
        {"KMU RES", "KMURES", 0, 1, 0, "KMU_RES"},  // a missed word gap
        {"KMU RES", "KM U RES", 0, 0, 1, "KM U RES"},
        {"KMU RES", "KMU\nRES", 0, 0, 0, "KMU RES"},
        {"KMURE SNAPT LWIJZ", "kmre snaapt lwxjz", 1, 1, 1, nullptr},
        {"ABC", "", 0, 3, 0, "___"},
        {"ABC", "XYZABC", 0, 0, 3, "XYZABC"},
        {"ABCDEF", "ABC", 0, 3, 0, "ABC___"},
    };
    for (const auto& c : cases) {
        const Practice::Alignment a = Practice::align(u32(c.sent), u32(c.copy));
        EXPECT_EQ(a.substitutions, c.substitutions) << c.sent << " / " << c.copy;
        EXPECT_EQ(a.omissions, c.omissions) << c.sent << " / " << c.copy;
        EXPECT_EQ(a.insertions, c.insertions) << c.sent << " / " << c.copy;
        EXPECT_EQ(a.errors(), Practice::fullDistance(u32(c.sent), u32(c.copy)));
        ASSERT_EQ(a.sent.size(), a.copy.size());
        // the aligned texts are the texts themselves, with gaps
        std::u32string s, cp;
        for (std::size_t k = 0; k < a.sent.size(); ++k) {
            if (a.sent[k] != Practice::kNothing) s.push_back(a.sent[k]);
            if (a.copy[k] != Practice::kNothing) cp.push_back(a.copy[k]);
        }
        EXPECT_EQ(s, u32(c.sent));
        EXPECT_EQ(cp, u32(c.copy));
        if (c.alignedCopy) {
            EXPECT_EQ(shown(a.copy), c.alignedCopy) << c.sent << " / " << c.copy;
        }
    }
}

namespace {

// The alignment is a way through both texts: each character once, in
// order, and its counts add up.
void expectWellFormed(const Practice::Alignment& a, const std::u32string& sent,
                      const std::u32string& copy, const std::string& what) {
    ASSERT_EQ(a.sent.size(), a.copy.size()) << what;
    std::u32string s, c;
    std::int64_t matches = 0;
    for (std::size_t k = 0; k < a.sent.size(); ++k) {
        ASSERT_FALSE(a.sent[k] == Practice::kNothing && a.copy[k] == Practice::kNothing) << what;
        if (a.sent[k] != Practice::kNothing) s.push_back(a.sent[k]);
        if (a.copy[k] != Practice::kNothing) c.push_back(a.copy[k]);
        if (a.sent[k] == a.copy[k]) ++matches;
    }
    EXPECT_EQ(s, sent) << what;
    EXPECT_EQ(c, copy) << what;
    EXPECT_EQ(matches, a.matches) << what;
    EXPECT_EQ(a.matches + a.substitutions + a.omissions, static_cast<std::int64_t>(sent.size()));
    EXPECT_EQ(a.matches + a.substitutions + a.insertions, static_cast<std::int64_t>(copy.size()));
}

// Groups of five of the first `lesson` Koch characters.
std::u32string kochText(int groups, int lesson, std::mt19937& random) {
    const std::u32string order = U"KMURESNAPTLWI.JZ=FOY,VG5/Q92H38B?47C1D60X";
    std::uniform_int_distribution<int> pick(0, lesson - 1);
    std::u32string text;
    for (int g = 0; g < groups; ++g) {
        if (g > 0) text.push_back(U' ');
        for (int k = 0; k < 5; ++k) text.push_back(order[static_cast<std::size_t>(pick(random))]);
    }
    return text;
}

std::u32string randomText(std::size_t length, int alphabet, std::mt19937& random) {
    std::uniform_int_distribution<int> pick(0, alphabet - 1);
    std::u32string text;
    for (std::size_t k = 0; k < length; ++k)
        text.push_back(U'A' + static_cast<char32_t>(pick(random)));
    return text;
}

}  // namespace

// The count is the edit distance and the alignment one of the best, on the
// copies that a learner makes and on those that defeat a shortcut: Koch
// lessons of two and three characters (few distinct stretches to hold on
// to) with stretches missed or made up, periodic texts, copies sharing
// nothing with the text.
TEST(Align, CountsTheEditDistanceOnHardCopies) {
    std::mt19937 random(17);
    struct Case {
        std::string name;
        std::u32string sent;
        std::u32string copy;
        std::int64_t distance;  // -1: the full table's
    };
    std::vector<Case> cases;
    {
        const std::u32string koch = kochText(600, 2, random);  // 3599 characters
        cases.push_back(
            {"Koch 2, 100 missed", koch, koch.substr(0, 1500) + koch.substr(1600), 100});
        std::u32string inserted = koch;
        inserted.insert(1200, randomText(250, 2, random));
        cases.push_back({"Koch 2, 250 made up", koch, inserted, -1});
        const std::u32string koch400 = kochText(400, 2, random);
        cases.push_back(
            {"Koch 2, 190 missed", koch400, koch400.substr(0, 700) + koch400.substr(890), 190});
        std::u32string both = koch.substr(0, 900) + koch.substr(1400);
        both.insert(2000, randomText(300, 2, random));
        cases.push_back({"Koch 2, 500 missed and 300 made up", koch, both, -1});
        std::u32string changed = koch;
        for (std::size_t k = 0; k < changed.size(); k += 7)
            changed[k] = changed[k] == U'K' ? U'M' : U'K';
        cases.push_back({"Koch 2, every seventh changed", koch, changed, -1});
    }
    {
        const std::u32string koch = kochText(500, 3, random);
        std::u32string copy = koch.substr(0, 400) + koch.substr(401, 1000) + koch.substr(1901);
        copy.insert(2000, std::u32string(120, U'E'));
        cases.push_back({"Koch 3, stretches missed and made up", koch, copy, -1});
        cases.push_back({"Koch 41, 1 missed", kochText(500, 41, random), U"", -1});
        cases.back().copy = cases.back().sent.substr(0, 1000) + cases.back().sent.substr(1001);
    }
    cases.push_back(
        {"E x 1000 against random", std::u32string(1000, U'E'), randomText(1000, 41, random), -1});
    cases.push_back(
        {"random against E x 1000", randomText(1000, 41, random), std::u32string(1000, U'E'), -1});
    cases.push_back({"nothing shared", randomText(800, 10, random), U"", 800});
    {
        std::u32string other = randomText(900, 10, random);
        for (char32_t& c : other) c += 20;  // other letters
        cases.push_back({"other letters", randomText(800, 10, random), other, 900});
    }
    {
        std::u32string periodic;
        for (int k = 0; k < 2000; ++k) periodic += U"PARIS ";
        cases.push_back({"periodic, shifted", periodic, periodic.substr(3) + U"PAR", 6});
        std::u32string dropped = periodic.substr(0, 3000) + periodic.substr(3600);
        cases.push_back({"periodic, a hundred words missed", periodic, dropped, -1});
    }
    for (const Case& c : cases) {
        const std::int64_t least = Practice::fullDistance(c.sent, c.copy);
        if (c.distance >= 0) {
            EXPECT_EQ(least, c.distance) << c.name;
        }
        const Practice::Alignment a = Practice::align(c.sent, c.copy);
        EXPECT_EQ(a.errors(), least) << c.name;
        EXPECT_EQ(Practice::editDistance(c.sent, c.copy), least) << c.name;
        expectWellFormed(a, c.sent, c.copy, c.name);
    }
}

// Small random cases of every kind (alphabets of 1 to 41 characters, every
// mix of errors, one text empty) against the full table.
TEST(Align, CountsTheEditDistanceOnSmallRandomCases) {
    std::mt19937 random(200);
    for (int k = 0; k < 200; ++k) {
        const int alphabet = 1 + k % 41;
        const std::u32string sent = randomText(random() % 60, alphabet, random);
        std::u32string copy;
        if (k % 4 == 0) {
            copy = randomText(random() % 60, alphabet, random);
        } else {
            copy = miscopy(sent, static_cast<int>(random() % 1000), k % 4 == 3, random);
        }
        const std::string what = "case " + std::to_string(k);
        const Practice::Alignment a = Practice::align(sent, copy);
        EXPECT_EQ(a.errors(), Practice::fullDistance(sent, copy)) << what;
        expectWellFormed(a, sent, copy, what);
    }
}

// Long copies with errors of every kind, and stretches missed or made up.
TEST(Align, FindsTheLeastErrorsOnLongCopies) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> letter('A', 'Z');
    for (const bool stretches : {false, true}) {
        for (const int perMille : {0, 20, 100, 250, 600}) {
            std::u32string sent;
            for (int k = 0; k < 3000; ++k) {
                sent.push_back(k % 6 == 5 ? U' ' : static_cast<char32_t>(letter(random)));
            }
            const std::u32string copy = miscopy(sent, perMille, stretches, random);
            const Practice::Alignment a = Practice::align(sent, copy);
            const std::string what =
                std::to_string(perMille) + " per mille" + (stretches ? " with stretches" : "");
            EXPECT_EQ(a.errors(), Practice::fullDistance(sent, copy)) << what;
            expectWellFormed(a, sent, copy, what);
        }
    }
}

// Copies long enough that the parts of a split take over columns kept by
// the pass before them (parts of 8192 columns and more).
TEST(Align, FindsTheLeastErrorsOnVeryLongCopies) {
    std::mt19937 random(99);
    std::uniform_int_distribution<int> letter('A', 'Z');
    for (const int perMille : {30, 250}) {
        std::u32string sent;
        for (int k = 0; k < 20000; ++k) {
            sent.push_back(k % 6 == 5 ? U' ' : static_cast<char32_t>(letter(random)));
        }
        const std::u32string copy = miscopy(sent, perMille, true, random);
        const Practice::Alignment a = Practice::align(sent, copy);
        const std::string what = std::to_string(perMille) + " per mille";
        EXPECT_EQ(a.errors(), Practice::fullDistance(sent, copy)) << what;
        expectWellFormed(a, sent, copy, what);
    }
}

// Copies long enough to be aligned on several threads at once, each part
// marking its own characters, some of them in the same machine word as the
// part beside it.
TEST(Align, FindsTheLeastErrorsOnCopiesAlignedOnSeveralThreads) {
    std::mt19937 random(31);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::u32string sent;
    for (int k = 0; k < 160000; ++k) {
        sent.push_back(k % 6 == 5 ? U' ' : static_cast<char32_t>(letter(random)));
    }
    const std::u32string copy = miscopy(sent, 40, true, random);
    const Practice::Alignment a = Practice::align(sent, copy);
    EXPECT_EQ(a.errors(), Practice::editDistance(sent, copy));
    expectWellFormed(a, sent, copy, "160,000 characters");
}

// A page not heard at all, and a long run of extra characters.
TEST(Align, FollowsLongStretchesMissedOrAdded) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::u32string sent;
    for (int k = 0; k < 4000; ++k)
        sent.push_back(k % 6 == 5 ? U' ' : static_cast<char32_t>(letter(random)));
    std::u32string copy = sent.substr(0, 1000) + sent.substr(2500);  // 1500 missed
    copy.insert(2000, std::u32string(140, U'E'));                    // 140 made up
    const Practice::Alignment a = Practice::align(sent, copy);
    EXPECT_EQ(a.omissions, 1500);
    EXPECT_EQ(a.insertions, 140);
    EXPECT_EQ(a.errors(), Practice::fullDistance(sent, copy));
}

// A NUL or an escape character is a character like any other: an error
// where it was not sent, and never taken for "no character".
TEST(Align, TakesNulAndControlCharactersAsCharacters) {
    const std::u32string sent = U"KMKMK";
    const std::u32string copy{U'K', U'\0', U'K', U'\x1b', U'K'};
    const Practice::Alignment a = Practice::align(sent, copy);
    EXPECT_EQ(a.substitutions, 2);
    EXPECT_EQ(a.copy, copy);
}

// Texts of more than 256 distinct characters take four bytes a character;
// the count is the same.
TEST(ScoringTexts, AlignsTextsOfAnyAlphabet) {
    std::mt19937 random(3);
    std::string sent, copy;
    for (int k = 0; k < 600; ++k) {
        sent += Practice::utf8Of(0x4E00 + static_cast<char32_t>(random() % 400));
        copy += k % 9 == 0 ? "x" : Practice::utf8Of(0x4E00 + static_cast<char32_t>(random() % 400));
    }
    Practice::ScoringTexts texts;
    texts.setSent(sent);
    texts.setCopy(copy);
    const std::int64_t least =
        Practice::fullDistance(Practice::scoringText(sent), Practice::scoringText(copy));
    EXPECT_EQ(texts.distance(), least);
    EXPECT_EQ(Practice::countEdits(texts, texts.align()).errors(), least);
    EXPECT_EQ(texts.sent(0), Practice::scoringText(sent)[0]);
}

// The count is the same on both sides of each alphabet size where a
// character's code takes one bit more (64 and 65 characters, 128 and 129),
// up to a byte a character (256) and beyond it (257, 1000): long enough
// copies, with every kind of error, for the columns to be computed eight at
// a time.
TEST(ScoringTexts, CountsExactlyAtEveryCodeWidth) {
    std::mt19937 random(65);
    for (const int alphabet : {2, 3, 64, 65, 128, 129, 256, 257, 1000}) {
        std::uniform_int_distribution<int> pick(0, alphabet - 1);
        std::uniform_int_distribution<int> roll(0, 99);
        const auto character = [](int k) { return static_cast<char32_t>(0x4E00 + k); };
        std::u32string sent;
        std::u32string copy;
        for (int k = 0; k < 4000; ++k) {
            // every character once first, so that all of them are coded
            sent.push_back(character(k < alphabet ? k : pick(random)));
            const int r = roll(random);
            if (r < 8) continue;                                             // missed
            copy.push_back(r < 16 ? character(pick(random)) : sent.back());  // changed
            if (r >= 92) copy.push_back(character(pick(random)));            // one more
        }
        const std::string what = std::to_string(alphabet) + " characters";
        std::string sentUtf8;
        std::string copyUtf8;
        for (const char32_t c : sent) sentUtf8 += Practice::utf8Of(c);
        for (const char32_t c : copy) copyUtf8 += Practice::utf8Of(c);
        Practice::ScoringTexts texts;
        texts.setSent(sentUtf8);
        texts.setCopy(copyUtf8);
        const std::int64_t least = Practice::fullDistance(sent, copy);
        EXPECT_EQ(texts.distance(), least) << what;
        EXPECT_EQ(Practice::countEdits(texts, texts.align()).errors(), least) << what;
        EXPECT_EQ(Practice::align(sent, copy).errors(), least) << what;
    }
}

// The printed figure is rounded down, so that it agrees with the pass mark:
// 89.96 % shows as 89.9, not as 90.0.
TEST(Accuracy, IsRoundedDownToAgreeWithThePassMark) {
    EXPECT_EQ(Practice::accuracyRoundedDown(2499, 250, 1), 899);  // 89.996 %
    EXPECT_EQ(Practice::accuracyRoundedDown(2499, 250, 2), 8999);
    EXPECT_EQ(Practice::accuracyRoundedDown(300, 30, 1), 900);
    EXPECT_EQ(Practice::accuracyRoundedDown(3, 0, 1), 1000);
    EXPECT_EQ(Practice::accuracyRoundedDown(3, 1, 1), 666);
    EXPECT_EQ(Practice::accuracyRoundedDown(10, 25, 1), 0);
    EXPECT_EQ(Practice::accuracyRoundedDown(0, 0, 1), 0);
}

TEST(Accuracy, IsTheShareOfSentCharactersLeftWithoutError) {
    EXPECT_DOUBLE_EQ(Practice::accuracyPercent(300, 0), 100.0);
    EXPECT_DOUBLE_EQ(Practice::accuracyPercent(300, 30), 90.0);
    EXPECT_DOUBLE_EQ(Practice::accuracyPercent(10, 25), 0.0);  // never below 0
    EXPECT_DOUBLE_EQ(Practice::accuracyPercent(0, 0), 0.0);
}

TEST(Confusions, ListTheMostFrequentErrorsFirst) {
    const Practice::Alignment a =
        Practice::align(u32("SHE SEES HIS SHOES"), u32("HHE SEE HIS HHOES"));
    const auto top = Practice::confusions(a, 2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0], (Practice::Confusion{U'S', U'H', 2}));
    EXPECT_EQ(top[1], (Practice::Confusion{U'S', Practice::kNothing, 1}));
}
