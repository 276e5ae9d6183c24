// The window without its modules (a damaged installation): the player and
// the serial port each missing from the module folder. The window says why
// and carries on; nothing crashes. A binary of its own, since a module, once
// loaded, stays loaded.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "mainform.h"
#include "modules.h"
#include "testsupport.h"

namespace {

class MissingModules : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(empty.isValid());
        Modules::useDirectoryForTests(empty.path());
        w.showWarning = [this](const QString&, const QString& text) { warnings << text; };
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    void TearDown() override { Modules::useDirectoryForTests(QString()); }
    static void click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    QTemporaryDir empty;  // the module folder, without modules
    ScopedWorkDir work;
    mainForm w;
    QStringList warnings;
};

TEST_F(MissingModules, StartSaysThePlayerIsMissingAndTheWindowStaysAsItWas) {
    click(w.btn_Gen);
    ASSERT_TRUE(w.btnStart->isEnabled());
    for (int attempt = 0; attempt < 2; ++attempt) {  // the second try fails the same way
        click(w.btnStart);
        ASSERT_EQ(warnings.size(), attempt + 1);
        EXPECT_TRUE(warnings.back().contains(u"The sound player could not be loaded"))
            << warnings.back().toStdString();
        EXPECT_TRUE(warnings.back().contains(empty.path() + QStringLiteral("/morvik-player.so")))
            << warnings.back().toStdString();
        EXPECT_TRUE(w.btnStart->isEnabled());
        EXPECT_FALSE(w.btnStop->isEnabled());
    }
    click(w.btnCheck);  // the drill goes on without the sound
    EXPECT_EQ(warnings.size(), 2);
}

TEST_F(MissingModules, SearchAndOpenSayTheSerialPortIsMissing) {
    w.rbTx->click();
    click(w.btnSearch);
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(u"The serial port module could not be loaded"))
        << warnings[0].toStdString();
    EXPECT_EQ(w.comComboBox->count(), 0);
    // a name typed and opened without a search
    w.comComboBox->lineEdit()->setText(QStringLiteral("/dev/ttyS0"));
    QTest::keyClick(w.comComboBox->lineEdit(), Qt::Key_Return);
    click(w.btnOpen);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[1].contains(u"morvik-serialport.so")) << warnings[1].toStdString();
    EXPECT_EQ(w.serialPort, nullptr);
    EXPECT_FALSE(w.btnClose->isEnabled());
}

}  // namespace
