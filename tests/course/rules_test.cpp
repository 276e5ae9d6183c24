// The course's rules: the level's characters, the weakest characters, the
// lesson's text (weights, every character, none beyond the level, the new
// character first), the score per character and the verdict.
#include "rules.h"

#include <algorithm>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "alphabet.h"
#include "text.h"

namespace {

std::map<char, int> countLetters(const std::string& text) {
    std::map<char, int> n;
    for (const char c : text) {
        if (c != ' ') ++n[c];
    }
    return n;
}

}  // namespace

TEST(CourseRules, LevelsFollowTheKochOrder) {
    EXPECT_EQ(Course::levelCharacters(2), "KM");
    EXPECT_EQ(Course::levelCharacters(6), "KMURES");
    EXPECT_EQ(Course::newCharacter(6), "S");
    EXPECT_EQ(Course::levelCharacters(41).size(), 41u);
    EXPECT_EQ(Course::levelAfter(6, 6, true), 7);
    EXPECT_EQ(Course::levelAfter(6, 6, false), 6);
    EXPECT_EQ(Course::levelAfter(41, 41, true), 41);
    EXPECT_EQ(Course::levelAfter(7, 6, true), 7) << "an older lesson moves nothing";
}

TEST(CourseRules, ThePassMarkIsExact) {
    EXPECT_TRUE(Course::passes(30, 3, 90.0));
    EXPECT_FALSE(Course::passes(30, 4, 90.0));
    EXPECT_TRUE(Course::passes(10, 2, 80.0));
    EXPECT_FALSE(Course::passes(7, 1, 90.0));  // 85.7 %
    EXPECT_FALSE(Course::passes(0, 0, 90.0));
}

TEST(CourseRules, TheWeakestHaveTheLowestAccuracy) {
    // At 12 characters three are weighted: R (50 %), then E (80 %), then a
    // character not heard yet before the ones heard perfectly (fewest heard).
    const std::vector<Course::CharCount> recent = {
        {"K", 10, 10}, {"M", 10, 10}, {"U", 10, 10}, {"R", 10, 5},  {"E", 10, 8}, {"S", 10, 10},
        {"N", 10, 10}, {"A", 10, 10}, {"P", 10, 10}, {"T", 10, 10}, {"L", 10, 10}};
    EXPECT_EQ(Course::weakest(12, recent), "REW");
    const struct {
        int level;
        int weighted;
    } cases[] = {{2, 0}, {3, 1}, {4, 1}, {5, 2}, {6, 2}, {7, 3}, {41, 3}};
    for (const auto& c : cases) EXPECT_EQ(Course::weightedCount(c.level), c.weighted) << c.level;
}

TEST(CourseRules, ALessonWeightsTheWeakAndKeepsEveryCharacterOfTheLevel) {
    const struct {
        int level;
        std::string weak;
        int groupLength;
        std::int64_t groups;
    } cases[] = {{2, "", 5, 50},     {3, "K", 5, 50},    {7, "NKU", 5, 50},
                 {12, "REW", 4, 60}, {41, "X0Q", 5, 10}, {41, "KMU", 1, 5}};
    for (const auto& c : cases) {
        for (std::uint64_t seed = 1; seed <= 20; ++seed) {
            const std::string text =
                Course::lessonText(c.level, c.weak, c.groupLength, c.groups, seed);
            const std::string chars = Course::levelCharacters(c.level);
            const std::string fresh = Course::newCharacter(c.level);
            // The new character on its own first.
            std::string intro;
            for (int i = 0; i < Course::kIntroductions; ++i) intro += fresh + " ";
            ASSERT_EQ(text.substr(0, intro.size()), intro) << c.level;
            const auto n = countLetters(text);
            int total = 0;
            for (const auto& [ch, k] : n) {
                EXPECT_NE(chars.find(ch), std::string::npos)
                    << ch << " is beyond level " << c.level;
                total += k;
            }
            for (const char ch : chars) EXPECT_GT(n.count(ch), 0u) << ch << " at level " << c.level;
            for (const char ch : c.weak) {
                EXPECT_GE(n.at(ch) * static_cast<int>(chars.size()), 2 * total)
                    << ch << " at level " << c.level << " seed " << seed;
            }
            // Groups of the set length after the introduction.
            const std::string groups = text.substr(intro.size());
            std::size_t at = 0;
            while (at < groups.size()) {
                const std::size_t end = std::min(groups.find(' ', at), groups.size());
                EXPECT_EQ(static_cast<int>(end - at), c.groupLength);
                at = end + 1;
            }
            EXPECT_GE(static_cast<std::int64_t>(groups.size() + 1) / (c.groupLength + 1), c.groups);
        }
    }
}

