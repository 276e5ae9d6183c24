// startup_compare: time from process start to the first painted window, for
// programs that print the monotonic clock at their first paint (see
// startup_main.cpp). Runs the commands in turn, RUNS times over (A, B, A,
// B, ...) after two warm-up rounds, and prints each one's median and
// quartiles and the ratio of the first command's median to each other's.
//
//   startup_compare RUNS -- CMD_A ARGS... -- CMD_B ARGS... [-- CMD_C ...]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

long long monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts the command and returns the milliseconds from just before the
// fork to the time the program printed; negative when it failed.
double runOnce(std::vector<char*>& argv) {
    int out[2];
    if (::pipe(out) != 0) return -1;
    const long long start = monotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(out[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);  // Qt's notes, once per run
        ::dup2(null, 2);
        ::close(out[0]);
        ::close(out[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    char* end = nullptr;
    const long long painted = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || painted < start) return -1;
    return static_cast<double>(painted - start) / 1e6;
}

double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 0;
    if (argc < 5 || runs < 1 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: startup_compare RUNS -- CMD ARGS... -- CMD ARGS...\n");
        return 2;
    }
    std::vector<std::vector<char*>> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            commands.emplace_back();
        } else {
            if (commands.empty()) commands.emplace_back();
            commands.back().push_back(argv[i]);
        }
    }
    for (auto& command : commands) {
        if (command.empty()) {
            std::fprintf(stderr, "startup_compare: an empty command\n");
            return 2;
        }
        command.push_back(nullptr);
    }

    std::vector<std::vector<double>> times(commands.size());
    for (int round = -2; round < runs; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const double ms = runOnce(commands[c]);
            if (ms < 0) {
                std::fprintf(stderr, "startup_compare: '%s' failed or printed no time\n",
                             commands[c][0]);
                return 1;
            }
            if (round >= 0) times[c].push_back(ms);
        }
    }
    std::vector<double> medians;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        medians.push_back(quantile(times[c], 0.5));
        std::printf("%-40s first paint: median %7.1f ms  quartiles %7.1f .. %7.1f ms  (%d runs)\n",
                    commands[c][0], medians.back(), quantile(times[c], 0.25),
                    quantile(times[c], 0.75), runs);
    }
    for (std::size_t c = 1; c < commands.size(); ++c) {
        std::printf("ratio %s / %s: %.2f\n", commands[0][0], commands[c][0],
                    medians[0] / medians[c]);
    }
    return 0;
}
