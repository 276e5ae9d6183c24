// Scoring a copy: texts folded as Check folds them, error counts known by
// hand, and the banded alignment against the full table on long copies.
#include "score.h"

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

TEST(ScoringText, FoldsCaseAndWordGapsAsCheckDoes) {
    EXPECT_EQ(u32("  kmu\r\n\r\nres\t nap \n"), U"KMU RES NAP");
    EXPECT_EQ(u32("\xc3\xa9t\xc3\xa9"), U"\u00e9T\u00e9");  // only a-z change case
    EXPECT_EQ(u32("a\xff"
                  "b"),
              U"A\uFFFDB");
    EXPECT_EQ(u32(""), U"");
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

// Long copies with errors of every kind, far wider apart than the band:
// the least number of errors. With stretches missed or made up as well, the
// anchors keep what was copied right between them as matches, which may
// count a few more errors than the bare minimum (that would rather change
// the copied letters into the missed ones), never fewer.
TEST(Align, FindsTheLeastErrorsOnLongCopies) {
    std::mt19937 random(2024);
    std::uniform_int_distribution<int> letter('A', 'Z');
    for (const bool stretches : {false, true}) {
        for (const int perMille : {0, 20, 100, 250}) {
            std::u32string sent;
            for (int k = 0; k < 3000; ++k) {
                sent.push_back(k % 6 == 5 ? U' ' : static_cast<char32_t>(letter(random)));
            }
            const std::u32string copy = miscopy(sent, perMille, stretches, random);
            const Practice::Alignment a = Practice::align(sent, copy);
            const std::int64_t least = Practice::fullDistance(sent, copy);
            const std::string what =
                std::to_string(perMille) + " per mille" + (stretches ? " with stretches" : "");
            if (stretches) {
                EXPECT_GE(a.errors(), least) << what;
                EXPECT_LE(a.errors(), least + least / 20) << what;
            } else {
                EXPECT_EQ(a.errors(), least) << what;
            }
            EXPECT_EQ(a.matches + a.substitutions + a.omissions,
                      static_cast<std::int64_t>(sent.size()));
            EXPECT_EQ(a.matches + a.substitutions + a.insertions,
                      static_cast<std::int64_t>(copy.size()));
        }
    }
}

// A page not heard at all, and a long run of extra characters (up to the
// band's reach): still the least number of errors.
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