TEST(CourseRules, ALessonIsFittedToItsLength) {
    // A text's "length" here: one unit per character and gap.
    const auto length = [](std::string_view text) {
        return static_cast<std::int64_t>(text.size());
    };
    for (const std::int64_t target : {60, 300, 2000}) {
        const std::string text = Course::fitLesson(9, "KMU", 5, target, 7, length);
        EXPECT_LE(std::abs(static_cast<std::int64_t>(text.size()) - target), 6) << target;
    }
}

TEST(CourseRules, ACopyIsScoredCharacterByCharacter) {
    // R missed in both groups, S copied as E once, a T too many.
    const Course::Scored s = Course::scoreCopy("KMRUS KMRUS", "kmue kmust");
    EXPECT_EQ(s.sentCharacters, 11);
    EXPECT_EQ(s.alignment.omissions, 2);
    EXPECT_EQ(s.alignment.substitutions, 1);
    EXPECT_EQ(s.alignment.insertions, 1);
    const std::vector<Course::CharCount> expected = {
        {"K", 2, 2}, {"M", 2, 2}, {"U", 2, 2}, {"R", 2, 0}, {"S", 2, 1}};
    EXPECT_EQ(s.characters, expected);
    const auto top = Course::sumConfusions({s.confusions, s.confusions}, 5);
    ASSERT_EQ(top.size(), 1u) << "omissions and insertions are no confusion of two characters";
    EXPECT_EQ(top[0], (Course::ConfusionCount{"S", "E", 2}));
}

// A course in another alphabet: its levels follow that alphabet's Koch
// order, one symbol a character; its lessons hold the level's characters and
// no others; a copy typed in lower case scores as the upper case sent, and
// the per-character figures name the characters.
TEST(CourseRules, ACourseInEveryAlphabetKeepsToItsCharacters) {
    for (const Alphabet::Name a : Alphabet::names()) {
        SCOPED_TRACE(std::string(Alphabet::nameOf(a)));
        const std::vector<std::string> order = Alphabet::kochOrder(a);
        ASSERT_EQ(Course::lastLevel(a), static_cast<int>(order.size()));
        const std::vector<std::string> level5 = Course::symbolsOf(Course::levelCharacters(5, a));
        EXPECT_EQ(level5, std::vector<std::string>(order.begin(), order.begin() + 5));
        EXPECT_EQ(Course::newCharacter(5, a), order[4]);
        const std::string text = Course::lessonText(5, order[1], 5, 20, 7, a);
        for (const std::string& s : Practice::unitsOf(text)) {
            EXPECT_NE(std::find(level5.begin(), level5.end(), s), level5.end()) << s;
        }
        const Course::Scored s = Course::scoreCopy(text, Alphabet::fold(text), a);
        EXPECT_EQ(s.alignment.errors(), 0);
        ASSERT_FALSE(s.characters.empty());
        EXPECT_EQ(s.characters.front().character, order[0]) << "in Koch order";
    }
    // Greek and Cyrillic copied in lower case with one letter wrong.
    const Course::Scored greek = Course::scoreCopy("ΑΟΕΙ ΤΑΟΕ", "αοει τασε", Alphabet::Name::Greek);
    EXPECT_EQ(greek.alignment.errors(), 1);
    const Course::Scored cyrillic =
        Course::scoreCopy("ОАИНЕ ЕНОАИ", "оаине енаои", Alphabet::Name::Cyrillic);
    EXPECT_EQ(cyrillic.alignment.errors(), 2);
    ASSERT_FALSE(cyrillic.characters.empty());
    EXPECT_EQ(cyrillic.characters.front().character, "О");
    EXPECT_EQ(Course::sumConfusions({cyrillic.confusions}, 5, Alphabet::Name::Cyrillic).size(), 2u);
}
