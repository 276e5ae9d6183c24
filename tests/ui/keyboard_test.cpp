// The window from the keyboard alone, and what assistive technology reads:
// the tab order with every control's accessible name, a reception drill and
// a port connection by keys only, and a focus that shows in both looks.
#include "mainform.h"

#include "clicklabel.h"
#include "colors.h"
#include "ptypair.h"
#include "testsupport.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// What assistive technology reads as the control's name: its own, or for a
// selector (whose name is its text on Linux) that of the label labelling it.
QString accessibleName(QWidget* widget) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    if (face == nullptr) return {};
    if (qobject_cast<QComboBox*>(widget) != nullptr) {
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return face->text(QAccessible::Name);
}

std::string nameOf(const QWidget* widget) {
    return widget != nullptr ? widget->objectName().toStdString() : std::string("(none)");
}

class Keyboard : public ::testing::Test {
protected:
    void SetUp() override {
        w.showWarning = [this](const QString&, const QString& text) { warnings.push_back(text); };
        w.restarter = [](const QString&, const QStringList&) {
            ADD_FAILURE() << "the window restarted the program";
            return false;
        };
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    // A key as the user presses it: to the control with the focus.
    static void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        ASSERT_NE(focused(), nullptr) << "no control has the focus";
        QTest::keyClick(focused(), key, modifiers);
    }
    // Tab until `target` has the focus; fails when the tab order never reaches it.
    static void tabTo(const QWidget* target) {
        for (int i = 0; i < 40 && focused() != target; ++i) press(Qt::Key_Tab);
        ASSERT_EQ(focused(), target) << "Tab does not reach " << nameOf(target);
    }

    ScopedWorkDir work;  // "deda.wav" is written here
    mainForm w;
    std::vector<QString> warnings;
};

TEST_F(Keyboard, TabFollowsTheTabIndicesAndEveryControlHasItsName) {
    // Every control that takes the focus, shown and enabled at once (no mode
    // shows them all), in the order of the tab indices, with its name. A pair
    // of radio buttons is one stop: the arrows move between them (below).
    const std::vector<std::pair<QWidget*, const char*>> stops{
        {w.btn_Gen, "Generate"},
        {w.btnStart, "Start"},
        {w.btnStop, "Stop"},
        {w.btnCheck, "Check"},
        {w.btnSwap, "Swap panels"},
        {w.checkBoxShow, "Show text"},
        {w.checkBoxSpace, "Auto space"},
        {w.wpmComboBox, "Speed in words per minute"},
        {w.hzComboBox, "Pitch in hertz"},
        {w.rbRx, "Reception"},
        {w.comComboBox, "Serial port"},
        {w.btnSearch, "Search ports"},
        {w.btnOpen, "Open port"},
        {w.rndComboBox, "Text kind"},
        {w.rndRichTextBox, "Exercise text"},
        {w.inRichTextBox, "Your copy"},
        {w.btnClose, "Close port"},
        {w.btnTheme, "Dark look"},
    };
    for (const auto& [widget, name] : stops) {
        widget->setVisible(true);
        widget->setEnabled(true);
    }
    ASSERT_EQ(focused(), w.btn_Gen);

    std::vector<QWidget*> forward;
    do {
        forward.push_back(focused());
        press(Qt::Key_Tab);
    } while (focused() != w.btn_Gen && forward.size() <= stops.size());
    std::vector<QWidget*> backward;
    do {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        backward.insert(backward.begin(), focused());
    } while (focused() != w.btn_Gen && backward.size() <= stops.size());

    std::vector<QWidget*> expected;
    for (const auto& [widget, name] : stops) expected.push_back(widget);
    auto names = [](const std::vector<QWidget*>& chain) {
        std::string text;
        for (const QWidget* widget : chain) text += nameOf(widget) + " ";
        return text;
    };
    EXPECT_EQ(names(forward), names(expected));
    EXPECT_EQ(names(backward), names(expected));
    for (const auto& [widget, name] : stops) {
        EXPECT_EQ(accessibleName(widget), QString::fromLatin1(name)) << nameOf(widget);
    }

    // the controls the focus does not stop at
    const std::vector<std::pair<QWidget*, const char*>> others{
        {w.rbTx, "Transmission"},
        {w.lblAbout, "About"},
        {w.lblComMessage, "click search..."},  // read by its text: the status itself
        {w.txtError, "Errors: 0"},
        {w.wpmLabel, "Speed in words per minute"},
        {w.lblRx, "Control text reception."},
        {w.inLabel, "Enter text..."},
        {w.ctrTxt, "Text kind"},
    };
    for (const auto& [widget, name] : others) {
        EXPECT_EQ(accessibleName(widget), QString::fromLatin1(name)) << nameOf(widget);
    }
    // and every control of the window has a name; where the name is not
    // enough, a description
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        const QString name = widget->objectName();
        if (name.isEmpty() || name.startsWith(u"panel") || name.startsWith(u"qt_")) continue;
        EXPECT_FALSE(accessibleName(widget).isEmpty()) << nameOf(widget);
    }
    for (QWidget* widget :
         {static_cast<QWidget*>(w.btn_Gen), static_cast<QWidget*>(w.btnTheme),
          static_cast<QWidget*>(w.inRichTextBox), static_cast<QWidget*>(w.wpmComboBox)}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(face, nullptr);
        EXPECT_FALSE(face->text(QAccessible::Description).isEmpty()) << nameOf(widget);
    }
}

