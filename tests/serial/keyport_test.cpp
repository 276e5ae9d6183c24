// Serial::KeyPort on real pseudo-terminals, and its pure helpers.
#include "keyport.h"

#include "ptypair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#include <memory>

#include <thread>
#include <vector>

// Failure messages show texts as text.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using Serial::KeyPort;
using Serial::OpenFailure;

// Everything the port hands on, in order.
struct Received {
    // The connection's context object is the port, so it ends when the port is destroyed; each
    // emitted chunk is kept as its own entry, which lets tests check how the reads were split.
    explicit Received(KeyPort& port) {
        QObject::connect(&port, &KeyPort::dataReceived, &port,
                         [this](const QString& chunk) { chunks.append(chunk); });
    }
    // waitFor compares against this length, so its targets are counts of decoded characters, not
    // bytes sent; for example "\nK" right after a CR adds only one.
    QString all() const { return chunks.join(QString()); }
    QStringList chunks;
};

// Runs the event loop until `total` characters have arrived (or 5 s pass).
bool waitFor(const Received& received, qsizetype total) {
    // qWaitFor keeps processing events while it polls, which is what lets the port's reads be
    // delivered; it returns false on timeout instead of failing the test, so callers wrap it in
    // ASSERT_TRUE.
    return QTest::qWaitFor([&] { return received.all().size() >= total; }, 5000);
}

// Each Qt error goes through classifyOpenError and then openFailureText; device-not-found,
// resource and unknown errors all fall into the same kind and so read the same.
TEST(OpenFailureText, EachQtErrorReadsAsItsKind) {
    const struct {
        QSerialPort::SerialPortError error;
        const char* text;
    } cases[] = {
        {QSerialPort::PermissionError, "Access is denied."},
        {QSerialPort::UnsupportedOperationError, "Invalid name."},
        {QSerialPort::OpenError, "Port is open."},
        {QSerialPort::DeviceNotFoundError, "an invalid state."},
        {QSerialPort::ResourceError, "an invalid state."},
        {QSerialPort::UnknownError, "an invalid state."},
    };
    for (const auto& c : cases) {
        // Streaming c.error names the failing case by its enum value.
        EXPECT_EQ(Serial::openFailureText(Serial::classifyOpenError(c.error)), c.text) << c.error;
    }
    EXPECT_EQ(Serial::openFailureText(OpenFailure::InvalidProperties), "Invalid properties.");
    // None has no text; the probe prints "opened" in its place.
    EXPECT_TRUE(Serial::openFailureText(OpenFailure::None).isEmpty());
}

// With a 30 ms interval: A goes at once because nothing has gone yet; B, the empty chunk and C are
// held and go as one "BC" when the interval ends; D comes within 30 ms of that hand-over and waits
// until flush; after 100 ms of quiet, E again goes at once.
TEST(ChunkBatcher, PassesTextOnAtOnceAtKeyingPaceAndABurstInOnePiece) {
    Serial::ChunkBatcher batcher(std::chrono::milliseconds(30));
    QStringList out;
    QObject::connect(&batcher, &Serial::ChunkBatcher::ready, &batcher,
                     [&](const QString& text) { out.append(text); });
    batcher.add("A");
    EXPECT_EQ(out, QStringList({"A"}));  // the first goes at once
    batcher.add("B");
    // An empty chunk adds nothing to the joined text and makes no piece of its own.
    batcher.add("");
    batcher.add("C");
    EXPECT_EQ(out, QStringList({"A"}));  // a burst waits for the interval
    // Running the event loop here is what lets the batcher's interval expire.
    EXPECT_TRUE(QTest::qWaitFor([&] { return out.size() == 2; }, 2000));
    EXPECT_EQ(out, QStringList({"A", "BC"}));
    batcher.add("D");  // still within an interval of the last hand-over
    EXPECT_EQ(out.size(), 2);
    batcher.flush();
    EXPECT_EQ(out, QStringList({"A", "BC", "D"}));
    batcher.flush();    // nothing waits: nothing goes
    QTest::qWait(100);  // a quiet spell
    batcher.add("E");
    EXPECT_EQ(out, QStringList({"A", "BC", "D", "E"}));
    // After an immediate hand-over nothing is left held.
    EXPECT_FALSE(batcher.hasPending());
}

