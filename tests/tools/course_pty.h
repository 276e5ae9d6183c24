// What the live tests of morvik-course share: a temporary folder, the tool
// on a pseudo-terminal that is its controlling terminal (keys typed, the
// screen read until a text shows), a child waited for with a time limit,
// one value read from a profile with SQLite itself. No Qt.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sqlone.h"

namespace coursepty {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr auto kTimeout = 30s;  // generous: the machine may be busy

inline std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
}

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "course-live.XXXXXX");
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

inline int waitFor(pid_t pid, std::chrono::milliseconds timeout, int* signal = nullptr) {
    const auto end = Clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// morvik-course on a pty that is its controlling terminal; standard output
// into a file.
class DrillOnPty {
public:
    explicit DrillOnPty(const std::string& dir) : dir_(dir) {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
        path_ = name;
        termios t{};
        ::tcgetattr(slave_, &t);
        t.c_cc[VERASE] = 0x08;  // not the default: only an exact restore passes
        cfsetspeed(&t, B9600);
        ::tcsetattr(slave_, TCSANOW, &t);
    }
    ~DrillOnPty() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) ::close(master_);
        if (slave_ >= 0) ::close(slave_);
    }
    bool ok() const { return master_ >= 0; }
    const std::string& path() const { return path_; }

    bool start(const std::vector<std::string>& args) {
        pid_ = ::fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            ::setsid();
            ::ioctl(slave_, TIOCSCTTY, 0);
            const int out = ::open((dir_ + "/stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(slave_, 0);
            ::dup2(out, 1);
            ::dup2(slave_, 2);
            ::close(master_);
            std::vector<char*> argv;
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        return true;
    }
    // Reads the terminal until `text` shows after `from`; false on timeout.
    bool waitFor(const std::string& text, std::size_t from = 0) {
        const auto end = Clock::now() + kTimeout;
        while (screen_.find(text, from) == std::string::npos) {
            if (Clock::now() > end) return false;
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char buf[512];
                const ssize_t n = ::read(master_, buf, sizeof buf);
                if (n <= 0) return false;
                screen_.append(buf, static_cast<std::size_t>(n));
            }
        }
        return true;
    }
    void type(const std::string& keys) { (void)!::write(master_, keys.data(), keys.size()); }
    const std::string& screen() const { return screen_; }
    int finish(int* signal = nullptr) {
        const int rc = coursepty::waitFor(pid_, kTimeout, signal);
        pid_ = 0;
        return rc;
    }
    pid_t pid() const { return pid_; }
    std::string stdoutText() const {
        std::ifstream in(dir_ + "/stdout");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::string stty() const {
        std::string out;
        if (std::FILE* p = ::popen(("stty -a < " + path_).c_str(), "r")) {
            char buf[4096];
            std::size_t n = 0;
            while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
            ::pclose(p);
        }
        return out;
    }

private:
    std::string dir_;
    std::string path_;
    std::string screen_;
    int master_ = -1;
    int slave_ = -1;
    pid_t pid_ = 0;
};

inline std::string one(const std::string& path, const char* sql) { return sqlOne(path, sql); }

inline int run(const std::vector<std::string>& args) {
    std::string command;
    for (const std::string& a : args) command += "'" + a + "' ";
    return std::system((command + ">/dev/null").c_str());
}

}  // namespace coursepty

#define NEED_SOUND_SERVER()                                                             \
    ASSERT_FALSE(coursepty::env("MORVIK_TEST_SINK").empty())                            \
        << "MORVIK_TEST_SINK is not set: run the suite through scripts/test.sh, which " \
           "starts the sound server"