// A whole reception drill with keys only, in the start look and in the
// dark look (turned on from the keyboard too).
class KeyboardDrill : public Keyboard, public ::testing::WithParamInterface<bool> {};

TEST_P(KeyboardDrill, GenerateStartTypeStopCheckByKeysAlone) {
    if (GetParam()) {
        tabTo(w.btnTheme);
        press(Qt::Key_Space);
        ASSERT_EQ(w.theme, 1);
        tabTo(w.btn_Gen);
    }
    ASSERT_EQ(focused(), w.btn_Gen);
    press(Qt::Key_Space);  // Generate
    ASSERT_TRUE(w.rndText.has_value());
    ASSERT_EQ(focused(), w.btnStart);
    press(Qt::Key_Space);  // Start: the sound plays (or stays silent without a sound server)
    ASSERT_EQ(focused(), w.inRichTextBox);
    ASSERT_TRUE(w.btnStop->isEnabled());

    QString answer = w.rndText->left(12).toLower();
    answer[4] = u'#';
    QTest::keyClicks(focused(), answer);
    // Tab twice, as the README says: past the dark-look square to Stop
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), w.btnTheme);
    press(Qt::Key_Tab);
    ASSERT_EQ(focused(), w.btnStop);
    press(Qt::Key_Space);  // Stop
    EXPECT_FALSE(w.btnStop->isEnabled());
    ASSERT_EQ(focused(), w.btnCheck);  // Stop hands the focus on
    press(Qt::Key_Return);             // Check, by Enter this time
    EXPECT_EQ(w.txtError->text(), QStringLiteral("1"));
    EXPECT_EQ(accessibleName(w.txtError), QStringLiteral("Errors: 1"));
    EXPECT_EQ(w.inRichTextBox->toPlainText(), answer.toUpper());

    // and again from the start: Start is reachable, Enter replays
    tabTo(w.btnStart);
    press(Qt::Key_Enter);
    EXPECT_TRUE(w.btnStop->isEnabled());
    EXPECT_TRUE(warnings.empty());
}

INSTANTIATE_TEST_SUITE_P(BothLooks, KeyboardDrill, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Dark" : "Start"; });

TEST_F(Keyboard, ArrowsChooseTheModeAndTheSelectorsItems) {
    tabTo(w.wpmComboBox);
    press(Qt::Key_Down);  // "25"
    EXPECT_EQ(w.point_ms, 48);
    press(Qt::Key_Up);
    press(Qt::Key_Up);  // "17"
    EXPECT_EQ(w.point_ms, 70);
    tabTo(w.hzComboBox);
    press(Qt::Key_Down);
    EXPECT_EQ(w.frequency, 750);
    tabTo(w.rndComboBox);
    press(Qt::Key_Down);
    EXPECT_EQ(w.rndGen, 1);

    // the arrows choose the mode and keep the focus on the mode buttons
    tabTo(w.rbRx);
    press(Qt::Key_Right);
    EXPECT_TRUE(w.rbTx->isChecked());
    EXPECT_TRUE(w.btnSearch->isVisible());
    EXPECT_EQ(focused(), w.rbTx);
    press(Qt::Key_Left);
    EXPECT_TRUE(w.rbRx->isChecked());
    EXPECT_FALSE(w.btnSearch->isVisible());
    EXPECT_EQ(focused(), w.rbRx);
    // Tab stops at the pair's button chosen last
    press(Qt::Key_Right);
    tabTo(w.btn_Gen);
    tabTo(w.rbTx);
}

TEST_F(Keyboard, TransmissionConnectsAndClosesThePortByKeysAlone) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    tabTo(w.rbRx);
    press(Qt::Key_Right);
    ASSERT_TRUE(w.rbTx->isChecked());

    tabTo(w.btnSearch);
    press(Qt::Key_Space);
    tabTo(w.comComboBox);
    QTest::keyClicks(focused(), pty.path());
    press(Qt::Key_Return);
    EXPECT_EQ(w.lblComMessage->text(), QStringLiteral("is ready."));
    ASSERT_EQ(focused(), w.btnOpen);
    press(Qt::Key_Space);
    EXPECT_EQ(w.lblComMessage->text(), QStringLiteral("is connected."));

    tabTo(w.btn_Gen);
    press(Qt::Key_Return);
    ASSERT_TRUE(w.rndText.has_value());
    ASSERT_TRUE(pty.send(w.rndText->left(6).toLatin1()));
    QTRY_COMPARE_WITH_TIMEOUT(w.inRichTextBox->toPlainText(), w.rndText->left(6), 5000);
    tabTo(w.btnCheck);
    press(Qt::Key_Space);
    EXPECT_EQ(w.txtError->text(), QStringLiteral("0"));

    tabTo(w.btnClose);
    press(Qt::Key_Space);
    EXPECT_EQ(w.lblComMessage->text(), QStringLiteral("is closed."));
    EXPECT_TRUE(warnings.empty());
}

