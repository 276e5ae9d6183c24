// The raw-mode guard: termios, the signal handlers that give the terminal
// back on every way out, and the key decoder (ECMA-48 sequences of the
// xterm family, which tmux, ssh clients and the Linux console all send).
#include "terminal.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace cli {

namespace {

// Signals that end the process: the terminal is restored, then the process
// dies by the signal.
constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
// Crashes: the terminal is restored, then the signal goes on to what was there.
constexpr int kCrash[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

// What the handlers need, set before `active` and read by them.
struct State {
    volatile std::sig_atomic_t active = 0;
    int fd = -1;
    termios saved{};
    termios raw{};
    struct sigaction old[NSIG] {};
    bool handled[NSIG]{};
};
State g;

void restoreTerminal() {
    if (g.active) ::tcsetattr(g.fd, TCSANOW, &g.saved);
}

void setAction(int sig, void (*handler)(int)) {
    struct sigaction sa {};
    sa.sa_handler = handler;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
}

// Async-signal-safe: the terminal back, then the signal again with its
// default action; it is delivered when the handler returns (it is blocked
// until then), so the process dies by it as it would have without us.
void onTerminate(int sig) {
    const int savedErrno = errno;
    restoreTerminal();
    setAction(sig, SIG_DFL);
    ::raise(sig);
    errno = savedErrno;
}

// Async-signal-safe: the terminal back, the previous handler back (a
// sanitizer's, or the default with its core dump), and the signal again.
void onCrash(int sig) {
    const int savedErrno = errno;
    restoreTerminal();
    if (g.old[sig].sa_handler == SIG_IGN) {
        setAction(sig, SIG_DFL);
    } else {
        ::sigaction(sig, &g.old[sig], nullptr);
    }
    ::raise(sig);
    errno = savedErrno;
}

// Ctrl-Z: the terminal back while stopped, raw again when continued.
void onStop(int sig) {
    const int savedErrno = errno;
    restoreTerminal();
    setAction(sig, SIG_DFL);
    ::raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);  // stops here until SIGCONT
    ::sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction sa {};
    sa.sa_handler = onStop;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
    if (g.active) ::tcsetattr(g.fd, TCSANOW, &g.raw);
    errno = savedErrno;
}

void atExit() { restoreTerminal(); }

sigset_t handledSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kTerminating) sigaddset(&set, s);
    for (int s : kCrash) sigaddset(&set, s);
    sigaddset(&set, SIGTSTP);
    return set;
}

// Installs `handler` for `sig`, keeping what was there; a signal the process
// ignores (nohup's SIGHUP) stays ignored.
void install(int sig, void (*handler)(int), bool keepIgnored) {
    struct sigaction old {};
    ::sigaction(sig, nullptr, &old);
    g.old[sig] = old;
    if (keepIgnored && old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = handler;
    sa.sa_mask = handledSet();
    sa.sa_flags = SA_RESTART;
    ::sigaction(sig, &sa, nullptr);
    g.handled[sig] = true;
}

void uninstall() {
    for (int sig = 1; sig < NSIG; ++sig) {
        if (g.handled[sig]) ::sigaction(sig, &g.old[sig], nullptr);
        g.handled[sig] = false;
    }
}

// Blocks the signals the guard handles for the life of the object.
class BlockSignals {
public:
    BlockSignals() {
        const sigset_t set = handledSet();
        ::sigprocmask(SIG_BLOCK, &set, &old_);
    }
    ~BlockSignals() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }
    BlockSignals(const BlockSignals&) = delete;
    BlockSignals& operator=(const BlockSignals&) = delete;

private:
    sigset_t old_;
};

std::string systemError(const char* what, const char* path) {
    return std::string(what) + " (" + path + ": " + std::strerror(errno) + ")";
}

}  // namespace

std::unique_ptr<RawTerminal> RawTerminal::open(std::string* error) {
    return open(Options{}, error);
}

std::unique_ptr<RawTerminal> RawTerminal::open(const Options& options, std::string* error,
                                               const char* path) {
    if (g.active) {
        *error = "the terminal is in raw mode already";
        return nullptr;
    }
    const int fd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = systemError("no terminal to read keys from", path);
        return nullptr;
    }
    termios saved{};
    if (!::isatty(fd) || ::tcgetattr(fd, &saved) != 0) {
        *error = systemError("no terminal to read keys from", path);
        ::close(fd);
        return nullptr;
    }
    termios raw = saved;
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    if (!options.signalKeys) raw.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;

    static std::atomic<bool> exitHookSet{false};
    if (!exitHookSet.exchange(true)) std::atexit(atExit);

    {
        BlockSignals block;
        g.fd = fd;
        g.saved = saved;
        g.raw = raw;
        for (int s : kTerminating) install(s, onTerminate, true);
        for (int s : kCrash) install(s, onCrash, false);
        install(SIGTSTP, onStop, true);
        g.active = 1;
        if (::tcsetattr(fd, TCSANOW, &raw) != 0) {
            *error = systemError("cannot put the terminal in raw mode", path);
            g.active = 0;
            uninstall();
            ::close(fd);
            return nullptr;
        }
    }
    return std::unique_ptr<RawTerminal>(new RawTerminal(fd, saved, options));
}

RawTerminal::RawTerminal(int fd, const termios& saved, const Options& options)
    : fd_(fd), saved_(saved), options_(options) {}

