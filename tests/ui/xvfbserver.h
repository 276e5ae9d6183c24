// A private Xvfb for the tests that need a real X display.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

// A private Xvfb on the first free display number (-displayfd: the server
// picks the number and writes it to us, so parallel tests never collide).
class XvfbServer {
public:
    bool start(std::string& error) {
        int fds[2];
        if (pipe(fds) != 0) {
            error = "pipe() failed";
            return false;
        }
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) {
            error = "fork() failed";
            return false;
        }
        if (pid_ == 0) {
            // The server goes with the test, also when the test dies.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) {
                _exit(1);
            }
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            if (devnull >= 0) {
                dup2(devnull, STDOUT_FILENO);
                dup2(devnull, STDERR_FILENO);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
                   "-nolisten", "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        char c = 0;
        while (read(fds[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(fds[0]);
        if (number.empty()) {
            error = "Xvfb did not start (is the package xvfb installed?)";
            stop();
            return false;
        }
        display_ = ":" + number;
        return true;
    }

    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// A test program's main: every test of it runs in one QApplication on a
// private Xvfb through Qt's X platform; `name` begins the error line when
// the server cannot start.
inline int runTestsOnXvfb(int argc, char** argv, const char* name) {
    ::testing::InitGoogleTest(&argc, argv);
    XvfbServer server;
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "%s: %s\n", name, error.c_str());
        return 1;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    int result = 1;
    {
        QApplication app(argc, argv);
        result = RUN_ALL_TESTS();
    }
    server.stop();
    return result;
}
