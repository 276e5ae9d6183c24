// The answer check without a window: normalisation and the positional comparison.
#include "answercheck.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using AnswerCheck::Mismatch;
using AnswerCheck::Span;

// The check as the window calls it: on the text boxes' UTF-16.
std::u16string_view utf16(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

struct QtResult {
    QString normalised;
    std::ptrdiff_t limit;
    std::ptrdiff_t caret;
    std::vector<Mismatch> mismatches;
};

QtResult compare(const QString& typed, const QString& exercise) {
    AnswerCheck::Result r = AnswerCheck::compare(utf16(typed), utf16(exercise));
    return {QString::fromStdU16String(r.normalised), r.limit, r.caret, std::move(r.mismatches)};
}

QtResult compare(const char16_t* typed, const char16_t* exercise) {
    return compare(QString::fromUtf16(typed), QString::fromUtf16(exercise));
}
QtResult compare(const QString& typed, const char16_t* exercise) {
    return compare(typed, QString::fromUtf16(exercise));
}

QString normalise(const QString& typed) {
    return QString::fromStdU16String(AnswerCheck::normalise(utf16(typed)));
}
QString normalise(const char16_t* typed) { return normalise(QString::fromUtf16(typed)); }

// A 300-character exercise of 50 five-character groups.
QString exercise300() {
    QString text;
    const QString chars = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/?=.,");
    for (int group = 0; group < 50; ++group) {
        for (int i = 0; i < 5; ++i) text += chars[(group * 7 + i * 3) % chars.size()];
        text += u' ';
    }
    return text;
}

// Every `every` characters a line break of the given kind.
QString withBreaks(const QString& text, qsizetype every, const QString& lineBreak) {
    QString out;
    for (qsizetype at = 0; at < text.size(); at += every) out += text.mid(at, every) + lineBreak;
    return out;
}

std::vector<qsizetype> typedPositions(const QtResult& result) {
    std::vector<qsizetype> positions;
    for (const Mismatch& m : result.mismatches) positions.push_back(m.typed.start);
    return positions;
}

struct Case {
    const char* name;
    QString typed;
    qsizetype limit;
    qsizetype caret;
    std::vector<qsizetype> marked;  // typed positions marked (= exercise positions here)
};

TEST(AnswerCheck, ComparesPositionByPositionWithoutRealignment) {
    const QString ex = exercise300();
    QString oneWrong = ex;
    oneWrong[7] = u'#';
    const Case cases[] = {
        {"equal", ex, 300, 300, {}},
        {"lower case", ex.toLower(), 300, 300, {}},
        {"LF every 30", withBreaks(ex, 30, QStringLiteral("\n")), 300, 300, {}},
        {"CR LF every 30", withBreaks(ex, 30, QStringLiteral("\r\n")), 300, 300, {}},
        {"CR every 30", withBreaks(ex, 30, QStringLiteral("\r")), 300, 300, {}},
        {"first ten only", ex.left(10), 10, 10, {}},
        {"one wrong", oneWrong, 300, 300, {7}},
        {"320 typed, 20 past the end", ex + QStringLiteral("XXXXXXXXXXXXXXXXXXXX"), 300, 300, {}},
        {"empty", QString(), 0, 0, {}},
        {"only line breaks", QStringLiteral("\r\n\n\r"), 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = compare(c.typed, ex);
        EXPECT_EQ(result.limit, c.limit);
        EXPECT_EQ(result.caret, c.caret);
        EXPECT_EQ(typedPositions(result), c.marked);
    }
}

TEST(AnswerCheck, ABlankLeftOutMarksEveryPositionThatNoLongerLinesUp) {
    const auto result = compare(u"ABCDEFGHIJ KLMNO", u"ABCDE FGHIJ KLMNO");
    // from the left-out blank on everything stands one place early, so every
    // later position differs
    std::vector<Mismatch> expected;
    for (qsizetype at = 5; at < 16; ++at) expected.push_back({{at, 1}, {at, 1}});
    EXPECT_EQ(result.mismatches, expected);
    EXPECT_EQ(result.limit, 16);
}

TEST(AnswerCheck, NormalisingDropsLineBreaksAndUpperCasesOnlyAsciiLetters) {
    EXPECT_EQ(normalise(u"ab\ncd\r\nef\rgh"), QStringLiteral("ABCDEFGH"));
    EXPECT_EQ(normalise(u"a z{`@[ 09/?=.,"), QStringLiteral("A Z{`@[ 09/?=.,"));
    // other letters keep their form and their length
    EXPECT_EQ(normalise(u"\u00e4\u00df\u0131\u0436"),
              QString::fromUtf16(u"\u00e4\u00df\u0131\u0436"));
}

TEST(AnswerCheck, UpperCasingIsTheSameUnderATurkishLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Turkish, QLocale::Turkey));
    const char* const cLocale = std::setlocale(LC_ALL, "tr_TR.UTF-8");  // when installed
    const QString normalised = normalise(u"iI");
    QLocale::setDefault(previous);
    if (cLocale) std::setlocale(LC_ALL, "C");
    EXPECT_EQ(normalised, QStringLiteral("II"));  // not the dotted capital I
    EXPECT_TRUE(compare(u"qi", u"QI").mismatches.empty());
}

TEST(AnswerCheck, WithoutAnExerciseNothingIsCompared) {
    const auto result = compare(u"abc\ndef", u"");
    EXPECT_TRUE(result.mismatches.empty());
    EXPECT_EQ(result.normalised, QStringLiteral("ABCDEF"));
    EXPECT_EQ(result.limit, 6);
    EXPECT_EQ(result.caret, 6);
}

TEST(AnswerCheck, ACharacterOutsideTheBmpTakesOnePosition) {
    // U+1F600 is two UTF-16 code units but one character: C still lines up
    const QString typed = QString::fromUtf16(u"A\U0001F600C");
    const auto result = compare(typed, u"ABC");
    ASSERT_EQ(result.mismatches.size(), 1u);
    EXPECT_EQ(result.mismatches[0].typed, (Span{1, 2}));
    EXPECT_EQ(result.mismatches[0].exercise, (Span{1, 1}));
    EXPECT_EQ(result.limit, 3);
    EXPECT_EQ(result.caret, 4);

    // 300 such characters are 300 positions, 600 code units
    QString many;
    for (int i = 0; i < 310; ++i) many += QString::fromUtf16(u"\U0001F600");
    const auto full = compare(many, exercise300());
    EXPECT_EQ(full.limit, 300);
    EXPECT_EQ(full.caret, 600);
    EXPECT_EQ(full.mismatches.size(), 300u);
}

TEST(AnswerCheck, NonAsciiAndBrokenUtf16AreKeptAndCompared) {
    const QString typed = QString::fromUtf16(u"A\u00c4C") + QChar(0xD800) + QStringLiteral("E");
    const auto result = compare(typed, u"ABCDE");
    EXPECT_EQ(result.normalised, typed);
    EXPECT_EQ(typedPositions(result),
              (std::vector<qsizetype>{1, 3}));  // a lone surrogate is one character
    EXPECT_EQ(result.limit, 5);
}

TEST(AnswerCheck, CheckingTheNormalisedTextAgainGivesTheSameResult) {
    const QString ex = exercise300();
    QString typed = withBreaks(ex.toLower(), 30, QStringLiteral("\n"));
    typed.remove(5, 1);
    const auto first = compare(typed, ex);
    const auto second = compare(first.normalised, ex);
    EXPECT_EQ(second.normalised, first.normalised);
    EXPECT_EQ(second.mismatches, first.mismatches);
    EXPECT_FALSE(first.mismatches.empty());
}

}  // namespace
