// The transmission drill with morvik-listen as the key decoder: the exercise
// is keyed with a human fist into a recording, which morvik-listen decodes
// at the pace it would play (--realtime) and sends through its
// pseudo-terminal into the window's port; Check counts no errors.
#include "mainform.h"

#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

#include "fist.h"

namespace {

// Runs the drill with `wav` made from the exercise's first two groups by
// `key`: the recording decoded into the window's port, then Check.
void keyTheExercise(const std::function<bool(const QString& text, const QString& wav)>& key) {
    ScopedWorkDir workDir;  // Generate writes "deda.wav" here
    auto window = std::make_unique<mainForm>();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get())) << "the window never became active";

    QTest::mouseClick(window->rbTx, Qt::LeftButton);
    QTest::mouseClick(window->btn_Gen, Qt::LeftButton);
    ASSERT_TRUE(window->rndText.has_value());
    const QString firstGroups = window->rndText->left(11);  // two groups and their space
    const QString wav = workDir.file("keyed.wav");
    ASSERT_TRUE(key(firstGroups, wav)) << "the recording could not be made";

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
        QTest::qWaitFor([&] { return window->inRichTextBox->toPlainText() == firstGroups; }, 30000))
        << window->inRichTextBox->toPlainText().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listen.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(listen.exitCode(), 0) << listen.readAllStandardError().toStdString();
    QTest::mouseClick(window->btnCheck, Qt::LeftButton);
    EXPECT_EQ(window->txtError->text(), "0");
}

// A human fist: every element and gap within +-15 % of its length.
TEST(ListenLink, AHumanFistChecksWithoutErrors) {
    keyTheExercise([](const QString& text, const QString& wav) {
        Fist::Style fist;
        fist.wpm = 25;
        fist.elementSpread = fist.gapSpread = 0.15;
        fist.hz = 620;
        fist.sampleRate = 8000;
        fist.leadMs = 1500;  // the port is open before the first tone
        return Fist::writeWav(wav.toStdString(), Fist::key(text.toStdString(), fist).samples,
                              fist.sampleRate);
    });
}

// A learner's slow spacing: characters at 20 wpm, the gaps of 8 wpm
// (Farnsworth), rendered by morvik-render as a lesson is; 1.5 s of silence
// put before it, so the port is open before the first tone.
TEST(ListenLink, FarnsworthSpacingChecksWithoutErrors) {
    keyTheExercise([](const QString& text, const QString& wav) {
        const QString rendered = wav + ".render.wav";
        QProcess render;
        render.start(QStringLiteral(MORVIK_RENDER),
                     {"--text", text, "--wpm", "20", "--farnsworth", "8", "-o", rendered});
        if (!render.waitForFinished(30000) || render.exitStatus() != QProcess::NormalExit ||
            render.exitCode() != 0) {
            return false;
        }
        QFile f(rendered);
        if (!f.open(QIODevice::ReadOnly)) return false;
        const QByteArray bytes = f.readAll();
        const qsizetype data = bytes.indexOf("data");  // 16-bit mono PCM at 4000 samples/s
        if (data < 0) return false;
        std::vector<float> samples(6000, 0.0f);
        for (qsizetype at = data + 8; at + 1 < bytes.size(); at += 2) {
            const auto lo = static_cast<std::uint8_t>(bytes[at]);
            const auto hi = static_cast<std::uint8_t>(bytes[at + 1]);
            samples.push_back(static_cast<float>(static_cast<std::int16_t>(lo | hi << 8)) /
                              32768.0f);
        }
        return Fist::writeWav(wav.toStdString(), samples, 4000);
    });
}

}  // namespace
