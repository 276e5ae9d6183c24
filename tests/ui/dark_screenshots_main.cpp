// Pictures of the trainer window in its dark look for the README: the real
// window on the display it is given (scripts/screenshot.sh uses a virtual X
// display), switched to the dark look with the theme button, then a checked
// reception exercise and the transmission mode.
//   dark_screenshots OUTPUT_FOLDER
#include "mainform.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cstdio>

namespace {

bool save(QWidget& window, const QDir& folder, const char* name) {
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!window.grab().save(path)) {
        std::fprintf(stderr, "dark_screenshots: cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

// The first rows of the exercise as a listener might have typed them, with a
// few characters misheard and Enter after every sixth group.
void typeAnswer(QWidget* box, const QString& exercise) {
    QString typed = exercise.left(108).toLower();
    for (const int at : {3, 26, 27, 70}) typed[at] = typed[at] == u'e' ? u't' : u'e';
    for (qsizetype at = 0; at < typed.size(); at += 36) {
        QTest::keyClicks(box, typed.mid(at, 36));
        QTest::keyClick(box, Qt::Key_Return);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dark_screenshots OUTPUT_FOLDER\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    mainForm::prepareApplication();

    // "deda.wav" goes to a folder of its own
    QTemporaryDir work;
    if (!work.isValid() || !QDir::setCurrent(work.path())) {
        std::fprintf(stderr, "dark_screenshots: no temporary folder\n");
        return 1;
    }

    mainForm window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "dark_screenshots: the window was not shown\n");
        return 1;
    }
    QTest::mouseClick(window.btnTheme, Qt::LeftButton);

    QTest::mouseClick(window.btn_Gen, Qt::LeftButton);
    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QTest::mouseClick(window.btnStop, Qt::LeftButton);
    window.inRichTextBox->setFocus();
    typeAnswer(window.inRichTextBox, window.rndText.value_or(QString()));
    QTest::mouseClick(window.btnCheck, Qt::LeftButton);
    bool ok = save(window, folder, "window-dark-rx.png");

    QTest::mouseClick(window.rbTx, Qt::LeftButton);
    QTest::mouseClick(window.btn_Gen, Qt::LeftButton);
    ok = save(window, folder, "window-dark-tx.png") && ok;
    return ok ? 0 : 1;
}
