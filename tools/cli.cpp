// The command-line tools' shared parts.
#include "cli.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "version.h"

namespace cli {

Parser::Parser(std::string tool, std::vector<Option> options, std::size_t maxArguments)
    : tool_(std::move(tool)), options_(std::move(options)), maxArguments_(maxArguments) {
    options_.push_back({"help", "", "", 'h'});
    options_.push_back({"version", "", "", 0});
}

std::string Parser::dashed(std::string_view name) {
    return (name.size() == 1 ? "-" : "--") + std::string(name);
}

std::string Parser::optionList() const {
    std::string list;
    for (const Option& o : options_) {
        if (!list.empty()) list += ", ";
        list += dashed(o.name);
    }
    return list;
}

const Option* Parser::find(std::string_view name) const {
    for (const Option& o : options_) {
        if (o.name == name || (name.size() == 1 && o.shortName == name[0])) return &o;
    }
    return nullptr;
}

const std::string& Parser::value(std::string_view name) const {
    static const std::string none;
    const auto it = values_.find(std::string(name));
    return it == values_.end() ? none : it->second;
}

bool Parser::parse(int argc, char** argv, std::string* error) {
    auto bad = [&](const std::string& message) {
        *error = message;
        return false;
    };
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || arg.empty() || arg.front() != '-') {
            if (arguments_.size() >= maxArguments_) {
                return bad("unexpected argument '" + std::string(arg) + "'; allowed: " +
                           (maxArguments_ == 0
                                ? optionList()
                                : "at most " + std::to_string(maxArguments_) + " argument(s)"));
            }
            arguments_.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // "--name", "--name=value", "-n", "-n=value"
        const bool isLong = arg.starts_with("--");
        std::string_view body = arg.substr(isLong ? 2 : 1);
        std::optional<std::string_view> inlineValue;
        if (const std::size_t eq = body.find('='); eq != std::string_view::npos) {
            inlineValue = body.substr(eq + 1);
            body = body.substr(0, eq);
        }
        const Option* o = (isLong || body.size() == 1) ? find(body) : nullptr;
        if (o == nullptr || (isLong && body.size() == 1 && o->name.size() != 1)) {
            return bad("unknown option '" + std::string(isLong ? "--" : "-") + std::string(body) +
                       "'; allowed: " + optionList());
        }
        const std::string shown = dashed(body);
        if (values_.count(o->name) > 0) {
            return bad(shown + " is given more than once; allowed: once");
        }
        std::string value;
        if (o->value.empty()) {
            if (inlineValue) {
                return bad(shown + " takes no value, but '" + std::string(*inlineValue) +
                           "' is given; allowed: " + optionList());
            }
        } else if (inlineValue) {
            value = std::string(*inlineValue);
        } else if (i + 1 < argc) {
            value = argv[++i];
        } else {
            return bad(shown + " needs a value; allowed: " + o->allowed);
        }
        values_[o->name] = std::move(value);
    }
    return true;
}

int fail(std::string_view tool, std::string_view message) {
    std::string line(tool);
    line += ": ";
    // One line, whatever the message holds.
    for (char c : message) line += (c == '\n' || c == '\r') ? ' ' : c;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return kBadInput;
}

std::optional<std::int64_t> integer(std::string_view text, std::int64_t low, std::int64_t high,
                                    std::string* problem) {
    std::int64_t n = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const bool digitsOnly =
        !text.empty() && text.find_first_not_of("-0123456789") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(first, last, n);
    if (!digitsOnly || ec == std::errc::invalid_argument || end != last) {
        *problem = "is not a whole number";
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range || n < low || n > high) {
        *problem = "is out of range";
        return std::nullopt;
    }
    return n;
}

std::optional<double> decimal(std::string_view text, double low, double high,
                              std::string* problem) {
    double x = 0;
    const bool plain =
        !text.empty() && text.find_first_not_of("-0123456789.") == std::string_view::npos;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), x);
    if (!plain || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(x)) {
        *problem = "is not a number";
        return std::nullopt;
    }
    if (x < low || x > high) {
        *problem = "is out of range";
        return std::nullopt;
    }
    return x;
}

