// The input box's bound and its wrapping of long words.
#include "inputbox.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>

InputBox::InputBox(QWidget* parent) : QTextEdit(parent) {
    // The wrap mode is chosen after each change, before Qt lays the change
    // out (contentsChange comes first).
    connect(document(), &QTextDocument::contentsChange, this, [this] { contentsChanged(); });
}

// characterCount includes the document's closing paragraph separator, so an empty box gives 1 - 1
// = 0.
int InputBox::length() const { return document()->characterCount() - 1; }

void InputBox::leftOut() {
    // toldFull_ stays set until contentsChanged sees an empty box, so onFull fires once per
    // filling.
    if (toldFull_) return;
    toldFull_ = true;
    if (onFull) onFull();
}

void InputBox::insertFromMimeData(const QMimeData* source) {
    const QString text = source->text();
    const QTextCursor cursor = textCursor();
    const int replaced = cursor.selectionEnd() - cursor.selectionStart();
    // The selection is replaced, so its units free room. For example, 99,990 held with 10 selected
    // gives fits = 100,000 - 99,980 = 20, so a 25-unit paste is cut to 20.
    const int fits = std::max(0, kMaxCharacters - (length() - replaced));
    if (text.size() <= fits) {
        QTextEdit::insertFromMimeData(source);
        return;
    }
    QMimeData cut;
    cut.setText(leftWhole(text, fits));
    QTextEdit::insertFromMimeData(&cut);
    leftOut();
}

void InputBox::keyPressEvent(QKeyEvent* event) {
    // a key that types (Enter types a line break) into a full box types nothing
    const QString typed = event->text();
    // Enter's text is "\r". Backspace, Delete and arrows give empty or non-printable text, so they
    // still work in a full box.
    const bool types = !typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == u'\r');
    if (types && !isReadOnly()) {
        const QTextCursor cursor = textCursor();
        const int replaced = cursor.selectionEnd() - cursor.selectionStart();
        if (length() - replaced + typed.size() > kMaxCharacters) {
            event->accept();
            leftOut();
            return;
        }
    }
    QTextEdit::keyPressEvent(event);
}

void InputBox::contentsChanged() {
    if (document()->isEmpty()) toldFull_ = false;
    const auto mode = hasWordLongerThan(document()->toPlainText(), kLongWord)
                          ? QTextOption::WrapAnywhere
                          : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode) setWordWrapMode(mode);
}

bool hasWordLongerThan(QStringView text, qsizetype limit) {
    // run counts UTF-16 units since the last space, tab or line break, and the loop stops at the
    // first run above limit.
    qsizetype run = 0;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == QChar::ParagraphSeparator ||
            c == QChar::LineSeparator) {
            run = 0;
        } else if (++run > limit) {
            return true;
        }
    }
    return false;
}

QString leftWhole(const QString& text, qsizetype count) {
    if (count >= text.size()) return text;
    // With count 5 and unit 4 a high surrogate, only 4 units are kept, so half a pair is never
    // inserted.
    if (count > 0 && text.at(count - 1).isHighSurrogate()) --count;
    return text.left(count);
}
