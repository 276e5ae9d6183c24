// Checking a typed answer against the exercise text: pure functions, no widgets.
//
// The typed text is normalised (line breaks dropped, a-z upper-cased) and
// compared with the exercise position by position, without realignment, over
// at most the first 300 characters. A character is one Unicode code point, so
// a character outside the Basic Multilingual Plane (two UTF-16 code units)
// takes one position like any other and never shifts the ones after it.
#pragma once

#include <QString>
#include <QStringView>

#include <vector>

namespace AnswerCheck {

// Characters compared at most: the length of an exercise text.
inline constexpr qsizetype kComparedLength = 300;

// One character of a text as a range of UTF-16 code units (QString and
// QTextCursor positions).
struct Span {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// A position at which the answer and the exercise differ.
struct Mismatch {
    Span typed;     // in the normalised answer
    Span exercise;  // in the exercise text
    friend bool operator==(const Mismatch&, const Mismatch&) = default;
};

struct Result {
    QString normalised;   // what the input box shows after the check
    qsizetype limit = 0;  // characters compared: min(300, characters of `normalised`)
    qsizetype caret = 0;  // code-unit offset in `normalised` just after character `limit`
    std::vector<Mismatch> mismatches;  // in increasing position; their number is the error count
};

// The typed text as it is compared: every CR and LF dropped, a-z turned into
// A-Z, every other character kept as it is. The same in every locale.
QString normalise(QStringView typed);

// Compares the normalised `typed` with `exercise`. Positions past the end of
// the exercise (none before the first exercise) are not compared.
Result compare(QStringView typed, QStringView exercise);

}  // namespace AnswerCheck