TEST(KeyPortOpen, UsesTheDecoderLineSettings) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    KeyPort port;
    ASSERT_EQ(port.open(pty.path()), OpenFailure::None);
    EXPECT_TRUE(port.isOpen());
    // The underlying QSerialPort is exposed read-only, so the Qt-side settings can be checked
    // directly.
    const QSerialPort& device = port.device();
    EXPECT_EQ(device.baudRate(), 1200);
    EXPECT_EQ(device.dataBits(), QSerialPort::Data8);
    EXPECT_EQ(device.parity(), QSerialPort::NoParity);
    EXPECT_EQ(device.stopBits(), QSerialPort::OneStop);
    EXPECT_EQ(device.flowControl(), QSerialPort::NoFlowControl);
    EXPECT_EQ(device.openMode(), QIODevice::ReadOnly);  // the program never writes
    // What the terminal itself was set to.
    termios t{};
    // The PtyPair's own slave descriptor refers to the same terminal, so tcgetattr on it shows
    // what the port applied at the terminal level, not only what Qt reports.
    ASSERT_EQ(::tcgetattr(pty.slaveFd(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), speed_t(B1200));
    EXPECT_EQ(t.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    // With ICRNL off the terminal passes a CR through unchanged, so any CR handling seen in the
    // received text is KeyPort's own.
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), tcflag_t(0));
    port.close();
    EXPECT_FALSE(port.isOpen());
    port.close();  // closing a closed port does nothing
    EXPECT_FALSE(port.isOpen());
}

TEST(KeyPortOpen, FailuresLinuxProducesReadAsTheirKinds) {
    // A temporary directory gives each case a path that no other run uses.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath("plain-file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Qt locks every name it opens (a lock file named after the port), so
    // the names are this run's own: tests running side by side stay apart.
    const QString null = dir.filePath("null");
    // A symlink to /dev/null gives a character device that is not a terminal, under a name local
    // to this run.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), null));
    const struct {
        QString name;
        OpenFailure failure;
    } cases[] = {
        {dir.filePath("no-such-port"), OpenFailure::InvalidState},
        // a bare name is looked for under /dev
        {QStringLiteral("ttyMORVIK%1").arg(QCoreApplication::applicationPid()),
         OpenFailure::InvalidState},
        {null, OpenFailure::InvalidName},  // a character device that is not a tty
        {file.fileName(), OpenFailure::InvalidName},
        {dir.path(), OpenFailure::InvalidName},
    };
    // A fresh KeyPort per case, so one case cannot leave state that changes the next; the name is
    // streamed to show which case failed.
    for (const auto& c : cases) {
        KeyPort port;
        EXPECT_EQ(port.open(c.name), c.failure) << c.name.toStdString();
        EXPECT_FALSE(port.isOpen()) << c.name.toStdString();
    }
}

TEST(KeyPortOpen, TheSameObjectTwiceIsPortIsOpenAndKeepsItsPort) {
    PtyPair first;
    PtyPair second;
    ASSERT_TRUE(first.ok() && second.ok())
        << first.error().toStdString() << second.error().toStdString();
    KeyPort port;
    Received received(port);
    // Once open, further open calls fail with AlreadyOpen for any path, the same one included.
    ASSERT_EQ(port.open(first.path()), OpenFailure::None);
    EXPECT_EQ(port.open(second.path()), OpenFailure::AlreadyOpen);
    EXPECT_EQ(port.open(first.path()), OpenFailure::AlreadyOpen);
    EXPECT_TRUE(port.isOpen());
    // Data sent on the first pair still arrives, showing the refused opens left the open port
    // reading.
    ASSERT_TRUE(first.send("K"));
    ASSERT_TRUE(waitFor(received, 1));
    EXPECT_EQ(received.all(), "K");
}

TEST(KeyPortOpen, APortHeldByAnotherObjectIsAccessDenied) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    KeyPort holder;
    ASSERT_EQ(holder.open(pty.path()), OpenFailure::None);
    KeyPort second;
    // A second KeyPort in the same process is refused by the lock the first holds on this name.
    EXPECT_EQ(second.open(pty.path()), OpenFailure::AccessDenied);
    EXPECT_FALSE(second.isOpen());
    holder.close();
    // Closing the holder releases the lock, so the object that was refused can now open.
    EXPECT_EQ(second.open(pty.path()), OpenFailure::None);
}

