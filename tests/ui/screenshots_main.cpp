// Pictures of the trainer window for the README: the real window on the
// display it is given (scripts/screenshot.sh uses a virtual X display),
// driven with QTest, its pixels saved into OUTPUT_FOLDER:
//   window-start.png      the window as it starts
//   window-generated.png  after Generate, the exercise hidden behind asterisks
//   window-checked.png    a typed answer after Check, with its marks
//   window-dark-rx.png    a checked reception exercise in the dark look
//   window-dark-tx.png    transmission mode in the dark look
//
//   window_screenshots OUTPUT_FOLDER
#include "mainform.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cstdio>
#include <initializer_list>

namespace {

bool save(QWidget& window, const QDir& folder, const char* name) {
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "window_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

bool showWindow(mainForm& window) {
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window_screenshots: the window was not shown\n");
        return false;
    }
    return true;
}

// Plays the exercise, then types what a listener might have heard: the first
// `length` characters in lower case with Enter after every sixth group, and
// the characters at `misheard` wrong. Then Check.
void answerAndCheck(mainForm& window, qsizetype length, std::initializer_list<int> misheard) {
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QTest::mouseClick(window.btnStop, Qt::LeftButton);
    window.inRichTextBox->setFocus();
    QString typed = window.rndText.value_or(QString()).left(length).toLower();
    for (const int at : misheard) typed[at] = typed[at] == u'e' ? u't' : u'e';
    for (qsizetype at = 0; at < typed.size(); at += 36) {
        QTest::keyClicks(window.inRichTextBox, typed.mid(at, 36));
        QTest::keyClick(window.inRichTextBox, Qt::Key_Return);
    }
    QTest::mouseClick(window.btnCheck, Qt::LeftButton);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    mainForm::prepareApplication();

    // "deda.wav" goes to a folder of its own
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "window_screenshots: no temporary folder\n");
        return 1;
    }

    bool ok = true;
    {
        mainForm window;
        if (!showWindow(window)) return 1;
        ok = save(window, folder, "window-start.png") && ok;
        QTest::mouseClick(window.btn_Gen, Qt::LeftButton);
        ok = save(window, folder, "window-generated.png") && ok;
        answerAndCheck(window, 150, {8, 40, 41, 97});
        ok = save(window, folder, "window-checked.png") && ok;
    }
    {
        mainForm window;
        if (!showWindow(window)) return 1;
        QTest::mouseClick(window.btnTheme, Qt::LeftButton);
        QTest::mouseClick(window.btn_Gen, Qt::LeftButton);
        answerAndCheck(window, 108, {3, 26, 27, 70});
        ok = save(window, folder, "window-dark-rx.png") && ok;
        QTest::mouseClick(window.rbTx, Qt::LeftButton);
        QTest::mouseClick(window.btn_Gen, Qt::LeftButton);
        ok = save(window, folder, "window-dark-tx.png") && ok;
    }
    return ok ? 0 : 1;
}
