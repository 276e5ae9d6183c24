// The word and code list: size, order and the characters its entries use.
#include "rndtext.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using RandomText::kWordCount;
using RandomText::words;

TEST(Words, HoldsTheEntriesInDrawOrder) {
    ASSERT_EQ(std::size(words), 890u);
    const std::map<int, std::string> known = {
        {0, "ALFA"},
        {24, "QSLL"},
        {215, "FM"},
        {216, "FM"},
        {498, "VVV="},
        {499, "POST OFFICE BOX"},
        {660, "HOW DO YOU DO?"},
        {738, "CHINA TOWNOLD MAN"},
        {826, "YOU, OR USSR RADIOAMATEUR"},
        {867, "WINDOWS 10EXCUSE"},
        {869, "EX YOUNG LADY, WIFE"},
        {878, "MY TRCVR IS HOME MADE 17 TUBESI DONT WANT TO WORK WITH YOU"},
        {881, "HOW DO YOU DO?"},
        {889, "HAPPY NEW YEAR"},
    };
    for (const auto& [index, entry] : known) {
        EXPECT_EQ(words[index], entry) << "index " << index;
    }
    EXPECT_EQ(std::set<std::string>(std::begin(words), std::end(words)).size(), 769u);
}

TEST(Words, UseOnlyMorseKeysAndInnerSingleSpaces) {
    std::map<char, int> marks;  // every character that is not a letter or digit
    int withSpaces = 0;
    for (int k = 0; k < kWordCount; ++k) {
        const std::string entry = words[k];
        ASSERT_FALSE(entry.empty()) << "index " << k;
        EXPECT_NE(entry.front(), ' ') << entry;
        EXPECT_NE(entry.back(), ' ') << entry;
        EXPECT_EQ(entry.find("  "), std::string::npos) << entry;
        if (entry.find(' ') != std::string::npos) ++withSpaces;
        for (char c : entry) {
            if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) continue;
            ++marks[c];
        }
    }
    EXPECT_EQ(withSpaces, 149);
    const std::map<char, int> expected = {{' ', 238}, {'?', 52}, {',', 2}, {'=', 1}};
    EXPECT_EQ(marks, expected);  // so no "/", ".", apostrophe or lower case
}
