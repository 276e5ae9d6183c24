// Small helpers shared by the tests.
#pragma once

#include <QString>
#include <QTemporaryDir>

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
