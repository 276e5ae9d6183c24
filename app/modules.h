// The window's modules: the parts of the trainer kept out of the executable
// (the sound player, the serial port), each loaded the first time it is
// used, so that starting the window does not wait for their libraries.
#pragma once

class QObject;
class QString;

namespace Modules {

// Loads the module `fileName` (such as "morvik-player.so") from the
// trainer's module folder and returns its Qt plugin object, owned by Qt's
// plugin loader for the rest of the program; or null with the reason in
// `error`. The folder is fixed: the library folder's morvik/ beside the
// running executable (../lib/<multiarch>/morvik from its bin/), never the
// current folder nor one named by the environment.
QObject* load(const char* fileName, QString* error);

// Loads the libraries of the module `fileName` (from the same folder) ahead
// of its first use, on any thread, so that load() later finds them loaded;
// a failure is left for load() to report. The module's code does not run.
void preload(const char* fileName);

// The folder load() reads, absolute.
QString directory();

// Makes load() read `folder` instead (absolute), so that a test can show
// what the window does when a module is missing. Programs never call it.
void useDirectoryForTests(const QString& folder);

}  // namespace Modules
