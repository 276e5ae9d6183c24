// How soon morvik-course drill plays its next sound after the learner's
// key: the drill runs on a pseudo-terminal (its controlling terminal) with
// a fresh profile; after each sound has played out, a key is typed and the
// time to the next sound on the sink's monitor is taken. 20 runs; the
// median, the fastest, the 90th percentile and the slowest. Needs a sound
// server whose default sink SINK is silent otherwise (scripts/bench.sh
// starts a private one with a null sink).
//   course_drill_latency MORVIK_COURSE SINK [RUNS]
// The sound is seen on the monitor through the audio layer (captured in
// 1 ms blocks), so each figure is an upper bound: it includes the
// monitor's own delay to this program.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "liveaudio.h"
#include "monitor_watch.h"

namespace {

using namespace MonitorWatch;
using namespace std::chrono_literals;

int fail(const std::string& message) {
    std::fprintf(stderr, "course_drill_latency: %s\n", message.c_str());
    return 1;
}

// Reads the terminal until `text` shows; false after 10 s.
bool waitFor(int master, std::string* screen, const std::string& text) {
    const auto end = Clock::now() + 10s;
    while (screen->find(text) == std::string::npos) {
        if (Clock::now() > end) return false;
        pollfd p{master, POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[512];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) return false;
            screen->append(buf, static_cast<std::size_t>(n));
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: course_drill_latency MORVIK_COURSE SINK [RUNS]");
    const std::string bin = argv[1];
    const std::string sink = argv[2];
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 20;

    auto capture = LiveAudio::Capture::open(monitorOf(sink, "course_drill_latency"));
    if (!capture) return fail(capture.error().message);
    Watch watch(std::move(*capture));
    if (!watch.waitRunning()) return fail("the monitor gives no samples");

    char dir[] = "/tmp/course-drill-latency.XXXXXX";
    if (::mkdtemp(dir) == nullptr) return fail("cannot make a folder");
    const std::string profile = std::string(dir) + "/course.sqlite";
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return fail("no pty");
    ::setenv("PULSE_SINK", sink.c_str(), 1);
    const std::string count = std::to_string(runs + 1);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(slave, 0);
        ::dup2(null, 1);
        ::dup2(slave, 2);
        ::close(master);
        ::execl(bin.c_str(), bin.c_str(), "--profile", profile.c_str(), "drill", "--count",
                count.c_str(), "--seed", "1", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string screen;
    if (!waitFor(master, &screen, "\n1  ")) return fail("the drill did not start: " + screen);
    watch.arm();
    if (watch.waitFirstLoud() == 0) return fail("the first sound did not reach the monitor");
    std::vector<double> next;
    for (int i = 0; i < runs; ++i) {
        // The sound and the silence after it over: the drill waits for the key.
        if (!watch.waitSilent(500ms)) return fail("the monitor did not fall silent");
        watch.arm();
        const std::int64_t t0 = nowNs();
        if (::write(master, "k", 1) != 1) return fail("cannot type");
        const std::int64_t heard = watch.waitFirstLoud();
        if (heard == 0) return fail("the next sound did not reach the monitor: " + screen);
        next.push_back(static_cast<double>(heard - t0) / 1e6);
        if (std::getenv("COURSE_DRILL_LATENCY_EACH") != nullptr)
            std::fprintf(stderr, "%.1f\n", next.back());
        if (!waitFor(master, &screen, "\n" + std::to_string(i + 2) + "  ")) {
            return fail("no prompt " + std::to_string(i + 2));
        }
    }
    if (!watch.waitSilent(500ms)) return fail("the monitor did not fall silent");
    if (::write(master, "k", 1) != 1) return fail("cannot type");
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::system((std::string("rm -rf '") + dir + "'").c_str());
    std::printf("| from | runs | median ms | min | 90th pct | max |\n");
    std::printf("|---|---|---|---|---|---|\n");
    report("a drill's key to its next sound", next);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : fail("the drill failed");
}
