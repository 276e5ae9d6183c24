// morvik-keysim: a Morse key decoder on a pseudo-terminal, so that the
// transmission drill can be tried without hardware. It prints the terminal's
// path (type it into the trainer's port list, press Enter, Open) and sends
// text as a decoder would: one character at a time, each when its keyed
// Morse would have ended, a word gap as a chunk of one space.
//
//   morvik-keysim [--wpm W] TEXT   waits for Enter, sends TEXT, then keeps
//                                  the terminal open until interrupted
//   morvik-keysim [--wpm W]        sends each line read from standard input
//                                  (its end as a word gap); ends with the input
#include "cli.h"
#include "morse.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

constexpr int kDefaultWpm = 20;
constexpr int kMinWpm = 5;
constexpr int kMaxWpm = 100;
constexpr const char* kUsage = "Usage: morvik-keysim [--wpm W] [TEXT | -]";

struct Options {
    int wpm = kDefaultWpm;
    std::optional<std::string> text;
    bool help = false;
    bool version = false;
};

// Parses the command line; returns an error message, empty when it is good.
std::string parseOptions(int argc, char** argv, Options& options) {
    cli::Parser p("morvik-keysim",
                  {{"wpm", "W",
                    "a speed from " + std::to_string(kMinWpm) + " to " + std::to_string(kMaxWpm) +
                        " words per minute"}},
                  1);
    std::string error;
    if (!p.parse(argc, argv, &error)) return error;
    options.help = p.has("help");
    options.version = p.has("version");
    if (p.has("wpm")) {
        const auto wpm = cli::integer(p.value("wpm"), kMinWpm, kMaxWpm, &error);
        if (!wpm) {
            return "--wpm: '" + p.value("wpm") + "' " + error +
                   "; allowed: " + p.find("wpm")->allowed;
        }
        options.wpm = static_cast<int>(*wpm);
    }
    // "-" is standard input, as when no TEXT is given.
    if (!p.arguments().empty() && p.arguments().front() != "-")
        options.text = p.arguments().front();
    return {};
}

// One chunk as the decoder sends it: `byte`, sent `dots` dot lengths after
// the chunk before it.
struct Chunk {
    char byte;
    int dots;
};

// The decoder's output for `text`, with the keying time in front of each
// character, as the trainer's synthesiser keys it: every element is followed
// by one dot of silence, a dash is three dots, characters of a word are
// three dots apart and a space is six dots more. A decoder knows no case, so
// a lower-case letter is keyed and sent as its capital; a character that has
// no Morse code is sent as it is, without keying time.
std::vector<Chunk> keyed(std::string_view text) {
    std::vector<Chunk> chunks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ') {
            chunks.push_back({' ', 6});
            continue;
        }
        const char key = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const std::string_view pattern = SoundBld::patternOf(key);
        if (pattern.empty()) {
            chunks.push_back({c, 0});
            continue;
        }
        int dots = 0;
        for (const char element : pattern) {
            dots += (element == '-' ? 3 : 1) + 1;
        }
        const bool spaceFollows = i + 1 < text.size() && text[i + 1] == ' ';
        if (!spaceFollows) {
            dots += 2;  // the rest of the gap between characters
        }
        chunks.push_back({key, dots});
    }
    return chunks;
}

std::int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

class Simulator {
public:
    Simulator(int master, int slave, int signals, int wpm)
        : master_(master), slave_(slave), signals_(signals), dotMs_(1200 / wpm) {}

    // Each of these returns false when a signal asks the program to end.

    // Waits until `deadline` (monotonic ms).
    bool waitUntil(std::int64_t deadline) {
        for (;;) {
            const std::int64_t left = deadline - nowMs();
            if (left <= 0) {
                return true;
            }
            pollfd fd{signals_, POLLIN, 0};
            const int n = ::poll(&fd, 1, static_cast<int>(left));
            if (n > 0) {
                return false;
            }
        }
    }

    // Waits for a signal, and nothing else.
    void waitForSignal() {
        pollfd fd{signals_, POLLIN, 0};
        while (::poll(&fd, 1, -1) <= 0) {
        }
    }

