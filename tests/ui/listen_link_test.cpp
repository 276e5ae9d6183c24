// The transmission drill with morvik-listen as the key decoder: the exercise
// is keyed with a human fist into a recording, which morvik-listen decodes
// at the pace it would play (--realtime) and sends through its
// pseudo-terminal into the window's port; Check counts no errors.
#include "mainform.h"

#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

#include "fist.h"

namespace {

TEST(ListenLink, KeyingTheExerciseIntoMorvikListenChecksWithoutErrors) {
    ScopedWorkDir workDir;  // Generate writes "deda.wav" here
    auto window = std::make_unique<mainForm>();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the window never became active";

    QTest::mouseClick(window->rbTx, Qt::LeftButton);
    QTest::mouseClick(window->btn_Gen, Qt::LeftButton);
    ASSERT_TRUE(window->rndText.has_value());
    const QString firstGroups = window->rndText->left(11);  // two groups and their space

    Fist::Style fist;
    fist.wpm = 25;
    fist.elementSpread = fist.gapSpread = 0.15;
    fist.hz = 620;
    fist.sampleRate = 8000;
    fist.leadMs = 1500;  // the port is open before the first tone
    const QString wav = workDir.file("keyed.wav");
    ASSERT_TRUE(Fist::writeWav(
        wav.toStdString(), Fist::key(firstGroups.toStdString(), fist).samples, fist.sampleRate));

    QProcess listen;
    listen.start(QStringLiteral(MORVIK_LISTEN), {"--pty", "--realtime", wav});
    ASSERT_TRUE(listen.waitForStarted()) << listen.errorString().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listen.canReadLine(); }, 10000))
        << "no path from morvik-listen";
    const QString path = QString::fromLocal8Bit(listen.readLine().trimmed());

    QLineEdit* field = window->comComboBox->lineEdit();
    field->selectAll();
    QTest::keyClicks(field, path);
    QTest::keyClick(field, Qt::Key_Return);
    QTest::mouseClick(window->btnOpen, Qt::LeftButton);
    ASSERT_EQ(window->lblComMessage->text(), "is connected.");

    ASSERT_TRUE(
        QTest::qWaitFor([&] { return window->inRichTextBox->toPlainText() == firstGroups; }, 20000))
        << window->inRichTextBox->toPlainText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(listen.exitCode(), 0) << listen.readAllStandardError().toStdString();
    QTest::mouseClick(window->btnCheck, Qt::LeftButton);
    EXPECT_EQ(window->txtError->text(), "0");
}

}  // namespace
