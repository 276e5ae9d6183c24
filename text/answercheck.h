// Checking a typed answer against the exercise text: pure functions on
// UTF-16 text (the window's text boxes hold UTF-16), no widgets.
//
// The typed text is normalised (line breaks dropped, a-z upper-cased) and
// compared with the exercise position by position, without realignment, over
// at most the first 300 characters. A character is one Unicode code point, so
// a character outside the Basic Multilingual Plane (two UTF-16 code units)
// takes one position like any other and never shifts the ones after it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace AnswerCheck {

// Characters compared at most: the length of an exercise text.
inline constexpr std::ptrdiff_t kComparedLength = 300;

// One character of a text as a range of UTF-16 code units (the text boxes'
// cursor positions).
struct Span {
    std::ptrdiff_t start = 0;
    std::ptrdiff_t length = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// A position at which the answer and the exercise differ.
struct Mismatch {
    Span typed;     // in the normalised answer
    Span exercise;  // in the exercise text
    friend bool operator==(const Mismatch&, const Mismatch&) = default;
};

struct Result {
    std::u16string normalised;  // what the input box shows after the check
    std::ptrdiff_t limit = 0;   // characters compared: min(300, characters of `normalised`)
    std::ptrdiff_t caret = 0;   // code-unit offset in `normalised` just after character `limit`
    std::vector<Mismatch> mismatches;  // in increasing position; their number is the error count
};

// The typed text as it is compared: every CR and LF dropped, a-z turned into
// A-Z, every other character kept as it is. The same in every locale.
std::u16string normalise(std::u16string_view typed);

// Compares the normalised `typed` with `exercise`. Positions past the end of
// the exercise (none before the first exercise) are not compared.
Result compare(std::u16string_view typed, std::u16string_view exercise);

}  // namespace AnswerCheck
