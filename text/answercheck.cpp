// Checking a typed answer against the exercise text.
#include "answercheck.h"

namespace AnswerCheck {

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code units of the character starting at `i`: 2 for a surrogate pair, else 1
// (a lone surrogate counts as a character of its own).
std::ptrdiff_t charLength(std::u16string_view text, std::size_t i) {
    return isHigh(text[i]) && i + 1 < text.size() && isLow(text[i + 1]) ? 2 : 1;
}

}  // namespace

std::u16string normalise(std::u16string_view typed) {
    std::u16string out;
    out.reserve(typed.size());
    for (const char16_t c : typed) {
        if (c == u'\n' || c == u'\r') continue;
        out.push_back(c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - (u'a' - u'A')) : c);
    }
    return out;
}

Result compare(std::u16string_view typed, std::u16string_view exercise) {
    Result result;
    result.normalised = normalise(typed);
    const std::u16string_view answer = result.normalised;

    std::size_t at = 0;           // code unit in the answer
    std::size_t exAt = 0;         // code unit in the exercise
    std::ptrdiff_t compared = 0;  // characters so far
    while (at < answer.size() && compared < kComparedLength) {
        const Span mine{static_cast<std::ptrdiff_t>(at), charLength(answer, at)};
        if (exAt < exercise.size()) {
            const Span theirs{static_cast<std::ptrdiff_t>(exAt), charLength(exercise, exAt)};
            if (answer.substr(at, static_cast<std::size_t>(mine.length)) !=
                exercise.substr(exAt, static_cast<std::size_t>(theirs.length))) {
                result.mismatches.push_back({mine, theirs});
            }
            exAt += static_cast<std::size_t>(theirs.length);
        }
        at += static_cast<std::size_t>(mine.length);
        ++compared;
    }
    result.limit = compared;
    result.caret = static_cast<std::ptrdiff_t>(at);
    return result;
}

}  // namespace AnswerCheck
