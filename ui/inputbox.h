// The input box: the window's text box for the answer, with a bound on what
// it holds, so that no paste or flood from the key decoder can freeze the
// window or fill its memory.
#pragma once

#include <QStringView>
#include <QTextEdit>

#include <functional>

class QKeyEvent;
class QMimeData;

// A QTextEdit that takes at most kMaxCharacters characters from a paste, a
// drop, a typed key or the window's own appends (room()); what would go past
// the bound is
// left out, and onFull is called the first time that happens since the box
// was last empty. Check compares only the first 300 characters, so the bound
// is far above any answer.
//
// Laying out a paragraph costs Qt time that grows with the square of its
// longest word (a word longer than a line is measured to its end for every
// line it fills). While the box holds a word longer than kLongWord the box
// wraps at any character, which costs the same for every line; otherwise it
// wraps at word boundaries as usual (words are never that long in a drill).
class InputBox : public QTextEdit {
public:
    static constexpr int kMaxCharacters = 100'000;
    static constexpr int kLongWord = 1'000;

    explicit InputBox(QWidget* parent = nullptr);

    // Characters held (a line break counts as one).
    int length() const;
    // Characters the box can still take.
    int room() const { return kMaxCharacters - length() > 0 ? kMaxCharacters - length() : 0; }
    // Records that text was left out: calls onFull unless it was called
    // since the box was last empty.
    void leftOut();

    std::function<void()> onFull;

protected:
    void insertFromMimeData(const QMimeData* source) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void contentsChanged();
    bool toldFull_ = false;
};

// Whether `text` has more than `limit` characters in a row without a space,
// a tab or a line break.
bool hasWordLongerThan(QStringView text, qsizetype limit);

// The first `count` UTF-16 units of `text`, one less when the last would be
// the first half of a surrogate pair.
QString leftWhole(const QString& text, qsizetype count);