TEST(KeyPortOpen, APortHeldByAnotherProcessIsAccessDenied) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    QProcess holder;
    // Starts the probe executable, whose path KEYPORT_PROBE gives, in hold mode, where it keeps
    // the port open until its standard input ends.
    holder.start(QStringLiteral(KEYPORT_PROBE), {QStringLiteral("hold"), pty.path()});
    ASSERT_TRUE(holder.waitForStarted()) << holder.errorString().toStdString();
    // Waiting for its "opened" line makes sure the other process holds the port before this
    // process tries.
    ASSERT_TRUE(QTest::qWaitFor([&] { return holder.canReadLine(); }, 10000))
        << "the holding process said nothing";
    ASSERT_EQ(holder.readLine().trimmed(), "opened");

    KeyPort port;
    EXPECT_EQ(port.open(pty.path()), OpenFailure::AccessDenied);
    EXPECT_FALSE(port.isOpen());

    // Ending the probe's standard input ends its read loop, so it exits and its lock goes with it.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(10000));
    EXPECT_EQ(port.open(pty.path()), OpenFailure::None) << "the lock outlived its process";
}

// Root opens any device, so the refusal is produced by opening the port as
// an unprivileged user in a child process (setpriv, util-linux). The probe is
// copied where that user can run it.
TEST(KeyPortOpen, APortWithoutPermissionIsAccessDenied) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    // From here on only the owner may use the terminal, so a different uid is refused although the
    // terminal exists.
    ASSERT_EQ(::chmod(pty.path().toLocal8Bit().constData(), 0600), 0);
    // Without root the current user can be refused directly by taking away even the owner's
    // rights.
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(pty.path().toLocal8Bit().constData(), 0000), 0);
        KeyPort port;
        EXPECT_EQ(port.open(pty.path()), OpenFailure::AccessDenied);
        return;
    }
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    ASSERT_FALSE(setpriv.isEmpty())
        << "setpriv (util-linux) is needed to open a port as another user";
    // A directory of its own under the temp path, opened to others below so the child, running
    // under other ids, can reach the probe.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/morvik-probe-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QFile::setPermissions(
        dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                        QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const QString probe = dir.filePath(QStringLiteral("keyport_probe"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KEYPORT_PROBE), probe));
    // Read and execute for owner, group and others, with no write bits on the copy.
    ASSERT_TRUE(QFile::setPermissions(probe, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                 QFile::ExeOther | QFile::ReadGroup |
                                                 QFile::ExeGroup));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(
        QStringLiteral("LSAN_OPTIONS"));  // its suppressions file may be out of that user's reach
    // Leak detection is off in the child so its exit code reflects only the probe's own result.
    env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
    child.setProcessEnvironment(env);
    // The working directory is one the other user can enter.
    child.setWorkingDirectory(dir.path());
    // setpriv switches to the given user and group ids and clears supplementary groups before
    // running the probe in open mode.
    child.start(setpriv,
                {"--reuid=65534", "--regid=65534", "--clear-groups", probe, "open", pty.path()});
    ASSERT_TRUE(child.waitForFinished(20000)) << child.errorString().toStdString();
    // The probe exits with 0 whatever the open gave, so a non-zero code means it could not run;
    // its standard error is shown.
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // The refusal is read from the failure text the probe prints.
    EXPECT_EQ(child.readAllStandardOutput().trimmed(), "Access is denied.");
}

TEST(KeyPortReceive, EachReadArrivesWholeAndDecoded) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    KeyPort port;
    Received received(port);
    ASSERT_EQ(port.open(pty.path()), OpenFailure::None);
    // Each send is waited for before the next, so each read is its own chunk.
    ASSERT_TRUE(pty.send("CQ"));
    ASSERT_TRUE(waitFor(received, 2));
    // The byte 0xE9 is expected to arrive as "?", and the CR that ends this send as "\n", making
    // four characters for a total of 6.
    ASSERT_TRUE(pty.send(QByteArray("DE\xe9\r")));
    ASSERT_TRUE(waitFor(received, 6));
    // The LF right after that CR adds nothing, so this send yields only "K" and the total reaches
    // 7.
    ASSERT_TRUE(pty.send(QByteArray("\nK")));
    ASSERT_TRUE(waitFor(received, 7));
    EXPECT_EQ(received.chunks, QStringList({"CQ", "DE?\n", "K"}));
}

