// A window that reports when it was first on screen: started by
// startup_compare, it writes the monotonic clock (nanoseconds, the clock the
// launcher read before starting it) to standard output once its first paint
// has been handed to the display, then quits. Built as:
//   startup_trainer  the trainer's window, made as app/main.cpp makes it;
//   startup_bare     one QLabel, the least a Qt Widgets program shows;
//   startup_bare_sized  that QLabel at the trainer's size, style and
//                    background: what the window's size alone costs.
#include <QApplication>
#include <QEvent>
#include <QTimer>

#include <cstdio>
#include <ctime>

#ifdef MORVIK_STARTUP_TRAINER
#include "mainform.h"
#else
#include <QLabel>
#endif
#ifdef MORVIK_STARTUP_SIZED
#include <QPalette>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#endif

namespace {

// Waits for the window's first paint event; once the event loop has
// finished that turn (the painted frame is flushed to the display in it),
// prints the time and ends the program.
class FirstPaint : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] {
                timespec now{};
                ::clock_gettime(CLOCK_MONOTONIC, &now);
                std::printf("%lld\n",
                            static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
                std::fflush(stdout);
                QCoreApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

}  // namespace

int main(int argc, char* argv[]) {
#ifdef MORVIK_STARTUP_TRAINER
    mainForm::startPreparing();  // beside Qt connecting to the display
#endif
    QApplication app(argc, argv);
    FirstPaint probe;
#ifdef MORVIK_STARTUP_TRAINER
    mainForm::prepareApplication();
    mainForm window;
#else
    QLabel window(QStringLiteral("CW Morvik Trainer"));
#endif
#ifdef MORVIK_STARTUP_SIZED
    // as the trainer sets itself up: Fusion and its palette, the window's
    // grey background, its fixed size (752 x 456), centred on the screen
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0xA0, 0xA0, 0xA0));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.setFixedSize(752, 456);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), window.size());
        frame.moveCenter(screen->availableGeometry().center());
        window.move(frame.topLeft());
    }
#endif
    window.installEventFilter(&probe);
    window.show();
    return QApplication::exec();
}
