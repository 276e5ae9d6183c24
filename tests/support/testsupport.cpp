// Small helpers shared by the tests.
#include "testsupport.h"

#include <QDir>

ScopedWorkDir::ScopedWorkDir() : previous_(QDir::currentPath()) {
    QDir::setCurrent(dir_.path());
}

ScopedWorkDir::~ScopedWorkDir() { QDir::setCurrent(previous_); }
