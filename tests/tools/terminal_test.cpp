// The drills' terminal guard (tools/terminal.h) on real pseudo-terminals:
// terminal_probe puts the pty, its controlling terminal, in raw mode and
// leaves by each way out; the pty's settings (tcgetattr and `stty -a`) must
// be exactly as before. Keys typed into the pty come out decoded.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kTimeout = 30s;  // generous: the machine may be busy

// A pseudo-terminal with settings a shell might have (not the defaults, so
// that only an exact restore passes), and the probe on it.
class ProbeOnPty {
public:
    ProbeOnPty() {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        termios t{};
        ::tcgetattr(slave_, &t);
        t.c_cc[VERASE] = 0x08;
        t.c_cc[VKILL] = 0x0b;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
        t.c_iflag |= IUTF8;
        cfsetspeed(&t, B9600);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ~ProbeOnPty() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    ProbeOnPty(const ProbeOnPty&) = delete;
    ProbeOnPty& operator=(const ProbeOnPty&) = delete;

    bool ok() const { return master_ >= 0 && slave_ >= 0; }
    const std::string& path() const { return path_; }
    int slave() const { return slave_; }

    // Starts the probe in a session of its own. With `controlling` the pty
    // is its controlling terminal (it opens /dev/tty, and gets SIGHUP when
    // the terminal closes); without, it opens the pty by name.
    // `path` (when given) is the terminal the probe opens.
    bool start(const std::string& mode, bool controlling = true, std::string path = {}) {
        if (!controlling && path.empty()) path = path_;
        // Crashes reach the guard's handlers and then the default action
        // (a sanitizer would report and exit instead).
        std::string asan =
            std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
        asan += ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0";
        ::setenv("ASAN_OPTIONS", asan.c_str(), 1);
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::setsid();
            if (controlling) ::ioctl(slave_, TIOCSCTTY, 0);
            ::dup2(slave_, 0);
            ::dup2(slave_, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            ::close(slave_);
            const rlimit noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            if (controlling) {
                ::execl(MORVIK_TERMINAL_PROBE, "terminal_probe", mode.c_str(), nullptr);
            } else {
                ::execl(MORVIK_TERMINAL_PROBE, "terminal_probe", mode.c_str(), path.c_str(),
                        nullptr);
            }
            ::_exit(127);
        }
        return true;
    }

    // Reads what the probe writes until `text` has come; false after kTimeout.
    bool waitFor(const std::string& text) {
        const auto end = Clock::now() + kTimeout;
        while (out_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buf[256];
            const ssize_t n = ::read(master_, buf, sizeof buf);
            if (n <= 0) return false;
            out_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }
    // Drops what was read so far.
    void clearOutput() { out_.clear(); }
    const std::string& output() const { return out_; }

    void type(const std::string& bytes) {
        if (::write(master_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
            ADD_FAILURE() << "could not type into the pty";
        }
    }
    void closeTerminal() {
        ::close(master_);
        master_ = -1;
    }

    // How the probe ended: its wait status, or nothing when it did not end
    // within kTimeout.
    std::optional<int> end() {
        const auto stop = Clock::now() + kTimeout;
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > stop) return std::nullopt;
            std::this_thread::sleep_for(2ms);
        }
        pid_ = -1;
        return status;
    }
    pid_t pid() const { return pid_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string path_;
    pid_t pid_ = -1;
    std::string out_;
};

// The terminal's settings as `stty -a` prints them.
std::string sttyAll(const std::string& path) {
    std::string out;
    if (std::FILE* p = ::popen(("stty -a -F " + path).c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

bool sameSettings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

termios settingsOf(int fd) {
    termios t{};
    ::tcgetattr(fd, &t);
    return t;
}

std::string describe(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
    return "wait status " + std::to_string(status);
}

// ---- every way out gives the terminal back as it was ----

struct Exit {
    const char* name;
    const char* mode;  // the probe's mode
    int killWith;      // a signal sent once the probe is raw; 0: type `typed`
    const char* typed;
    int diesBy;      // the signal the probe dies by; 0: it exits
    int exitStatus;  // when it exits
};

void PrintTo(const Exit& e, std::ostream* os) { *os << e.name; }

const Exit kExits[] = {
    {"Return", "return", 0, "x", 0, 0},
    {"Exception", "throw", 0, "x", 0, 0},
    {"ExitCall", "exit", 0, "x", 0, 0},
    {"SIGINT", "wait", SIGINT, nullptr, SIGINT, 0},
    {"SIGTERM", "wait", SIGTERM, nullptr, SIGTERM, 0},
    {"SIGHUP", "wait", SIGHUP, nullptr, SIGHUP, 0},
    {"SIGQUIT", "wait", SIGQUIT, nullptr, SIGQUIT, 0},
    {"CtrlC", "wait", 0, "\x03", SIGINT, 0},
    {"CtrlBackslash", "wait", 0, "\x1c", SIGQUIT, 0},
    {"SIGSEGV", "wait", SIGSEGV, nullptr, SIGSEGV, 0},
    {"SIGBUS", "wait", SIGBUS, nullptr, SIGBUS, 0},
    {"SIGFPE", "wait", SIGFPE, nullptr, SIGFPE, 0},
    {"SIGABRT", "wait", SIGABRT, nullptr, SIGABRT, 0},
    {"Segfault", "segv", 0, "x", SIGSEGV, 0},
    {"AbortCall", "abort", 0, "x", SIGABRT, 0},
    {"UncaughtException", "uncaught", 0, "x", SIGABRT, 0},
};

class TerminalExit : public ::testing::TestWithParam<Exit> {};

TEST_P(TerminalExit, LeavesTheSettingsAsTheyWere) {
    const Exit& e = GetParam();
    ProbeOnPty pty;
    ASSERT_TRUE(pty.ok()) << "no pseudo-terminal: " << std::strerror(errno);
    const termios before = settingsOf(pty.slave());
    const std::string sttyBefore = sttyAll(pty.path());
    ASSERT_NE(sttyBefore, "");

    ASSERT_TRUE(pty.start(e.mode));
    ASSERT_TRUE(pty.waitFor("ready")) << "the probe did not start: " << pty.output();
    const termios raw = settingsOf(pty.slave());
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u) << "not raw";
    EXPECT_EQ(raw.c_lflag & ISIG, ISIG) << "Ctrl-C should still interrupt";
    EXPECT_EQ(raw.c_oflag, before.c_oflag) << "output should be left as it was";

    if (e.killWith != 0) {
        ASSERT_EQ(::kill(pty.pid(), e.killWith), 0);
    } else {
        pty.type(e.typed);
    }
    const std::optional<int> status = pty.end();
    ASSERT_TRUE(status) << "the probe did not end";
    if (e.diesBy != 0) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == e.diesBy)
            << "expected death by " << strsignal(e.diesBy) << ", got " << describe(*status);
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == e.exitStatus)
            << describe(*status);
    }
    EXPECT_TRUE(sameSettings(settingsOf(pty.slave()), before));
    EXPECT_EQ(sttyAll(pty.path()), sttyBefore);
}

INSTANTIATE_TEST_SUITE_P(Terminal, TerminalExit, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.name); });

