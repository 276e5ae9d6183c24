// The trainer's entry: one window, run until it closes. The command line is
// ignored, apart from Qt's own options (such as -platform), and handed
// unchanged to the new instance when the window restarts the program.
#include <QApplication>
#include <QStringList>

#include "mainform.h"

int main(int argc, char* argv[]) {
    // Copied before QApplication takes its own options out of argv.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    QApplication app(argc, argv);
    mainForm::prepareApplication();
    int result = 0;
    {
        mainForm window;
        window.restartArguments = arguments;
        window.show();
        result = QApplication::exec();
    }  // the window (and with it the serial port) is released here
    return result;
}
