// Small helpers shared by the tests.
#include "testsupport.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

ScopedWorkDir::ScopedWorkDir() : previous_(QDir::currentPath()) { QDir::setCurrent(dir_.path()); }

ScopedWorkDir::~ScopedWorkDir() { QDir::setCurrent(previous_); }

FileSizeLimit::FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

ToolRun runTool(const QString& program, const QString& workDir, const QStringList& args,
                const QByteArray& input, const QProcessEnvironment& env, int timeoutMs) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.setProcessEnvironment(env);
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000)) return r;
    if (!input.isEmpty()) p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit) {
        p.kill();
        p.waitForFinished(3000);
        return r;
    }
    r.status = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

void expectRefusal(const ToolRun& r, const char* names, const std::string& what) {
    EXPECT_EQ(r.status, 2) << what;
    EXPECT_EQ(r.err.count('\n'), 1) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(names)) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("allowed")) << what << ": " << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << what;
}

void expectHelpAndVersion(const QString& program, const char* tool, const char* usage) {
    QTemporaryDir dir;
    const ToolRun h = runTool(program, dir.path(), {"--help"});
    EXPECT_EQ(h.status, 0) << tool;
    EXPECT_TRUE(h.out.startsWith(usage)) << h.out.toStdString();
    const ToolRun v = runTool(program, dir.path(), {"--version"});
    EXPECT_EQ(v.status, 0) << tool;
    EXPECT_TRUE(v.out.startsWith(QByteArray(tool) + " 3.")) << v.out.toStdString();
    EXPECT_TRUE(QDir(dir.path()).isEmpty()) << tool << " wrote files for --help or --version";
}
