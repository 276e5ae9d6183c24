// Fuzz target: the answer comparison with any UTF-16 answer and exercise,
// lone surrogates included. At most 300 characters are compared, every
// mismatch lies inside both texts on whole characters, the caret follows the
// last compared character, and normalising twice changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>

#include "answercheck.h"
#include "fuzz_check.h"

namespace {

bool isHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool pairAt(std::u16string_view t, std::size_t i) {
    return i + 1 < t.size() && isHigh(t[i]) && isLow(t[i + 1]);
}

// Characters (code points, a lone surrogate counting as one) in `t`.
std::ptrdiff_t characters(std::u16string_view t) {
    std::ptrdiff_t n = 0;
    for (std::size_t i = 0; i < t.size(); i += pairAt(t, i) ? 2 : 1) ++n;
    return n;
}

// `s` covers exactly one whole character of `t`.
bool isCharacter(AnswerCheck::Span s, std::u16string_view t) {
    if (s.start < 0 || s.length < 1 || s.start + s.length > static_cast<std::ptrdiff_t>(t.size())) {
        return false;
    }
    const auto i = static_cast<std::size_t>(s.start);
    if (i > 0 && pairAt(t, i - 1)) return false;  // the second half of a pair
    return s.length == (pairAt(t, i) ? 2 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte says where the answer ends; the rest are code units.
    std::u16string units;
    for (std::size_t i = 1; i + 1 < size; i += 2) {
        units.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
    }
    const std::size_t split = units.size() * data[0] / 255;
    const std::u16string_view typed = std::u16string_view(units).substr(0, split);
    const std::u16string_view exercise = std::u16string_view(units).substr(split);

    const std::u16string normal = AnswerCheck::normalise(typed);
    require(AnswerCheck::normalise(normal) == normal);
    std::size_t breaks = 0;
    for (const char16_t c : typed) breaks += c == u'\n' || c == u'\r';
    require(normal.size() == typed.size() - breaks);
    for (const char16_t c : normal) require(c != u'\n' && c != u'\r' && !(c >= u'a' && c <= u'z'));

    const AnswerCheck::Result r = AnswerCheck::compare(typed, exercise);
    require(r.normalised == normal);
    require(r.limit == std::min(AnswerCheck::kComparedLength, characters(normal)));
    require(r.caret >= 0 && r.caret <= static_cast<std::ptrdiff_t>(normal.size()));
    const std::u16string_view compared = std::u16string_view(normal).substr(0, r.caret);
    require(characters(compared) == r.limit);
    require(r.caret == 0 || !pairAt(normal, static_cast<std::size_t>(r.caret) - 1));
    require(static_cast<std::ptrdiff_t>(r.mismatches.size()) <= r.limit);
    std::ptrdiff_t lastTyped = -1, lastExercise = -1;
    for (const AnswerCheck::Mismatch& m : r.mismatches) {
        require(isCharacter(m.typed, compared) && isCharacter(m.exercise, exercise));
        require(m.typed.start > lastTyped && m.exercise.start > lastExercise);
        lastTyped = m.typed.start;
        lastExercise = m.exercise.start;
        require(normal.substr(static_cast<std::size_t>(m.typed.start),
                              static_cast<std::size_t>(m.typed.length)) !=
                exercise.substr(static_cast<std::size_t>(m.exercise.start),
                                static_cast<std::size_t>(m.exercise.length)));
    }

    // An answer that is the exercise itself has no errors.
    const AnswerCheck::Result same = AnswerCheck::compare(normal, normal);
    require(same.mismatches.empty() && same.limit == r.limit && same.caret == r.caret);
    return 0;
}
