// The trainer's entry: one window, run until it closes. --help and --version
// are answered before Qt starts, so they need no display. Any other argument
// is ignored, apart from Qt's own options (such as -platform), and handed
// unchanged to the new instance when the window restarts the program.
#include "mainform.h"
#include "version.h"

#include <QApplication>
#include <QStringList>

#include <csignal>
#include <cstdio>
#include <string_view>

namespace {

constexpr char kUsage[] =
    "Usage: morvik [--help | --version]\n"
    "\n"
    "Opens the CW Morvik Trainer, a Morse code (CW) trainer. Each exercise's\n"
    "recording is written as deda.wav in the current folder. Other arguments\n"
    "are ignored, apart from Qt's own options such as -platform NAME.\n"
    "\n"
    "  -h, --help     show this help\n"
    "      --version  show the version\n";

// Writes `text` to standard output; exit status 0, or 1 when it could not
// be written (a closed or full output).
int print(const char* text) {
    const bool written = std::fputs(text, stdout) >= 0;
    return written && std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") return print(kUsage);
        if (arg == "--version") {
            char line[64];
            std::snprintf(line, sizeof line, "morvik %s\n", morvik::kVersion);
            return print(line);
        }
    }

    // A write past the file-size limit (ulimit -f) fails with EFBIG and the
    // window says why, instead of the signal ending the program with the
    // typed text.
    std::signal(SIGXFSZ, SIG_IGN);

    // Copied before QApplication takes its own options out of argv.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);

    mainForm::startPreparing();  // beside Qt connecting to the display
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
