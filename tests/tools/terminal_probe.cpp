// A small program for the terminal guard's tests: puts its terminal in raw
// mode, says "ready", then either names each key it reads ("keys") or waits
// for an x and leaves by the way its mode names, or waits to be killed.
//   terminal_probe MODE [TERMINAL]
// Modes: keys, wait, return, throw, exit, uncaught, segv, abort, and suspend:
// a job control shell in small, which runs "return" as a foreground job of
// its own, says "stopped" when the job stops (Ctrl-Z), and continues it in
// the foreground after a line is typed. Exit status 3 when the terminal
// went away, 4 when an exception left it raw.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include <csignal>

#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "terminal.h"

namespace {

[[noreturn]] void fail() { throw std::runtime_error("thrown while raw"); }

void crashOnWrite() {
    void* page = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    *static_cast<volatile char*>(page) = 1;  // a write to a read-only page: SIGSEGV
}

int run(const std::string& mode, const char* path) {
    std::string error;
    auto terminal = cli::RawTerminal::open({}, &error, path);
    if (!terminal) {
        std::fprintf(stderr, "terminal_probe: %s\n", error.c_str());
        return 2;
    }
    terminal->write("ready\n");
    if (mode == "keys") {
        bool timedOut = false;
        for (;;) {
            const cli::Key key = terminal->readKey(100);
            if (key.kind == cli::Key::Kind::Timeout) {
                if (!timedOut) terminal->write("timeout\n");
                timedOut = true;
                continue;
            }
            if (key.kind == cli::Key::Kind::Closed) return 3;
            terminal->write("key " + cli::keyName(key) + "\n");
            if (key.kind == cli::Key::Kind::Char && key.text == "q") return 0;
        }
    }
    for (;;) {
        const cli::Key key = terminal->readKey(-1);
        if (key.kind == cli::Key::Kind::Closed) return 3;
        if (key.kind == cli::Key::Kind::Char && key.text == "x") break;
    }
    if (mode == "throw") fail();
    if (mode == "exit") std::exit(0);
    if (mode == "uncaught") [&]() noexcept { fail(); }();
    if (mode == "segv") crashOnWrite();
    if (mode == "abort") std::abort();
    return 0;
}

// The job: a process group of its own in the terminal's foreground.
int suspend() {
    const pid_t job = ::fork();
    if (job < 0) return 2;
    if (job == 0) {
        ::setpgid(0, 0);
        std::signal(SIGTTOU, SIG_IGN);
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        std::signal(SIGTTOU, SIG_DFL);
        std::exit(run("return", "/dev/tty"));
    }
    ::setpgid(job, job);
    std::signal(SIGTTOU, SIG_IGN);
    int status = 0;
    for (;;) {
        if (::waitpid(job, &status, WUNTRACED) < 0) return 2;
        if (!WIFSTOPPED(status)) break;
        ::tcsetpgrp(STDIN_FILENO, ::getpgrp());
        std::fputs("stopped\n", stdout);
        std::fflush(stdout);
        char line[64];
        if (std::fgets(line, sizeof line, stdin) == nullptr) return 3;
        ::tcsetpgrp(STDIN_FILENO, job);
        ::kill(-job, SIGCONT);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const char* path = argc > 2 ? argv[2] : "/dev/tty";
    if (std::string(argv[1]) == "suspend") return suspend();
    try {
        return run(argv[1], path);
    } catch (const std::exception&) {
        termios now{};
        if (::tcgetattr(STDIN_FILENO, &now) != 0) return 5;
        return (now.c_lflag & ICANON) != 0 ? 0 : 4;
    }
}
