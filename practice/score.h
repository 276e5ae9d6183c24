// Scoring a copy against the text that was sent: an alignment by edit
// distance (substitutions, omissions, insertions, each costing one), so that
// one missed letter is one error and not every later position. Plain C++,
// no Qt, no I/O.
//
// Both texts are compared as the trainer's Check compares them, with letter
// case and line breaks not mattering: a-z count as A-Z, and a word gap is
// one character however it is typed (any run of blanks, tabs and line
// breaks is one space; none counts at the start or the end).
//
// The alignment first anchors the texts where they agree: stretches of
// kAnchorLength characters that occur once in each text, taken in the
// longest chain that runs in the same order in both. Only the stretches
// between anchors are aligned character by character, each row by row
// within a band of kBandWidth copied characters that follows the best path
// (kBandLeft of them behind it). So time and memory grow with the length,
// not with the product of the lengths, and a page missed or a run of made-
// up characters between two anchors costs what it should. Between two
// anchors the result is the exact minimum when the copy's stretch is
// shorter than the band; the tests compare it with the full table on long
// texts with errors of every kind.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Practice {

inline constexpr std::int64_t kBandWidth = 192;
inline constexpr std::int64_t kBandLeft = 40;
inline constexpr std::int64_t kAnchorLength = 8;
inline constexpr std::int64_t kAnchorTrim = 4;  // characters left at each end of a run
// Marks "no character here" in an aligned text.
inline constexpr char32_t kNothing = 0;

// The code points of `utf8`; a byte that is not UTF-8 becomes U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

// `utf8` as it is compared: code points (a byte that is not UTF-8 becomes
// U+FFFD), a-z upper-cased, word gaps folded as above.
std::u32string scoringText(std::string_view utf8);

struct Alignment {
    std::u32string sent;  // the sent text with kNothing where the copy has extra characters
    std::u32string copy;  // the copy with kNothing where it lacks characters; same length
    std::int64_t matches = 0;
    std::int64_t substitutions = 0;  // a character copied as another one
    std::int64_t omissions = 0;      // a sent character missing from the copy
    std::int64_t insertions = 0;     // a copied character that was not sent
    std::int64_t errors() const { return substitutions + omissions + insertions; }
};

Alignment align(std::u32string_view sent, std::u32string_view copy);

// The edit distance by the full table (time and memory: the product of the
// lengths); for checking `align` on small and medium texts.
std::int64_t fullDistance(std::u32string_view sent, std::u32string_view copy);

// 100 * (sent - errors) / sent, at least 0; 0 for an empty sent text.
double accuracyPercent(std::int64_t sentCharacters, std::int64_t errors);

// A kind of error and how often it happened: `sent` copied as `copied`
// (kNothing on one side for an omission or an insertion).
struct Confusion {
    char32_t sent = kNothing;
    char32_t copied = kNothing;
    std::int64_t count = 0;
    friend bool operator==(const Confusion&, const Confusion&) = default;
};

// The `most` most frequent errors, most frequent first (ties in code point order).
std::vector<Confusion> confusions(const Alignment& a, std::size_t most);

// UTF-8 of one code point (for printing).
std::string utf8Of(char32_t c);

}  // namespace Practice