int badValue(const Parser& p, std::string_view tool, std::string_view name,
             std::string_view problem) {
    const Option* o = p.find(name);
    return fail(tool, Parser::dashed(name) + ": '" + p.value(name) + "' " + std::string(problem) +
                          "; allowed: " + (o ? o->allowed : std::string()));
}

bool readInput(const std::string& name, std::size_t maxBytes, std::string* out,
               std::string* error) {
    const bool stdinput = name == "-";
    const std::string what = stdinput ? std::string("standard input") : name;
    const int fd = stdinput ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) <= maxBytes) {
        out->reserve(static_cast<std::size_t>(st.st_size));  // read without growing
    }
    std::string buffer(64 * 1024, '\0');
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + what + ": " + std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (out->size() + static_cast<std::size_t>(n) > maxBytes) {
            *error = what + " is larger than " + std::to_string(maxBytes >> 20) + " MiB";
            ok = false;
            break;
        }
        out->append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (!stdinput) ::close(fd);
    return ok;
}

void printVersion(std::string_view tool) {
    std::printf("%.*s %s\n", static_cast<int>(tool.size()), tool.data(), morvik::kVersion);
}

std::optional<int> helpOrVersion(const Parser& p, std::string_view tool, const char* usage) {
    if (!p.has("help") && !p.has("version")) return std::nullopt;
    if (p.has("help")) {
        std::fputs(usage, stdout);
    } else {
        printVersion(tool);
    }
    std::string error;
    return finishStdout(&error) ? 0 : fail(tool, "standard output: " + error);
}

void ensureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
            // Read-only, also for 1 and 2: reading gives the end of input,
            // and writing still fails as it did on the closed descriptor, so
            // output that cannot go anywhere is never reported as written.
            const int opened = ::open("/dev/null", O_RDONLY);
            // open() takes the lowest free descriptor, which is this one
            if (opened >= 0 && opened != fd) ::close(opened);
        }
    }
}

bool openDecoderPty(int* master, int* slave, std::string* path, std::string* error) {
    termios raw{};
    ::cfmakeraw(&raw);
    char name[256] = {};
    if (::openpty(master, slave, name, &raw, nullptr) != 0) {
        *error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    ::fcntl(*master, F_SETFL, ::fcntl(*master, F_GETFL) | O_NONBLOCK);
    ::fcntl(*master, F_SETFD, FD_CLOEXEC);
    ::fcntl(*slave, F_SETFD, FD_CLOEXEC);
    *path = name;
    return true;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

bool writeStdout(const void* bytes, std::size_t size, std::string* error) {
    if (size > 0 && std::fwrite(bytes, 1, size, stdout) != size) {
        if (error) *error = std::strerror(errno);
        return false;
    }
    return true;
}

bool finishStdout(std::string* error) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        if (error) *error = errno != 0 ? std::strerror(errno) : "write error";
        return false;
    }
    return true;
}

Progress::Progress(std::string label, double total)
    : label_(std::move(label)),
      total_(total),
      terminal_(::isatty(2) == 1),
      start_(std::chrono::steady_clock::now()),
      lastDraw_(start_) {}

Progress::~Progress() { finish(); }

void Progress::update(double done) {
    if (!terminal_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < std::chrono::seconds(1)) return;
    if (shown_ && now - lastDraw_ < std::chrono::milliseconds(100)) return;
    lastDraw_ = now;
    shown_ = true;
    const double fraction = total_ > 0 ? std::clamp(done / total_, 0.0, 1.0) : 0.0;
    constexpr int kWidth = 30;
    const int filled = static_cast<int>(fraction * kWidth);
    std::fprintf(stderr, "\r%s [%s%s] %3d%%", label_.c_str(), std::string(filled, '#').c_str(),
                 std::string(kWidth - filled, '.').c_str(), static_cast<int>(fraction * 100));
    std::fflush(stderr);
}

void Progress::finish() {
    if (!shown_) return;
    shown_ = false;
    std::fprintf(stderr, "\r\033[K");  // the line is cleared again
    std::fflush(stderr);
}

}  // namespace cli
