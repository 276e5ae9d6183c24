// The window's first frame on a private Xvfb display: what the first paint
// sends to the display is the whole window, as it stands once every control
// has been drawn again (the window makes that frame's memory ready before
// the display asks for the frame).
#include "mainform.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// The window as the display holds it.
QImage onDisplay(const QWidget& window) {
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage();
}

// Reads the display's copy of a window once its first paint has been sent.
class FirstFrame : public QObject {
public:
    QImage image;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            auto* window = static_cast<QWidget*>(watched);
            // after this turn of the event loop, which sends the frame
            QTimer::singleShot(0, this, [this, window] { image = onDisplay(*window); });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool seen_ = false;
};

TEST(FirstFrame, OnXIsTheWholeWindow) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    mainForm::prepareApplication();
    mainForm window;
    FirstFrame first;
    window.installEventFilter(&first);
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !first.image.isNull(); }, 10000))
        << "the window sent no frame";
    window.repaint();  // every control drawn again and sent
    const QImage settled = onDisplay(window);
    ASSERT_EQ(settled.size(), window.size());
    EXPECT_EQ(first.image, settled);
}

}  // namespace

int main(int argc, char** argv) { return runTestsOnXvfb(argc, argv, "firstframe_test"); }
