// What every command-line tool of the project shares: strict option parsing,
// one-line errors with exit status 2, --help and --version, standard
// descriptors that are always open, checked writes to standard output and a
// progress bar that appears only on a terminal. Plain C++ and POSIX, no Qt.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Exit status for bad input, an unreadable input or an unwritable output.
inline constexpr int kBadInput = 2;

struct Option {
    std::string name;     // long name without dashes ("wpm"), or one letter ("o")
    std::string value;    // the value's placeholder ("W"); empty for a flag
    std::string allowed;  // what the value may be, for error messages
    char shortName = 0;   // a one-letter alias ('h' for --help), or 0
};

// Options as given: "--name value", "--name=value", "-n value" for
// one-letter names, "--" ending the options, "-" alone an argument (standard
// input or output). Every option at most once. --help and --version are
// always known.
class Parser {
public:
    Parser(std::string tool, std::vector<Option> options, std::size_t maxArguments);

    // Parses argv; false with `error` set (one line, naming the option and
    // what is allowed) when the command line is not good.
    bool parse(int argc, char** argv, std::string* error);

    bool has(std::string_view name) const { return values_.count(std::string(name)) > 0; }
    const std::string& value(std::string_view name) const;
    const std::vector<std::string>& arguments() const { return arguments_; }

    // "--wpm" or "-o": the option as a user types it.
    static std::string dashed(std::string_view name);
    // "--kind, --text, ..., --help, --version": every option, for messages.
    std::string optionList() const;
    const Option* find(std::string_view name) const;

private:
    std::string tool_;
    std::vector<Option> options_;
    std::size_t maxArguments_;
    std::map<std::string, std::string> values_;
    std::vector<std::string> arguments_;
};

// Prints "tool: message" as one line on standard error; returns kBadInput.
int fail(std::string_view tool, std::string_view message);

// A whole decimal number within [low, high]: digits with an optional minus
// sign, nothing else. Empty when the text is not one or out of range, with
// `problem` saying which.
std::optional<std::int64_t> integer(std::string_view text, std::int64_t low, std::int64_t high,
                                    std::string* problem);
// A decimal number ("12", "-6", "0.5") within [low, high], the same way.
std::optional<double> decimal(std::string_view text, double low, double high, std::string* problem);

// "tool: --opt: 'value' <problem>; allowed: <allowed>" for the option's value.
int badValue(const Parser& p, std::string_view tool, std::string_view name,
             std::string_view problem);

// Prints "tool VERSION" on standard output.
void printVersion(std::string_view tool);

// When --help or --version is given: prints the usage or the version and
// returns the exit status (0, or kBadInput when standard output cannot take
// it); otherwise nothing.
std::optional<int> helpOrVersion(const Parser& p, std::string_view tool, const char* usage);

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null, read-only, when
// they were closed), so that no file the tool opens later takes their place;
// writes to a closed standard output still fail.
void ensureStandardDescriptors();

// Ignores SIGXFSZ, so that a file-size limit makes a write fail with its
// reason ("File too large") instead of killing the process.
void ignoreFileSizeSignal();

// Reads the whole of the file `name` ("-": standard input) into `out`;
// false with `error` set (one line: what cannot be opened or read, or that
// it is larger than `maxBytes`, a whole number of MiB) otherwise.
bool readInput(const std::string& name, std::size_t maxBytes, std::string* out, std::string* error);

// Writes to standard output, checking every write; `error` gets the reason
// of the first failure (a full disk, a closed pipe).
bool writeStdout(const void* bytes, std::size_t size, std::string* error);
// Flushes standard output and checks that everything written reached it.
bool finishStdout(std::string* error);

// Opens a pseudo-terminal pair as a key decoder's line: raw, the master
// side non-blocking, both sides closed on exec. `path` gets the name a user
// types into the trainer's port list.
bool openDecoderPty(int* master, int* slave, std::string* path, std::string* error);

// A one-line progress bar on standard error, drawn only when standard error
// is a terminal and the work has taken longer than a second.
class Progress {
public:
    Progress(std::string label, double total);
    ~Progress();
    void update(double done);
    void finish();

private:
    std::string label_;
    double total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

}  // namespace cli
