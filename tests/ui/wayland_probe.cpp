// The real window on a Wayland compositor (run by scripts/wayland-check.sh):
// shows it, asks the compositor to maximize it, as the title bar's maximize
// button does, and waits until a frame has been drawn in the maximized
// state and the compositor has answered the next one. A compositor that
// refuses what Qt sends ends the connection, and with it this program.
// Prints the desktop file name the window gives the desktop (its app_id).
#include "mainform.h"

#include <QApplication>
#include <QTest>
#include <QWindow>

#include <cstdio>

namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    mainForm::prepareApplication();
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        std::fprintf(stderr, "wayland_probe: not on Wayland (platform %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    mainForm w;
    PaintCounter counter;
    w.installEventFilter(&counter);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 20000)) {
        std::fprintf(stderr, "wayland_probe: the window was never shown\n");
        return 1;
    }
    std::printf("app_id %s\n", qPrintable(QGuiApplication::desktopFileName()));
    std::fflush(stdout);

    w.windowHandle()->setWindowStates(Qt::WindowMaximized);
    if (!QTest::qWaitFor([&] { return w.windowHandle()->windowStates() & Qt::WindowMaximized; },
                         20000)) {
        std::printf("maximize refused by the compositor\n");
        return 0;
    }
    // two frames in the maximized state: the compositor took the first
    for (int frame = 0; frame < 2; ++frame) {
        const int before = counter.paints;
        w.update();
        if (!QTest::qWaitFor([&] { return counter.paints > before; }, 20000)) {
            std::fprintf(stderr, "wayland_probe: no frame after the maximize\n");
            return 1;
        }
    }
    std::printf("maximized %dx%d, still running\n", w.width(), w.height());
    return 0;
}