// Ctrl-Z: the terminal is as before while the drill is stopped, raw again
// when it is continued in the foreground, and as before at its end.
TEST(Terminal, CtrlZGivesTheTerminalBackWhileStopped) {
    ProbeOnPty pty;
    ASSERT_TRUE(pty.ok());
    const termios before = settingsOf(pty.slave());
    ASSERT_TRUE(pty.start("suspend"));
    ASSERT_TRUE(pty.waitFor("ready")) << pty.output();
    EXPECT_EQ(settingsOf(pty.slave()).c_lflag & ICANON, 0u) << "not raw";
    pty.type("\x1a");
    ASSERT_TRUE(pty.waitFor("stopped")) << "Ctrl-Z did not stop the job: " << pty.output();
    EXPECT_TRUE(sameSettings(settingsOf(pty.slave()), before));
    pty.type("fg\n");
    // Raw again once the job runs (its handler sets the terminal on SIGCONT).
    const auto end = Clock::now() + kTimeout;
    while ((settingsOf(pty.slave()).c_lflag & ICANON) != 0 && Clock::now() < end) {
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(settingsOf(pty.slave()).c_lflag & ICANON, 0u) << "not raw after SIGCONT";
    pty.type("x");
    const std::optional<int> status = pty.end();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
    EXPECT_TRUE(sameSettings(settingsOf(pty.slave()), before));
}

// tmux or ssh closing the terminal: the probe (its session's leader) gets
// SIGHUP and ends at once instead of spinning on a dead terminal.
TEST(Terminal, ClosingTheTerminalEndsTheProgram) {
    ProbeOnPty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.start("wait"));
    ASSERT_TRUE(pty.waitFor("ready")) << pty.output();
    pty.closeTerminal();
    const std::optional<int> status = pty.end();
    ASSERT_TRUE(status) << "the probe did not end when its terminal closed";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGHUP) << describe(*status);
}

