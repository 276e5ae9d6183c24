// morvik-listen on the live path: a rendered exercise played into the private
// sound server's microphone sink (scripts/test.sh: MORVIK_TEST_MIC_SINK, its
// monitor the default source) is decoded from the default audio input.
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fist.h"
#include "rndtext.h"

namespace {

TEST(ListenLive, DecodesAnExercisePlayedIntoTheMicrophone) {
    const QByteArray sink = qgetenv("MORVIK_TEST_MIC_SINK");
    ASSERT_FALSE(sink.isEmpty())
        << "MORVIK_TEST_MIC_SINK is not set: run the suite through scripts/test.sh, which "
           "starts the sound server and its microphone";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());

    RandomText::RndText t;
    t.clock = [] { return std::int64_t{4242}; };
    t.Compose(0);
    const std::string text(t.text, 11);  // two groups
    const QString wav = dir.filePath("exercise.wav");
    // Half a second of silence before (the server may skip a stream's first
    // milliseconds) and a second after, so paplay returns only once the
    // last character and the gap that ends it were played.
    std::vector<float> samples(2000, 0.0f);
    const std::vector<float> render = Fist::engineRender(text, 48, 750);
    samples.insert(samples.end(), render.begin(), render.end());
    samples.insert(samples.end(), 4000, 0.0f);
    ASSERT_TRUE(Fist::writeWav(wav.toStdString(), samples, 4000));

    QProcess listen;
    listen.start(QStringLiteral(MORVIK_LISTEN), {});
    ASSERT_TRUE(listen.waitForStarted());
    // The tool says on standard error when its capture delivers sound.
    QByteArray err;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            err += listen.readAllStandardError();
            return err.contains("listening to") || listen.state() != QProcess::Running;
        },
        30000))
        << "no readiness line: " << err.toStdString();
    ASSERT_EQ(listen.state(), QProcess::Running) << err.toStdString();
    ASSERT_EQ(QProcess::execute("paplay", {"-d", QString::fromLocal8Bit(sink), wav}), 0)
        << "paplay could not play into " << sink.toStdString();
    ::kill(static_cast<pid_t>(listen.processId()), SIGINT);
    ASSERT_TRUE(listen.waitForFinished(30000));
    EXPECT_EQ(listen.exitCode(), 0) << (err + listen.readAllStandardError()).toStdString();
    EXPECT_EQ(Fist::normalized(listen.readAllStandardOutput().toStdString()),
              Fist::engineReading(text));
}

// --list-inputs shows the test's microphone as an input and the null
// sinks' monitors as monitors; a name the server does not know is one line
// and status 2, before any sound is captured.
TEST(ListenLive, ListsTheInputsAndRefusesAnUnknownOne) {
    const QByteArray source = qgetenv("MORVIK_TEST_SOURCE");
    const QByteArray sink = qgetenv("MORVIK_TEST_SINK");
    ASSERT_FALSE(source.isEmpty() || sink.isEmpty())
        << "MORVIK_TEST_SOURCE and MORVIK_TEST_SINK are not set: run the suite through "
           "scripts/test.sh";
    QProcess list;
    list.start(QStringLiteral(MORVIK_LISTEN), {"--list-inputs"});
    ASSERT_TRUE(list.waitForFinished(30000));
    EXPECT_EQ(list.exitCode(), 0) << list.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(list.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QString::fromLatin1(source + "\tinput\t"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QString::fromLatin1(sink + ".monitor\tmonitor\t")))
        << out.toStdString();

    QProcess unknown;
    unknown.start(QStringLiteral(MORVIK_LISTEN), {"--input", "no_such_source"});
    ASSERT_TRUE(unknown.waitForFinished(30000));
    EXPECT_EQ(unknown.exitCode(), 2);
    EXPECT_EQ(unknown.readAllStandardError().toStdString(),
              "morvik-listen: no sound input named 'no_such_source'\n");
    EXPECT_EQ(unknown.readAllStandardOutput(), "");
}

}  // namespace
