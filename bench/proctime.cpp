// proctime: times whole processes side by side. Runs each command in turn,
// RUNS times over (A, B, A, B, ...), after two warm-up rounds, with standard
// output on /dev/null, and prints each command's median wall time and its
// median peak memory (maximum resident set size), and the ratio of the
// medians of the first command to each other's.
//
//   proctime RUNS -- CMD_A ARGS... -- CMD_B ARGS... [-- CMD_C ...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Run {
    double ms;
    long maxRssKb;
};

bool runOnce(std::vector<char*>& argv, Run* run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) return false;
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid) return false;
    const auto end = std::chrono::steady_clock::now();
    run->ms = std::chrono::duration<double, std::milli>(end - start).count();
    run->maxRssKb = usage.ru_maxrss;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

template <typename T>
T median(std::vector<T> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || std::string(argv[2]) != "--") {
        std::fprintf(stderr, "usage: proctime RUNS -- CMD ARGS... -- CMD ARGS...\n");
        return 2;
    }
    const int runs = std::atoi(argv[1]);
    std::vector<std::vector<char*>> commands;
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--") {
            commands.emplace_back();
            continue;
        }
        if (commands.empty()) commands.emplace_back();
        commands.back().push_back(argv[i]);
    }
    for (auto& c : commands) c.push_back(nullptr);

    std::vector<std::vector<Run>> results(commands.size());
    for (int round = -2; round < runs; ++round) {
        for (std::size_t c = 0; c < commands.size(); ++c) {
            Run r{};
            if (!runOnce(commands[c], &r)) {
                std::fprintf(stderr, "proctime: '%s' failed\n", commands[c][0]);
                return 1;
            }
            if (round >= 0) results[c].push_back(r);
        }
    }
    std::vector<double> medians;
    for (std::size_t c = 0; c < commands.size(); ++c) {
        std::vector<double> ms;
        std::vector<long> rss;
        for (const Run& r : results[c]) ms.push_back(r.ms), rss.push_back(r.maxRssKb);
        medians.push_back(median(ms));
        std::printf("%-40s median %8.2f ms  min %8.2f ms  peak memory %7.1f MB\n", commands[c][0],
                    median(ms), *std::min_element(ms.begin(), ms.end()), median(rss) / 1024.0);
    }
    for (std::size_t c = 1; c < commands.size(); ++c) {
        std::printf("ratio %s / %s: %.3f\n", commands[0][0], commands[c][0],
                    medians[0] / medians[c]);
    }
    return 0;
}
