// Stop signals noted, then acted on once the temporary files are gone.
#include "interrupt.h"

#include <csignal>
#include <initializer_list>

#include <unistd.h>

namespace cli {

namespace {

volatile std::sig_atomic_t received = 0;

extern "C" void note(int signal) { received = signal; }

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;  // no SA_RESTART
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

int stopSignal() { return received; }

void dieIfStopped() {
    const int signal = received;
    if (signal == 0) return;
    std::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached: the default action of these signals ends the process
}

}  // namespace cli
