// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>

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
