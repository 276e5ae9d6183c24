#include "monitor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

extern char** environ;

namespace Monitor {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kReadyTimeout = 30s;  // generous: the machine may be busy

// Waits for a child for at most `timeout`; it is killed when it does not end.
void reap(pid_t pid, std::chrono::milliseconds timeout) {
    const auto end = Clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() > end) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

}  // namespace

Recording::Recording(const std::string& sink, const std::string& dir)
    : path_(dir + "/monitor.raw") {
    const std::vector<std::string> args = {
        "parec",           "-d",
        sink + ".monitor", "--raw",
        "--format=s16le",  "--rate=" + std::to_string(kRecordRate),
        "--channels=1",    "--latency-msec=500"};
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (posix_spawnp(&pid_, "parec", &actions, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
}

std::int64_t Recording::samples() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 ? st.st_size / 2 : 0;
}

bool Recording::waitForSamples(std::int64_t count) const {
    const auto end = Clock::now() + kReadyTimeout;
    while (samples() < count) {
        if (pid_ == 0 || Clock::now() > end) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

bool Recording::waitForMore(double seconds) const {
    return waitForSamples(samples() + static_cast<std::int64_t>(seconds * kRecordRate));
}

std::vector<std::int16_t> Recording::stop() {
    if (pid_ != 0) {
        ::kill(pid_, SIGTERM);
        reap(pid_, 10s);
        pid_ = 0;
    }
    std::ifstream in(path_, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::int16_t> out(bytes.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                           (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    }
    return out;
}

double amplitudeAt(const std::vector<std::int16_t>& s, std::size_t from, std::size_t n, double hz,
                   int rate) {
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double c = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < from + n && i < s.size(); ++i) {
        const double s0 = s[i] / 32768.0 + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2.0 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(n);
}

}  // namespace Monitor