// A terminal that is not the controlling one reads as closed (EIO) once
// hung up; the program leaves by its normal path.
TEST(Terminal, AHungUpTerminalReadsAsClosed) {
    ProbeOnPty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.start("wait", false));
    ASSERT_TRUE(pty.waitFor("ready")) << pty.output();
    pty.closeTerminal();
    const std::optional<int> status = pty.end();
    ASSERT_TRUE(status) << "the probe did not end when its terminal closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 3) << describe(*status);
}

// ---- keys ----

TEST(Terminal, ReadsKeysOneByOne) {
    ProbeOnPty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(pty.start("keys"));
    ASSERT_TRUE(pty.waitFor("ready")) << pty.output();
    ASSERT_TRUE(pty.waitFor("timeout")) << "a read with a timeout should return";
    struct Typed {
        const char* bytes;
        const char* name;
    };
    const Typed keys[] = {
        {"a", "a"},
        {"Z", "Z"},
        {"7", "7"},
        {"?", "?"},
        {"/", "/"},
        {" ", "Space"},
        {"\r", "Enter"},
        {"\n", "Enter"},
        {"\x7f", "Backspace"},
        {"\x08", "Backspace"},
        {"\t", "Tab"},
        {"\x1b[A", "Up"},
        {"\x1b[B", "Down"},
        {"\x1bOC", "Right"},
        {"\x1b[D", "Left"},
        {"\x1b[1;5A", "Up"},
        {"\x1b[H", "Home"},
        {"\x1b[4~", "End"},
        {"\x1b[3~", "Delete"},
        {"\x1b[5~", "PageUp"},
        {"\x1b[15~", "Other"},
        {"\x04", "Ctrl-D"},
        {"\xc3\xa9", "\xc3\xa9"},
        {"\x1b", "Esc"},
        {"q", "q"},
    };
    for (const Typed& k : keys) {
        pty.clearOutput();
        pty.type(k.bytes);
        const std::string line = std::string("key ") + k.name + "\r\n";
        ASSERT_TRUE(pty.waitFor(line)) << "typed " << testing::PrintToString(std::string(k.bytes))
                                       << ", read: " << testing::PrintToString(pty.output());
        EXPECT_EQ(pty.output(), line) << "typed " << testing::PrintToString(std::string(k.bytes));
    }
    const std::optional<int> status = pty.end();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << describe(*status);
}

// Anything but a terminal is refused with one line, and nothing is touched.
TEST(Terminal, RefusesAFileThatIsNoTerminal) {
    ProbeOnPty pty;
    ASSERT_TRUE(pty.ok());
    const termios before = settingsOf(pty.slave());
    ASSERT_TRUE(pty.start("keys", false, "/dev/null"));
    const std::optional<int> status = pty.end();
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << describe(*status);
    ASSERT_TRUE(pty.waitFor("\n"));
    EXPECT_EQ(pty.output(),
              "terminal_probe: no terminal to read keys from (/dev/null: Inappropriate ioctl for "
              "device)\r\n");
    EXPECT_TRUE(sameSettings(settingsOf(pty.slave()), before));
}

}  // namespace
