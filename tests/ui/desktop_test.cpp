// The window as a desktop shows it: a fixed left-to-right layout whatever
// the application's direction, the command buttons' height, one click on
// Generate after a typed speed, the port field showing the end of a long
// device name, and the names the desktop and a screen reader get.
#include "mainform.h"

#include "testsupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

std::string nameOf(const QWidget* widget) { return widget->objectName().toStdString(); }

// The window's own controls: those with a name of the window's.
bool isControl(const QWidget* widget) {
    return !widget->objectName().isEmpty() && !widget->objectName().startsWith(u"qt_");
}

class Desktop : public ::testing::Test {
protected:
    void showActive(mainForm& w) {
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    ScopedWorkDir work;  // "deda.wav" is written here
};

// Qt's -reverse option (or a right-to-left language) sets the application's
// direction; the window keeps its left-to-right layout and looks the same.
TEST_F(Desktop, ARightToLeftApplicationChangesNothingInTheWindow) {
    std::map<std::string, QRect> leftToRight;
    QImage leftToRightLook;
    {
        mainForm w;
        for (const QWidget* c : w.findChildren<QWidget*>()) {
            if (isControl(c)) leftToRight[nameOf(c)] = c->geometry();
        }
        leftToRightLook = w.grab().toImage();
    }
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    {
        mainForm w;
        EXPECT_EQ(w.layoutDirection(), Qt::LeftToRight);
        for (const QWidget* c : w.findChildren<QWidget*>()) {
            EXPECT_EQ(c->layoutDirection(), Qt::LeftToRight) << nameOf(c);
            if (isControl(c)) {
                EXPECT_EQ(c->geometry(), leftToRight[nameOf(c)]) << nameOf(c);
            }
        }
        EXPECT_EQ(w.grab().toImage(), leftToRightLook);
    }
    QGuiApplication::setLayoutDirection(before);
}

TEST_F(Desktop, CommandButtonsAre24PixelsHighWithTheir16PixelText) {
    mainForm w;
    for (QPushButton* button : {w.btn_Gen, w.btnStart, w.btnStop, w.btnCheck, w.btnSwap}) {
        EXPECT_EQ(button->height(), 24) << nameOf(button);
        EXPECT_EQ(QFontMetrics(button->font()).height(), 16) << nameOf(button);
        EXPECT_GE(button->width(), QFontMetrics(button->font()).horizontalAdvance(button->text()))
            << nameOf(button);
    }
}

// A speed typed into the field opens its suggestions; typed in full it is
// taken at once, so the one click on Generate that follows generates with it.
TEST_F(Desktop, OneClickOnGenerateAfterTypingASpeedGenerates) {
    mainForm w;
    showActive(w);
    QLineEdit* field = w.wpmComboBox->lineEdit();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("2"));
    QAbstractItemView* suggestions = w.wpmComboBox->completer()->popup();
    ASSERT_TRUE(QTest::qWaitFor([&] { return suggestions->isVisible(); }))
        << "the suggestions did not open";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("5"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !suggestions->isVisible(); }))
        << "the suggestions stay open over a speed typed in full";
    EXPECT_EQ(w.point_ms, 48);  // 25 wpm

    QTest::mouseClick(w.btn_Gen, Qt::LeftButton);
    ASSERT_TRUE(w.rndText.has_value()) << "the first click did not generate";
    EXPECT_EQ(w.wpmComboBox->currentText(), QStringLiteral("25"));
}

// The port field keeps its size; a name longer than it shows its end, where
// device names differ (/dev/ttyUSB10 against /dev/ttyUSB1).
TEST_F(Desktop, ThePortFieldShowsTheEndOfALongName) {
    mainForm w;
    showActive(w);
    const QSize size = w.comComboBox->size();
    QTest::mouseClick(w.rbTx, Qt::LeftButton);
    ASSERT_TRUE(w.comComboBox->isVisible());
    QLineEdit* field = w.comComboBox->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("/dev/ttyUSB10"));
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(w.lblComMessage->text(), QStringLiteral("is ready."));
    EXPECT_TRUE(w.btnOpen->hasFocus());  // Enter picked the name: the focus moved on
    EXPECT_EQ(w.comComboBox->size(), size);
    EXPECT_EQ(field->text(), QStringLiteral("/dev/ttyUSB10"));
    // the field draws from its cursor: at the end, the name's end shows
    EXPECT_EQ(field->cursorPosition(), field->text().size());
}

TEST_F(Desktop, TheDesktopKnowsTheWindowByItsMenuEntry) {
    mainForm::prepareApplication();
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.example.morvik"));
    EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
}

// The port status line is read by its text and the error counter with its
// count, both with a text interface, as notifications.
TEST_F(Desktop, TheStatusLineAndTheErrorCounterReadAsTextNotifications) {
    mainForm w;
    showActive(w);
    QTest::mouseClick(w.rbTx, Qt::LeftButton);
    QLineEdit* field = w.comComboBox->lineEdit();
    field->setFocus();
    QTest::keyClicks(field, QStringLiteral("/nonexistent/ttyMORVIK"));
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(w.btnOpen, Qt::LeftButton);
    for (QLabel* label : {w.lblComMessage, w.txtError}) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(face, nullptr);
        EXPECT_EQ(face->role(), QAccessible::Notification) << nameOf(label);
        QAccessibleTextInterface* text = face->textInterface();
        ASSERT_NE(text, nullptr) << nameOf(label);
        EXPECT_EQ(text->text(0, text->characterCount()), label->text()) << nameOf(label);
    }
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(w.lblComMessage);
    EXPECT_EQ(status->text(QAccessible::Name), w.lblComMessage->text());
    EXPECT_NE(w.lblComMessage->text(), QStringLiteral("is ready."));
    EXPECT_EQ(status->text(QAccessible::Description), QStringLiteral("Port status"));
    QAccessibleInterface* counter = QAccessible::queryAccessibleInterface(w.txtError);
    EXPECT_EQ(counter->text(QAccessible::Name), QStringLiteral("Errors: 0"));
}

}  // namespace
