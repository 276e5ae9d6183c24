// Pictures of the trainer window for the README: builds the real window on
// the display it is given (scripts/screenshot.sh uses a virtual X display),
// drives a reception exercise with QTest and saves the window's pixels.
//   window_screenshots OUTPUT_FOLDER
#include "mainform.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <cstdio>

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

// Types what a listener might have heard: the first rows in lower case with
// Enter after every sixth group, and a few characters misheard.
void typeAnswer(QWidget* box, const QString& exercise) {
    QString typed = exercise.left(150).toLower();
    for (const int at : {8, 40, 41, 97}) typed[at] = typed[at] == u'e' ? u't' : u'e';
    for (qsizetype at = 0; at < typed.size(); at += 36) {
        QTest::keyClicks(box, typed.mid(at, 36));
        QTest::keyClick(box, Qt::Key_Return);
    }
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

    mainForm window;
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window_screenshots: the window was not shown\n");
        return 1;
    }
    bool ok = save(window, folder, "window-start.png");

    QTest::mouseClick(window.btn_Gen, Qt::LeftButton);
    ok = save(window, folder, "window-generated.png") && ok;

    QTest::mouseClick(window.btnStart, Qt::LeftButton);
    QTest::mouseClick(window.btnStop, Qt::LeftButton);
    window.inRichTextBox->setFocus();
    typeAnswer(window.inRichTextBox, window.rndText.value_or(QString()));
    QTest::mouseClick(window.btnCheck, Qt::LeftButton);
    ok = save(window, folder, "window-checked.png") && ok;
    return ok ? 0 : 1;
}