    // Reads standard input up to and including the next line end (without
    // it in `line`). `ended` tells that the input ended.
    bool readLine(std::string& line, bool& ended) {
        line.clear();
        ended = false;
        for (;;) {
            if (const auto nl = pending_.find('\n'); nl != std::string::npos) {
                line = pending_.substr(0, nl);
                pending_.erase(0, nl + 1);
                return true;
            }
            if (inputEnded_) {
                line.swap(pending_);
                pending_.clear();
                ended = true;
                return true;
            }
            pollfd fds[2] = {{signals_, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                continue;
            }
            if (fds[0].revents != 0) {
                return false;
            }
            if (fds[1].revents != 0) {
                char buffer[4096];
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n > 0) {
                    pending_.append(buffer, static_cast<std::size_t>(n));
                } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                    inputEnded_ = true;
                }
            }
        }
    }

    // Keys `text` and sends it chunk by chunk at the decoder's pace.
    bool send(std::string_view text) {
        std::int64_t due = nowMs();
        for (const Chunk& chunk : keyed(text)) {
            due += std::int64_t(chunk.dots) * dotMs_;
            if (!waitUntil(due) || !write(chunk.byte)) {
                return false;
            }
        }
        return true;
    }

    // Before the terminal closes: gives the trainer time to read what is
    // still waiting (closing discards it), so that the last characters are
    // not lost. The kernel hands written bytes on a moment later, so the
    // queue is looked at only after a word gap (at least 100 ms); then up to
    // a second more while bytes still wait.
    bool drain() {
        if (!waitUntil(nowMs() + std::max<std::int64_t>(7 * dotMs_, 100))) {
            return false;
        }
        const std::int64_t deadline = nowMs() + 1000;
        int waiting = 0;
        while (::ioctl(slave_, FIONREAD, &waiting) == 0 && waiting > 0 && nowMs() < deadline) {
            if (!waitUntil(nowMs() + 10)) {
                return false;
            }
        }
        return true;
    }

private:
    bool write(char byte) {
        for (;;) {
            const ssize_t n = ::write(master_, &byte, 1);
            if (n == 1) {
                return true;
            }
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::fprintf(stderr, "morvik-keysim: writing to the terminal failed: %s\n",
                             std::strerror(errno));
                return false;
            }
            // The terminal's buffer is full (nobody reads it): wait for room.
            pollfd fds[2] = {{signals_, POLLIN, 0}, {master_, POLLOUT, 0}};
            if (::poll(fds, 2, -1) > 0 && fds[0].revents != 0) {
                return false;
            }
        }
    }

    int master_;
    int slave_;
    int signals_;
    int dotMs_;
    std::string pending_;
    bool inputEnded_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // A closed standard input must not hand its descriptor to the signal
    // descriptor below, or the simulator would wait on itself.
    cli::ensureStandardDescriptors();
    Options options;
    if (const std::string error = parseOptions(argc, argv, options); !error.empty()) {
        return cli::fail("morvik-keysim", error);
    }
    if (options.version) {
        cli::printVersion("morvik-keysim");
        return 0;
    }
    if (options.help) {
        std::printf(
            "%s\n"
            "Opens a pseudo-terminal, prints its path and sends text on it as a Morse\n"
            "key decoder would, at W words per minute (default %d, %d to %d).\n"
            "With TEXT: waits for Enter, sends TEXT, keeps the terminal open until\n"
            "interrupted. Without: sends each line read from standard input.\n",
            kUsage, kDefaultWpm, kMinWpm, kMaxWpm);
        return 0;
    }

    // SIGINT, SIGTERM and SIGHUP end the program cleanly: they are read from
    // a descriptor, next to the input and the timers.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    if (::sigprocmask(SIG_BLOCK, &endSignals, nullptr) != 0) {
        std::fprintf(stderr, "morvik-keysim: cannot block signals: %s\n", std::strerror(errno));
        return 1;
    }
    const int signals = ::signalfd(-1, &endSignals, SFD_CLOEXEC);
    if (signals < 0) {
        std::fprintf(stderr, "morvik-keysim: signalfd failed: %s\n", std::strerror(errno));
        return 1;
    }

    int master = -1;
    int slave = -1;
    std::string ptyPath;
    if (std::string error; !cli::openDecoderPty(&master, &slave, &ptyPath, &error)) {
        std::fprintf(stderr, "morvik-keysim: %s\n", error.c_str());
        return 1;
    }
    const char* path = ptyPath.c_str();

    std::printf("%s\n", path);
    std::fflush(stdout);

    Simulator simulator(master, slave, signals, options.wpm);
    std::string line;
    bool ended = false;
    if (options.text) {
        std::fprintf(stderr,
                     "Type %s into the trainer's port list, press Enter there and click Open;\n"
                     "then press Enter here to send the text. Ctrl-C ends.\n",
                     path);
        if (simulator.readLine(line, ended) && simulator.send(*options.text)) {
            simulator.waitForSignal();
        }
    } else {
        std::fprintf(stderr,
                     "Type %s into the trainer's port list, press Enter there and click Open;\n"
                     "then type lines here to send them. End of input (Ctrl-D) ends.\n",
                     path);
        while (simulator.readLine(line, ended)) {
            if (!ended) {
                line += ' ';  // the line end is a word gap
            }
            if (!simulator.send(line) || ended) {
                break;
            }
        }
        if (ended) {
            simulator.drain();
        }
    }
    ::close(master);
    ::close(slave);
    ::close(signals);
    return 0;
}
