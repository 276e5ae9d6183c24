// morvik-keysim as a user runs it: started as a process, its pseudo-terminal
// opened with the trainer's own serial port.
#include "keyport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <csignal>

// Failure messages show texts as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Serial::KeyPort;
using Serial::OpenFailure;

// A running simulator and the trainer's port on its terminal.
class KeysimRun {
public:
    explicit KeysimRun(const QStringList& args) {
        QObject::connect(&port, &KeyPort::dataReceived, &port,
                         [this](const QString& chunk) { chunks.append(chunk); });
        process.start(QStringLiteral(MORVIK_KEYSIM), args);
    }
    ~KeysimRun() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    // Reads the printed path and opens it; returns an empty string or what failed.
    std::string openPort() {
        if (!process.waitForStarted()) {
            return "morvik-keysim did not start: " + process.errorString().toStdString();
        }
        if (!QTest::qWaitFor([&] { return process.canReadLine(); }, 10000)) {
            return "morvik-keysim printed no path";
        }
        path = QString::fromLocal8Bit(process.readLine().trimmed());
        const OpenFailure failure = port.open(path);
        if (failure != OpenFailure::None) {
            return "cannot open " + path.toStdString() + ": " +
                   Serial::openFailureText(failure).toStdString();
        }
        return {};
    }
    QString received() const { return chunks.join(QString()); }
    bool waitForText(qsizetype size) {
        return QTest::qWaitFor([&] { return received().size() >= size; }, 20000);
    }

    KeyPort port;
    QProcess process;
    QString path;
    QStringList chunks;
};

TEST(Keysim, WithTextItWaitsForEnterSendsOneChunkPerCharacterAndHoldsTheTerminal) {
    KeysimRun run({QStringLiteral("cq de")});  // 20 wpm: 60 ms dots, 240 ms between the last two
    ASSERT_EQ(run.openPort(), "");
    EXPECT_TRUE(run.path.startsWith(QStringLiteral("/dev/pts/"))) << run.path.toStdString();
    QTest::qWait(300);
    EXPECT_TRUE(run.chunks.isEmpty()) << "sent before Enter";

    run.process.write("\n");
    ASSERT_TRUE(run.waitForText(5)) << run.received().toStdString();
    EXPECT_EQ(run.chunks, QStringList({"C", "Q", " ", "D", "E"}));

    QSignalSpy lost(&run.port, &KeyPort::connectionLost);
    QTest::qWait(200);
    EXPECT_EQ(run.process.state(), QProcess::Running) << "the terminal closed after the text";
    EXPECT_TRUE(lost.isEmpty());

    run.process.terminate();  // SIGTERM
    ASSERT_TRUE(run.process.waitForFinished(10000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    // The decoder went away: the trainer's port notices and closes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 5000));
    EXPECT_FALSE(run.port.isOpen());
}

TEST(Keysim, WithoutTextItSendsEachLineAndEndsWithItsInput) {
    KeysimRun run({QStringLiteral("--wpm"), QStringLiteral("60"), QStringLiteral("--")});
    ASSERT_EQ(run.openPort(), "");
    run.process.write("k\n5/");  // the last line has no line end
    run.process.closeWriteChannel();
    // The event loop runs meanwhile, so the port reads as the characters come.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return run.process.state() == QProcess::NotRunning; }, 20000));
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_EQ(run.received(), "K 5/") << "the last characters were lost when the terminal closed";
}

TEST(Keysim, AnInterruptWhileWaitingForEnterEndsItCleanly) {
    KeysimRun run({QStringLiteral("--wpm=30"), QStringLiteral("TEXT")});
    ASSERT_EQ(run.openPort(), "");
    ::kill(static_cast<pid_t>(run.process.processId()), SIGINT);
    ASSERT_TRUE(run.process.waitForFinished(10000));
    EXPECT_EQ(run.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.process.exitCode(), 0);
    EXPECT_TRUE(run.chunks.isEmpty());
}

TEST(Keysim, BadOptionsGetOneLineAndStatusTwo) {
    const QStringList cases[] = {
        {"--wpm"},  {"--wpm", "fast"}, {"--wpm", "4"}, {"--wpm", "101"}, {"--wpm=20x"},
        {"--wpm="}, {"--speed", "20"}, {"-x"},         {"CQ", "DE"},
    };
    for (const QStringList& args : cases) {
        QProcess process;
        process.start(QStringLiteral(MORVIK_KEYSIM), args);
        ASSERT_TRUE(process.waitForFinished(10000));
        const QString label = args.join(' ');
        EXPECT_EQ(process.exitCode(), 2) << label.toStdString();
        EXPECT_TRUE(process.readAllStandardOutput().isEmpty()) << label.toStdString();
        const QByteArray error = process.readAllStandardError();
        EXPECT_TRUE(error.startsWith("morvik-keysim: ")) << error.toStdString();
        EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    }
}

TEST(Keysim, HelpShowsTheUsage) {
    QProcess process;
    process.start(QStringLiteral(MORVIK_KEYSIM), {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("Usage: morvik-keysim [--wpm W]"));

    process.start(QStringLiteral(MORVIK_KEYSIM), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("morvik-keysim 3."));
}

// With standard input closed (not merely empty) it ends as at the end of
// its input; before, its signal descriptor took descriptor 0 and it waited
// on itself for ever.
TEST(Keysim, EndsWhenStandardInputIsClosed) {
    QProcess process;
    process.start(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("exec \"$0\" <&-"), QStringLiteral(MORVIK_KEYSIM)});
    const bool finished = process.waitForFinished(10000);
    if (!finished) process.kill();
    ASSERT_TRUE(finished) << "morvik-keysim hangs with its standard input closed";
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

}  // namespace
