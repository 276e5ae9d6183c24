// Small helpers shared by the tests.
#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>

#include <sys/resource.h>

// Makes a fresh temporary folder the working directory for the life of the
// object and goes back on destruction ("deda.wav" is written to the working
// directory).
class ScopedWorkDir {
public:
    ScopedWorkDir();
    ~ScopedWorkDir();
    ScopedWorkDir(const ScopedWorkDir&) = delete;
    ScopedWorkDir& operator=(const ScopedWorkDir&) = delete;

    QString path() const { return dir_.path(); }
    QString file(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    QString previous_;
};

// Writes past `bytes` fail (EFBIG, as on a full disk) for the life of the
// object, instead of raising SIGXFSZ. Works for root too, unlike a read-only
// folder.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
};

// A finished run of a program: its exit status (-1 when it did not start or
// did not end normally in time), standard output and standard error.
struct ToolRun {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Runs `program` with `args` in `workDir`, `input` on its standard input
// (closed after it), in `env`, for at most `timeoutMs`.
ToolRun runTool(const QString& program, const QString& workDir, const QStringList& args,
                const QByteArray& input = {},
                const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                int timeoutMs = 120000);

// Checks a run refused as bad input: exit status 2, nothing on standard
// output, one line on standard error that names `names` and what is allowed.
// `what` labels the failures.
void expectRefusal(const ToolRun& r, const char* names, const std::string& what);

// Checks a tool's --help (usage on standard output, starting with `usage`)
// and --version ("TOOL 3...."), both with exit status 0.
void expectHelpAndVersion(const QString& program, const char* tool, const char* usage);
