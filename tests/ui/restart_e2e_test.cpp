// The theme button's restart, end to end, on a private Xvfb display: the
// second click starts the real `morvik` program with the same arguments and
// closes the old window as on a normal exit (its event loop ends with 0); the
// new process shows a fresh window in the start look.
#include "mainform.h"
#include "xvfbserver.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

const QString kTitle = QStringLiteral("   CW Morvik Trainer  v3.7");

// Runs a command line tool and returns its standard output, or nothing when
// it could not run or failed.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        return std::nullopt;
    }
    return p.readAllStandardOutput();
}

// The X window of process `pid` that carries the trainer's title and is
// mapped, or an empty string.
QString mappedTrainerWindowOf(qint64 pid) {
    const auto tree =
        runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")});
    if (!tree) {
        return {};
    }
    const QRegularExpression line(
        QStringLiteral("^\\s*(0x[0-9a-f]+) \"%1\"").arg(QRegularExpression::escape(kTitle)),
        QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(QString::fromUtf8(*tree)); it.hasNext();) {
        const QString id = it.next().captured(1);
        const auto prop = runTool(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")});
        const auto info = runTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        if (prop && info && prop->trimmed().endsWith(" = " + QByteArray::number(pid)) &&
            info->contains("Map State: IsViewable")) {
            return id;
        }
    }
    return {};
}

QImage captureWindow(const QString& id) {
    const auto png = runTool(QStringLiteral("/usr/bin/import"),
                             {QStringLiteral("-window"), id, QStringLiteral("png:-")});
    return png ? QImage::fromData(*png, "PNG") : QImage();
}

QStringList commandLineOf(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    QStringList parts;
    for (const QByteArray& part : f.readAll().split('\0')) {
        parts << QString::fromLocal8Bit(part);
    }
    if (!parts.isEmpty() && parts.last().isEmpty()) {
        parts.removeLast();  // the terminating NUL
    }
    return parts;
}

bool processAlive(qint64 pid) { return kill(static_cast<pid_t>(pid), 0) == 0; }

// Ends a process this test started (by its id) and waits until it is gone.
void endProcess(qint64 pid) {
    if (pid <= 0) {
        return;
    }
    kill(static_cast<pid_t>(pid), SIGTERM);
    QDeadlineTimer deadline(5000);
    while (processAlive(pid) && !deadline.hasExpired()) {
        QTest::qWait(50);
    }
    if (processAlive(pid)) {
        kill(static_cast<pid_t>(pid), SIGKILL);
    }
}

TEST(Restart, SecondThemeClickStartsAFreshInstanceOnADisplay) {
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_TRUE(QFile::exists(QStringLiteral(MORVIK_EXE))) << MORVIK_EXE;
    ASSERT_TRUE(runTool(QStringLiteral("xwininfo"), {QStringLiteral("-root")}))
        << "xwininfo (package x11-utils) is needed to find the new window";

    auto window = std::make_unique<mainForm>();
    qint64 newPid = 0;
    QString askedProgram;
    QStringList askedArguments;
    bool visibleWhenStarted = false;
    // The program's own starter, pointed at the real trainer instead of this
    // test binary.
    window->restarter = [&](const QString& program, const QStringList& arguments) {
        askedProgram = program;
        askedArguments = arguments;
        visibleWhenStarted = window->isVisible();
        return QProcess::startDetached(QStringLiteral(MORVIK_EXE), arguments, QString(), &newPid);
    };
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // A point of the window's own background, to compare with the new window.
    const QPoint background(window->panelBoxes->x() / 2, window->panelBoxes->y() - 4);
    const QColor startBackground = window->grab().toImage().pixelColor(background);

    QTimer::singleShot(0, window.get(), [&] {
        QTest::mouseClick(window->btnTheme, Qt::LeftButton);
        QTest::mouseClick(window->btnTheme, Qt::LeftButton);
    });
    QTimer::singleShot(20000, [] { QCoreApplication::exit(2); });  // a restart that never closes
    const int loopResult = QApplication::exec();

    EXPECT_EQ(loopResult, 0) << "the old window's event loop must end as on a normal exit";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(visibleWhenStarted) << "the new instance starts before the old window closes";
    EXPECT_EQ(askedProgram, QCoreApplication::applicationFilePath());
    EXPECT_EQ(askedArguments, QCoreApplication::arguments().mid(1));
    EXPECT_TRUE(askedArguments.contains(QStringLiteral("two words")));  // passed by ctest
    ASSERT_GT(newPid, 0) << "the new instance did not start";

    EXPECT_EQ(commandLineOf(newPid), QStringList{QStringLiteral(MORVIK_EXE)} + askedArguments);

    QString id;
    QImage shot;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired() && processAlive(newPid)) {
        if (id.isEmpty()) {
            id = mappedTrainerWindowOf(newPid);
        }
        if (!id.isEmpty()) {
            shot = captureWindow(id);
            if (!shot.isNull() && shot.pixelColor(background) == startBackground) {
                break;
            }
        }
        QTest::qWait(200);
    }
    const bool alive = processAlive(newPid);
    endProcess(newPid);
    ASSERT_TRUE(alive) << "the new instance ended on its own";
    ASSERT_FALSE(id.isEmpty()) << "no mapped window titled '" << kTitle.toStdString()
                               << "' of process " << newPid;
    ASSERT_FALSE(shot.isNull())
        << "could not capture the new window (/usr/bin/import, package imagemagick)";
    EXPECT_EQ(shot.size(), window->size());
    // The old window was dark at that point; the new one is in the start look.
    EXPECT_EQ(window->grab().toImage().pixelColor(background), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(background), startBackground);
}

}  // namespace

int main(int argc, char** argv) { return runTestsOnXvfb(argc, argv, "restart_e2e_test"); }
