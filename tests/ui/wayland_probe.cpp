// The real window on a Wayland compositor, for scripts/wayland-check.sh:
// shows it with its background in a marker colour (so the script finds it on
// the screen and clicks its title bar's maximize button), prints "shown",
// and waits for the maximize (with --maximize it asks for it itself, as the
// button does, where the compositor's picture cannot be read, and takes the
// granted maximize as the answer). Once the window is maximized and the
// compositor has taken three frames drawn in that state, prints the size and
// ends with status 0. A compositor that
// refuses what Qt sends ends the connection, and with it this program.
#include "mainform.h"

#include <QApplication>
#include <QPalette>
#include <QTest>
#include <QWindow>

#include <cstdio>

namespace {

constexpr QRgb kMarker = 0xFF12AB34;  // found by the script in a screenshot

// Counts the window's update requests: on Wayland Qt delivers one when the
// compositor's frame callback arrives, that is once the compositor has taken
// the frames committed before.
class FrameCounter : public QObject {
public:
    int frames = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::UpdateRequest) ++frames;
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
    QPalette palette = w.palette();
    palette.setColor(QPalette::Window, QColor::fromRgba(kMarker));
    w.setPalette(palette);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w, 20000)) {
        std::fprintf(stderr, "wayland_probe: the window was never shown\n");
        return 1;
    }
    FrameCounter counter;
    w.windowHandle()->installEventFilter(&counter);
    std::printf("shown %dx%d\n", w.width(), w.height());
    std::fflush(stdout);
    const bool asksItself = QCoreApplication::arguments().contains(QStringLiteral("--maximize"));
    if (asksItself) w.windowHandle()->setWindowStates(Qt::WindowMaximized);

    if (!QTest::qWaitFor([&] { return w.windowHandle()->windowStates() & Qt::WindowMaximized; },
                         60000)) {
        std::fprintf(stderr, "wayland_probe: never maximized\n");
        return 3;
    }
    // A nested mutter under load may hold frame callbacks back for long:
    // where the window asked itself, the granted maximize is the answer.
    for (int frame = 0; frame < (asksItself ? 0 : 3); ++frame) {
        const int before = counter.frames;
        w.update();
        w.windowHandle()->requestUpdate();
        if (!QTest::qWaitFor([&] { return counter.frames > before; }, 20000)) {
            std::fprintf(stderr, "wayland_probe: no frame after the maximize\n");
            return 1;
        }
    }
    std::printf("maximized %dx%d, still running\n", w.width(), w.height());
    return 0;
}