TEST(KeyPortReceive, ABurstOfSixtyFourKilobytesArrivesCompleteAndInOrder) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    KeyPort port;
    Received received(port);
    ASSERT_EQ(port.open(pty.path()), OpenFailure::None);
    QByteArray burst;
    // Bytes cycle through the 94 printable ASCII codes from '!' upward, so each byte decodes to
    // one character and any loss or reordering shows in the comparison.
    for (int i = 0; i < 64 * 1024; ++i) {
        burst.append(static_cast<char>('!' + i % 94));
    }
    // Written from another thread so this thread's event loop keeps reading while the writer
    // blocks on a full terminal buffer.
    std::thread writer = pty.sendLater(burst);
    const bool all = waitFor(received, burst.size());
    // Joined after the wait and before the pair goes out of scope, since the thread uses the pair.
    writer.join();
    ASSERT_TRUE(all) << "received " << received.all().size() << " of " << burst.size();
    // fromLatin1 gives one character per byte, matching how these ASCII bytes are expected to
    // decode.
    EXPECT_EQ(received.all(), QString::fromLatin1(burst));
}

TEST(KeyPortLoss, TheDecoderGoingAwayClosesThePortOnce) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    KeyPort port;
    Received received(port);
    QSignalSpy lost(&port, &KeyPort::connectionLost);
    // Spies on the underlying QSerialPort to count how often a read failure is reported after the
    // loss.
    QSignalSpy errors(&port.device(), &QSerialPort::errorOccurred);
    ASSERT_EQ(port.open(pty.path()), OpenFailure::None);
    ASSERT_TRUE(pty.send("AB"));
    ASSERT_TRUE(waitFor(received, 2));
    // Errors from before the loss are dropped so only those after closing the master end are
    // counted.
    errors.clear();

    // Closing the master end is how the decoder going away is simulated.
    pty.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 5000))
        << "the loss went unnoticed";
    EXPECT_FALSE(port.isOpen());
    // A further 200 ms of events gives any repeated loss signal time to appear.
    QTest::qWait(200);
    EXPECT_EQ(lost.size(), 1);
    // A port left open would report its read error thousands of times here.
    EXPECT_LT(errors.size(), 10);
    // Data from before the loss is kept and nothing extra is delivered.
    EXPECT_EQ(received.all(), "AB");
}

TEST(KeyPortLoss, APortCanBeOpenedAgainAfterItsDecoderCameBack) {
    PtyPair gone;
    PtyPair next;
    ASSERT_TRUE(gone.ok() && next.ok());
    KeyPort port;
    Received received(port);
    QSignalSpy lost(&port, &KeyPort::connectionLost);
    ASSERT_EQ(port.open(gone.path()), OpenFailure::None);
    gone.closeMaster();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lost.isEmpty(); }, 5000));
    // After connectionLost the same object is closed and accepts a new open on another pair.
    ASSERT_EQ(port.open(next.path()), OpenFailure::None);
    ASSERT_TRUE(next.send("R"));
    ASSERT_TRUE(waitFor(received, 1));
    EXPECT_EQ(received.all(), "R");
}

TEST(KeyPortLifetime, DestroyingAnOpenPortWithDataWaitingIsSafe) {
    PtyPair pty;
    ASSERT_TRUE(pty.ok()) << pty.error().toStdString();
    // Held by unique_ptr so it can be destroyed mid-test while data is still waiting.
    auto port = std::make_unique<KeyPort>();
    ASSERT_EQ(port->open(pty.path()), OpenFailure::None);
    ASSERT_TRUE(pty.send("LATE"));
    // Destroys the port with "LATE" still unread on the terminal.
    port.reset();
    QTest::qWait(50);  // any delivery still queued runs now, and must find nothing
    KeyPort again;     // and the port was released with its lock
    EXPECT_EQ(again.open(pty.path()), OpenFailure::None);
}

}  // namespace
