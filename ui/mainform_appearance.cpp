// Panel swap, the dark look with restart, and the about box.
#include "mainform.h"

#include "clicklabel.h"
#include "colors.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <initializer_list>

#include "version.h"

namespace {

// Ten lines: six lines of text with an empty line after the 1st, 2nd, 3rd
// and 5th.
QString aboutText() {
    return QStringLiteral("CW Morvik Trainer v%1 (key link included)\n")
               .arg(QLatin1String(morvik::kVersion)) +
           QStringLiteral(
               "\n"
               "E-mail: morvik@example.org\n"
               "\n"
               "The CW Morvik Trainer developers\n"
               "\n"
               "Thanks to:\n"
               "A. N. Operator (N0CALL, N9CALL)\n"
               "\n"
               "December 2026");
}

// A background colour, in every state of the control.
void setBack(QWidget* widget, QPalette::ColorRole role, QRgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(role, QColor::fromRgba(colour));
    widget->setPalette(palette);
}

// A text colour for the enabled control; a disabled one keeps the style's
// greyed text, as in the start look.
void setFore(QWidget* widget, QPalette::ColorRole role, QRgb colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Active, role, QColor::fromRgba(colour));
    palette.setColor(QPalette::Inactive, role, QColor::fromRgba(colour));
    widget->setPalette(palette);
}

// A button drawn in its own colour instead of the style's face (a button that
// fills itself is drawn as its flat colour, as Generate is from the start),
// with white text.
void darkButton(QPushButton* button, QRgb face) {
    setBack(button, QPalette::Button, face);
    setFore(button, QPalette::ButtonText, Colors::White);
    button->setAutoFillBackground(true);
}

// Regular weight of the same font, a dark field and white text, for all the
// text the box already holds too: the colours and fonts of single characters
// (the marks of a Check) are dropped, so everything follows the box's own.
void darkTextBox(QTextEdit* box) {
    QFont font = box->font();
    font.setBold(false);
    box->setFont(font);
    setBack(box, QPalette::Base, Colors::DarkField);
    box->setFrameShape(QFrame::NoFrame);
    setFore(box, QPalette::Text, Colors::White);
    // a restyling, not an edit: Undo must not bring the marks back
    QTextDocument* document = box->document();
    const bool undo = document->isUndoRedoEnabled();
    document->setUndoRedoEnabled(false);
    QTextCursor all(document);
    all.select(QTextCursor::Document);
    all.setCharFormat(QTextCharFormat());
    document->setUndoRedoEnabled(undo);
}

}  // namespace

void mainForm::btnSwap_Click() {
    // The moves are relative and always len pixels: the panels stand len + 1
    // apart at the standard scale, so a swap exchanges their places.
    if (swp == 0) {
        swp = 1;
        panelTextBox->move(panelTextBox->x() + len, panelTextBox->y());
        panelRichTextBox->move(panelRichTextBox->x() - len, panelRichTextBox->y());
    } else {
        swp = 0;
        panelTextBox->move(panelTextBox->x() - len, panelTextBox->y());
        panelRichTextBox->move(panelRichTextBox->x() + len, panelRichTextBox->y());
    }
    inRichTextBox->setFocus();
}

void mainForm::btnTheme_Click() {
    if (theme == 0) {
        applyDarkLook();
        theme = 1;
        return;
    }
    restartProgram();
}

// Starts a fresh instance with the same arguments, then closes this window as
// on a normal exit (the event loop ends and the serial port is released with
// the window). The new instance is started first so that a failed start
// leaves the user with a working window instead of none.
void mainForm::restartProgram() {
    if (!restarter) {
        restarter = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
    }
    const QString program = QCoreApplication::applicationFilePath();
    const QStringList arguments = restartArguments.value_or(QCoreApplication::arguments().mid(1));
    if (!restarter(program, arguments)) {
        showWarning(
            QStringLiteral("CW Morvik Trainer"),
            QStringLiteral("The trainer could not be restarted from\n%1\n\nThis window stays open.")
                .arg(QDir::toNativeSeparators(program)));
        return;
    }
    close();
}

void mainForm::lblAbout_Click() {
    QMessageBox box(this);
    // No title: the window system would show the program's name in place of
    // an empty one, so the title is a single blank.
    box.setWindowTitle(QStringLiteral(" "));
    box.setIcon(QMessageBox::NoIcon);
    box.setTextFormat(Qt::PlainText);
    box.setText(aboutText());
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// The dark look, in a fixed order; every control keeps the rest of its look.
// Colours go through palettes, as in the start look, so they hold for hidden
// controls too and show when those appear.
void mainForm::applyDarkLook() {
    // The style draws a button's outline from the colour behind it; the
    // buttons that keep their faces keep that colour too.
    for (QPushButton* keeps : {btnTheme, btnCheck, btnSwap}) {
        setBack(keeps, QPalette::Window, keeps->palette().color(QPalette::Window).rgba());
    }
    setBack(this, QPalette::Window, Colors::Black);
    darkTextBox(rndRichTextBox);
    darkTextBox(inRichTextBox);
    setFore(lblAbout, QPalette::WindowText, Colors::White);
    for (QWidget* w : std::initializer_list<QWidget*>{
             rbRx, rbTx, lblPort, checkBoxSpace, checkBoxShow, lblMode, inLabel, lblComMessage,
             lblTX, lblRx, ctrTxt, lblErrors, wpmLabel, hzLabel}) {
        setFore(w, QPalette::WindowText, Colors::Lime);
    }
    for (QWidget* panel : {panelBoxes, panelTextBox, panelRichTextBox}) {
        setBack(panel, QPalette::Window, Colors::Black);
    }
    darkButton(btn_Gen, Colors::Blue);
    darkButton(btnStart, Colors::Green);
    darkButton(btnSearch, Colors::Blue);
    darkButton(btnOpen, Colors::Green);
    darkButton(btnClose, Colors::Red);
    darkButton(btnStop, Colors::Red);
    setFore(btnCheck, QPalette::ButtonText, Colors::Black);
    setFore(btnSwap, QPalette::ButtonText, Colors::Black);
    for (QComboBox* selector : {wpmComboBox, hzComboBox, rndComboBox}) {
        setBack(selector, QPalette::Base, Colors::DarkSelector);
    }
}