// ---- a focus that shows ----

double luminance(QRgb rgb) {
    auto channel = [](int value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(qRed(rgb)) + 0.7152 * channel(qGreen(rgb)) +
           0.0722 * channel(qBlue(rgb));
}

// Pixels whose colour the focus changes with a contrast of at least 3:1.
int focusPixels(QWidget* control, QWidget* elsewhere) {
    elsewhere->setFocus();
    const QImage before = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    control->setFocus();
    const QImage after = control->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            const double a = luminance(before.pixel(x, y));
            const double b = luminance(after.pixel(x, y));
            count += (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05) >= 3.0 ? 1 : 0;
        }
    }
    return count;
}

TEST_F(Keyboard, TheFocusShowsOnEveryControlInBothLooks) {
    const int flashTime = QApplication::cursorFlashTime();
    QApplication::setCursorFlashTime(0);  // a caret that does not blink
    const std::vector<QWidget*> controls{
        w.btn_Gen,        w.btnStart,      w.btnStop,     w.btnCheck,   w.btnSwap,
        w.checkBoxShow,   w.checkBoxSpace, w.wpmComboBox, w.hzComboBox, w.rbRx,
        w.rbTx,           w.comComboBox,   w.btnSearch,   w.btnOpen,    w.rndComboBox,
        w.rndRichTextBox, w.inRichTextBox, w.btnClose};
    for (QWidget* control : controls) {
        control->setVisible(true);
        control->setEnabled(true);
    }
    for (const char* look : {"start", "dark"}) {
        for (QWidget* control : controls) {
            QWidget* elsewhere = control == w.btnSwap ? w.btn_Gen : w.btnSwap;
            const int pixels = focusPixels(control, elsewhere);
            // a caret in a text field; a line at least down both sides of
            // any other control (all of the 4 x 4 theme button)
            const bool field = qobject_cast<QComboBox*>(control) != nullptr ||
                               qobject_cast<QTextEdit*>(control) != nullptr;
            EXPECT_GE(pixels, field ? 12 : 2 * control->height())
                << look << " look: " << nameOf(control);
        }
        if (w.theme == 0) w.btnTheme_Click();
    }
    QApplication::setCursorFlashTime(flashTime);
}

// The theme button stays a barely visible square of the window's start
// colour (ControlDark), focused or not, in both looks: the focus darkens it
// a shade, and never to black (on the dark look's black window it would
// vanish).
TEST_F(Keyboard, TheFocusedThemeButtonStaysABarelyVisibleSquare) {
    const QColor face = QColor::fromRgba(Colors::ControlDark);
    for (const char* look : {"start", "dark"}) {
        w.btn_Gen->setFocus();
        const QImage unfocused = w.btnTheme->grab().toImage();
        w.btnTheme->setFocus();
        ASSERT_TRUE(w.btnTheme->hasFocus());
        const QImage focused = w.btnTheme->grab().toImage();
        EXPECT_NE(focused, unfocused) << look << " look: the focus does not show";
        for (int y = 0; y < focused.height(); ++y) {
            for (int x = 0; x < focused.width(); ++x) {
                const QColor pixel = focused.pixelColor(x, y);
                EXPECT_GE(pixel.value(), face.value() * 6 / 10)
                    << look << " look at " << x << ',' << y;
                EXPECT_LE(pixel.value(), face.value()) << look << " look at " << x << ',' << y;
                EXPECT_LT(pixel.saturation(), 20) << look << " look at " << x << ',' << y;
            }
        }
        if (w.theme == 0) w.btnTheme_Click();
    }
}

}  // namespace
