// The Morse code table: lookups by exact byte, nothing for unknown characters.
#include "morse.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

// patternOf takes a single char and gives back the key's dot-dash string.
TEST(MorseTable, LooksUpPatternsByExactByte) {
    const struct {
        char c;
        std::string_view pattern;
    } cases[] = {{'A', ".-"},   {'0', "-----"}, {'?', "..--.."}, {',', "--..--"}, {'E', "."},
                 {'Z', "--.."}, {'/', "-..-."}, {'=', "-...-"},  {'.', ".-.-.-"}, {'9', "----."}};
    for (const auto& c : cases) {
        EXPECT_EQ(SoundBld::patternOf(c.c), c.pattern) << "character " << c.c;
    }
}

TEST(MorseTable, HasNoEntryOutsideTheKeys) {
    // The explicit length of 10 keeps the embedded zero byte and the terminating one. The
    // lower-case letters show that lookup is by exact byte and ignores case.
    for (char c : std::string("e a+!-\t\n\0", 10)) {
        EXPECT_TRUE(SoundBld::patternOf(c).empty()) << "character code " << int(c);
    }
}

TEST(MorseTable, KeysAndPatternsAreDistinct) {
    // Building sets from the key and pattern arrays collapses duplicates, so a size of 41 means
    // every entry is distinct.
    std::set<char> keys(SoundBld::mix, SoundBld::mix + SoundBld::kMorseKeys);
    std::set<std::string_view> patterns(SoundBld::codeMix,
                                        SoundBld::codeMix + SoundBld::kMorseKeys);
    EXPECT_EQ(keys.size(), 41u);
    EXPECT_EQ(patterns.size(), 41u);
    // The end pattern must differ from every character's pattern.
    EXPECT_EQ(patterns.count(SoundBld::endPattern), 0u);
    // The key array's order is checked in full, and the pattern array is indexed in that same
    // order.
    EXPECT_EQ(std::string(SoundBld::mix, SoundBld::kMorseKeys),
              "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?=.,");
}
