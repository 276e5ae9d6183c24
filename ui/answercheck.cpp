// Checking a typed answer against the exercise text.
#include "answercheck.h"

namespace AnswerCheck {

namespace {

// Code units of the character starting at `i`: 2 for a surrogate pair, else 1
// (a lone surrogate counts as a character of its own).
qsizetype charLength(QStringView text, qsizetype i) {
    return text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
}

}  // namespace

QString normalise(QStringView typed) {
    QString out;
    out.reserve(typed.size());
    for (const QChar ch : typed) {
        const char16_t c = ch.unicode();
        if (c == u'\n' || c == u'\r') continue;
        out.append(c >= u'a' && c <= u'z' ? QChar(c - (u'a' - u'A')) : ch);
    }
    return out;
}

Result compare(QStringView typed, QStringView exercise) {
    Result result;
    result.normalised = normalise(typed);
    const QStringView answer = result.normalised;

    qsizetype at = 0;        // code unit in the answer
    qsizetype exAt = 0;      // code unit in the exercise
    qsizetype compared = 0;  // characters so far
    while (at < answer.size() && compared < kComparedLength) {
        const Span mine{at, charLength(answer, at)};
        if (exAt < exercise.size()) {
            const Span theirs{exAt, charLength(exercise, exAt)};
            if (answer.sliced(mine.start, mine.length) !=
                exercise.sliced(theirs.start, theirs.length)) {
                result.mismatches.push_back({mine, theirs});
            }
            exAt += theirs.length;
        }
        at += mine.length;
        ++compared;
    }
    result.limit = compared;
    result.caret = at;
    return result;
}

}  // namespace AnswerCheck
