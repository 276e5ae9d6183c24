// Stopping a tool on SIGINT, SIGTERM or SIGHUP without leaving files behind:
// the handler only notes the signal; the work stops at its next check (a
// read interrupted by the signal, the next block written), its objects
// remove their temporary files as they are destroyed, and the process then
// dies by the same signal, so that the shell sees it killed. Plain C++ and
// POSIX, no Qt.
#pragma once

namespace cli {

// Installs the handlers (without SA_RESTART, so that a blocked read returns).
// A second signal of the same kind kills at once.
void catchStopSignals();

// The signal received, or 0.
int stopSignal();

// When a signal was received: dies by it (its default action). Call when
// the work's objects are gone.
void dieIfStopped();

}  // namespace cli