RawTerminal::~RawTerminal() {
    {
        // A signal now is handled after the terminal is back, by what was
        // there before.
        BlockSignals block;
        ::tcsetattr(fd_, TCSANOW, &saved_);
        g.active = 0;
        uninstall();
        g.fd = -1;
    }
    ::close(fd_);
}

int RawTerminal::readByte(unsigned char* byte, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = -1;
        if (timeoutMs >= 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        pollfd p{fd_, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (ready == 0) return 0;
        const ssize_t n = ::read(fd_, byte, 1);
        if (n == 1) return 1;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return -1;  // end of input, or EIO: the terminal was hung up
    }
}

Key RawTerminal::escape() {
    Key key;
    key.kind = Key::Kind::Escape;
    unsigned char b = 0;
    if (readByte(&b, options_.escapeMs) != 1) return key;  // Esc alone
    key.kind = Key::Kind::Other;
    if (b != '[' && b != 'O') return key;  // Alt with a key
    const bool ss3 = b == 'O';
    // Parameters (digits and ';') up to the final byte.
    int first = 0;
    bool inFirst = true;
    for (int i = 0; i < 16; ++i) {
        if (readByte(&b, options_.escapeMs) != 1) return key;
        if (b >= '0' && b <= '9') {
            if (inFirst) first = first * 10 + (b - '0');
            continue;
        }
        if (b == ';') {
            inFirst = false;
            continue;
        }
        if (b < 0x40 || b > 0x7e) continue;  // other parameter or intermediate bytes
        switch (b) {
            case 'A':
                key.kind = Key::Kind::Up;
                break;
            case 'B':
                key.kind = Key::Kind::Down;
                break;
            case 'C':
                key.kind = Key::Kind::Right;
                break;
            case 'D':
                key.kind = Key::Kind::Left;
                break;
            case 'H':
                key.kind = Key::Kind::Home;
                break;
            case 'F':
                key.kind = Key::Kind::End;
                break;
            case '~':
                if (ss3) break;
                switch (first) {
                    case 1:
                    case 7:
                        key.kind = Key::Kind::Home;
                        break;
                    case 2:
                        key.kind = Key::Kind::Insert;
                        break;
                    case 3:
                        key.kind = Key::Kind::Delete;
                        break;
                    case 4:
                    case 8:
                        key.kind = Key::Kind::End;
                        break;
                    case 5:
                        key.kind = Key::Kind::PageUp;
                        break;
                    case 6:
                        key.kind = Key::Kind::PageDown;
                        break;
                    default:
                        break;
                }
                break;
            default:
                break;
        }
        return key;
    }
    return key;
}

Key RawTerminal::readKey(int timeoutMs) {
    Key key;
    unsigned char b = 0;
    const int r = readByte(&b, timeoutMs);
    if (r == 0) return key;
    if (r < 0) {
        key.kind = Key::Kind::Closed;
        return key;
    }
    if (b == 0x1b) return escape();
    if (b == '\r' || b == '\n') {
        key.kind = Key::Kind::Enter;
    } else if (b == 0x7f || b == 0x08) {
        key.kind = Key::Kind::Backspace;
    } else if (b == '\t') {
        key.kind = Key::Kind::Tab;
    } else if (b < 0x20) {
        key.kind = Key::Kind::Control;
        key.control = static_cast<char>(b + '@');
    } else if (b < 0x80) {
        key.kind = Key::Kind::Char;
        key.text.assign(1, static_cast<char>(b));
    } else {
        // A UTF-8 character: its lead byte says how many follow.
        const int more = (b & 0xe0) == 0xc0   ? 1
                         : (b & 0xf0) == 0xe0 ? 2
                         : (b & 0xf8) == 0xf0 ? 3
                                              : -1;
        key.kind = Key::Kind::Other;
        if (more < 0) return key;
        std::string text(1, static_cast<char>(b));
        for (int i = 0; i < more; ++i) {
            if (readByte(&b, options_.escapeMs) != 1 || (b & 0xc0) != 0x80) return key;
            text.push_back(static_cast<char>(b));
        }
        key.kind = Key::Kind::Char;
        key.text = std::move(text);
    }
    return key;
}

bool RawTerminal::write(std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd_, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string keyName(const Key& key) {
    switch (key.kind) {
        case Key::Kind::Timeout:
            return "Timeout";
        case Key::Kind::Char:
            return key.text == " " ? "Space" : key.text;
        case Key::Kind::Enter:
            return "Enter";
        case Key::Kind::Backspace:
            return "Backspace";
        case Key::Kind::Tab:
            return "Tab";
        case Key::Kind::Escape:
            return "Esc";
        case Key::Kind::Up:
            return "Up";
        case Key::Kind::Down:
            return "Down";
        case Key::Kind::Right:
            return "Right";
        case Key::Kind::Left:
            return "Left";
        case Key::Kind::Home:
            return "Home";
        case Key::Kind::End:
            return "End";
        case Key::Kind::Insert:
            return "Insert";
        case Key::Kind::Delete:
            return "Delete";
        case Key::Kind::PageUp:
            return "PageUp";
        case Key::Kind::PageDown:
            return "PageDown";
        case Key::Kind::Control:
            return std::string("Ctrl-") + key.control;
        case Key::Kind::Other:
            return "Other";
        case Key::Kind::Closed:
            return "Closed";
    }
    return "Other";
}

}  // namespace cli
