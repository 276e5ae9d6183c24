// The trainer's entry: one window, run until it closes. The command line is
// ignored (Qt reads its own options, such as -platform, from it).
#include <QApplication>

#include "mainform.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    mainForm::prepareApplication();
    int result = 0;
    {
        mainForm window;
        window.show();
        result = QApplication::exec();
    }  // the window (and with it the serial port) is released here
    return result;
}
