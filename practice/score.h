// Scoring a copy against the text that was sent: an alignment by edit
// distance (substitutions, omissions, insertions, each costing one), so that
// one missed letter is one error and not every later position. Plain C++,
// no Qt, no I/O.
//
// Both texts are compared with letter case and line breaks not mattering:
// letters of every alphabet count in their folded (upper-case) form
// (Alphabet::splitForComparing), a letter and its combining accent are one
// character, a prosign in angle brackets ("<AR>") is one symbol, and a word
// gap is one character however it is typed (any run of blanks, tabs and
// line breaks is one space; none counts at the start or the end).
//
// The alignment is exact: its count is the edit distance on every input,
// and it is one of the alignments with that count. It is computed 64 cells
// at a time and only where a path within the distance can go, and traced
// back by halving, in memory that grows with the lengths of the texts, not
// with their product (levenshtein.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "levenshtein.h"

namespace Practice {

// Marks "no character here" in an aligned text: past the last code point,
// so that every character, U+0000 included, can stand in a text. A symbol
// of more than one code point (a prosign) stands as a number past it, the
// same for the life of the process; utf8Of() gives its text.
inline constexpr char32_t kNothing = 0x110000;

// The code points of `utf8`; a byte that is not UTF-8 becomes U+FFFD.
std::u32string decodeUtf8(std::string_view utf8);

// `utf8` as it is compared: symbols (a byte that is not UTF-8 becomes
// U+FFFD), letters folded, prosigns as one, word gaps folded as above.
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

// One alignment with the least number of errors.
Alignment align(std::u32string_view sent, std::u32string_view copy);

// The least number of errors (the edit distance), without the alignment.
std::int64_t editDistance(std::u32string_view sent, std::u32string_view copy);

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

// Both texts of a score, folded as scoringText() folds them and coded as
// small numbers (one for each distinct character): a byte a character while
// the texts have at most 256 distinct characters, four bytes past that. For
// long texts in little memory; each text is read from UTF-8 in one pass.
class ScoringTexts {
public:
    void setSent(std::string_view utf8);
    void setCopy(std::string_view utf8);
    std::size_t sentSize() const { return wide_ ? sent32_.size() : sent8_.size(); }
    std::size_t copySize() const { return wide_ ? copy32_.size() : copy8_.size(); }
    char32_t sent(std::size_t i) const { return alphabet_[wide_ ? sent32_[i] : sent8_[i]]; }
    char32_t copy(std::size_t i) const { return alphabet_[wide_ ? copy32_[i] : copy8_[i]]; }
    // One alignment with the least number of errors.
    EditMarks align() const;
    std::int64_t distance() const;

private:
    void set(std::string_view utf8, bool sent);
    std::uint32_t code(char32_t c);
    std::vector<char32_t> alphabet_;
    std::unordered_map<char32_t, std::uint32_t> codes_;
    bool wide_ = false;
    std::vector<std::uint8_t> sent8_, copy8_;
    std::vector<std::uint32_t> sent32_, copy32_;
};

// The counts of an alignment's edits.
struct EditCounts {
    std::int64_t matches = 0;
    std::int64_t substitutions = 0;
    std::int64_t omissions = 0;
    std::int64_t insertions = 0;
    std::int64_t errors() const { return substitutions + omissions + insertions; }
};
EditCounts countEdits(const ScoringTexts& texts, const EditMarks& marks);

// The `most` most frequent errors of an alignment of `texts`, as below.
std::vector<Confusion> confusions(const ScoringTexts& texts, const EditMarks& marks,
                                  std::size_t most);

// The accuracy in units of 10^-decimals per cent, rounded down (89.96 % is
// 899 tenths): 100 * 10^decimals * (sent - errors) / sent, at least 0; 0
// for an empty sent text. Printed figures are rounded down so that they
// agree with the pass mark: a copy passes at 90 % or more exactly, and
// then (and only then) every printed figure is 90.0 or more.
std::int64_t accuracyRoundedDown(std::int64_t sentCharacters, std::int64_t errors, int decimals);

// UTF-8 of one symbol (for printing): a code point, or a prosign's "<AR>".
std::string utf8Of(char32_t c);

}  // namespace Practice
