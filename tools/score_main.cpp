// morvik-score: scores a copy typed anywhere (on paper, a phone, a laptop in
// the car park) against the text that was sent, by alignment, so that one
// missed letter costs one error. Qt-free: the core and POSIX I/O only.
//
//   morvik-score [--json] [--positional] SENT.txt COPY.txt
//
// Exit status 0 when the copy passes the Koch rule (90 % or more), 1 when it
// does not, 2 on bad input.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "answercheck.h"
#include "cli.h"
#include "score.h"

namespace {

constexpr const char* kTool = "morvik-score";
constexpr std::size_t kMaxBytes = 64u << 20;  // each input
constexpr std::size_t kLineWidth = 72;
constexpr std::size_t kTopErrors = 10;

constexpr char kUsage[] =
    "Usage: morvik-score [--json] [--positional] SENT.txt COPY.txt\n"
    "\n"
    "Scores a copy against the text that was sent (such as the --text-out file of\n"
    "morvik-render). The copy is aligned with the text by edit distance: a\n"
    "character copied as another is a substitution, a missed one an omission, an\n"
    "extra one an insertion, each one error. Letter case does not matter; a word\n"
    "gap is one character however it is typed (blanks, tabs, line breaks); gaps\n"
    "at the start and the end do not count. Either file may be - for standard\n"
    "input.\n"
    "\n"
    "Prints the accuracy, 100 * (sent characters - errors) / sent characters,\n"
    "the counts of each kind of error, both texts aligned with the errors marked\n"
    "(in colour on a terminal, in [brackets] otherwise; _ stands where one text\n"
    "has no character) and the errors made most often.\n"
    "\n"
    "  --json        print the same as one JSON object\n"
    "  --positional  count as the trainer's Check does instead: position by\n"
    "                position over at most the first 300 characters, without\n"
    "                realignment (one missed letter shifts every later one)\n"
    "  -h, --help    show this help\n"
    "      --version show the version\n"
    "\n"
    "Exit status: 0 when the accuracy is 90 % or more (the Koch method's pass\n"
    "mark), 1 when it is less, 2 on bad input or an unreadable file.\n";

bool readInput(const std::string& name, std::string* out, std::string* error) {
    const bool stdinput = name == "-";
    const int fd = stdinput ? 0 : ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = "cannot open " + name + ": " + std::strerror(errno);
        return false;
    }
    std::string buffer(64 * 1024, '\0');
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            *error = "cannot read " + (stdinput ? std::string("standard input") : name) + ": " +
                     std::strerror(errno);
            ok = false;
            break;
        }
        if (n == 0) break;
        if (out->size() + static_cast<std::size_t>(n) > kMaxBytes) {
            *error = (stdinput ? std::string("standard input") : name) + " is larger than 64 MiB";
            ok = false;
            break;
        }
        out->append(buffer.data(), static_cast<std::size_t>(n));
    }
    if (!stdinput) ::close(fd);
    return ok;
}

// A character as shown: "_" for none.
std::string shown(char32_t c) { return c == Practice::kNothing ? "_" : Practice::utf8Of(c); }

// A character as named in the error table.
std::string named(char32_t c) {
    if (c == Practice::kNothing) return "(none)";
    if (c == U' ') return "(gap)";
    return Practice::utf8Of(c);
}

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += ch;
        } else if (c < 0x20) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            out += esc;
        } else {
            out += ch;
        }
    }
    return out + "\"";
}

std::string utf8Of(const std::u32string& text) {
    std::string s;
    for (const char32_t c : text) s += shown(c);
    return s;
}

std::string percent(double x, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// Both aligned texts, two lines at a time, errors marked.
std::string alignedLines(const Practice::Alignment& a, bool colour) {
    constexpr const char* kSentMark = "\033[1;32m";  // the trainer's bright green
    constexpr const char* kCopyMark = "\033[1;31m";  // and its red
    constexpr const char* kPlain = "\033[0m";
    std::string out;
    std::string sentLine = "sent  ";
    std::string copyLine = "copy  ";
    std::size_t width = 0;
    bool open = false;  // a marked run is open on the current lines
    auto endLines = [&] {
        if (open) {
            sentLine += colour ? kPlain : "]";
            copyLine += colour ? kPlain : "]";
        }
        out += sentLine + "\n" + copyLine + "\n\n";
        sentLine = "sent  ";
        copyLine = "copy  ";
        width = 0;
        open = false;
    };
    for (std::size_t k = 0; k < a.sent.size(); ++k) {
        const bool error = a.sent[k] != a.copy[k];
        if (width >= kLineWidth) endLines();
        if (error && !open) {
            sentLine += colour ? kSentMark : "[";
            copyLine += colour ? kCopyMark : "[";
            width += colour ? 0 : 1;
            open = true;
        } else if (!error && open) {
            sentLine += colour ? kPlain : "]";
            copyLine += colour ? kPlain : "]";
            width += colour ? 0 : 1;
            open = false;
        }
        sentLine += shown(a.sent[k]);
        copyLine += shown(a.copy[k]);
        ++width;
    }
    if (width > 0 || open) endLines();
    return out;
}

// The trainer's Check, as an alignment of the positions it compares.
Practice::Alignment positional(const std::u32string& sent, const std::string& copyRaw,
                               std::int64_t* positions) {
    auto toUtf16 = [](const std::u32string& s) {
        std::u16string u;
        for (const char32_t c : s) {
            if (c >= 0x10000) {
                u.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
                u.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                u.push_back(static_cast<char16_t>(c));
            }
        }
        return u;
    };
    const std::u16string exercise = toUtf16(sent);
    const AnswerCheck::Result r =
        AnswerCheck::compare(toUtf16(Practice::decodeUtf8(copyRaw)), exercise);
    // The typed text as Check saw it, one code point a position.
    std::u32string typed;
    for (std::size_t i = 0; i < r.normalised.size(); ++i) {
        const char16_t c = r.normalised[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < r.normalised.size()) {
            typed.push_back(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
                            (r.normalised[i + 1] - 0xDC00));
            ++i;
        } else {
            typed.push_back(c);
        }
    }
    *positions = std::min<std::int64_t>(AnswerCheck::kComparedLength,
                                        static_cast<std::int64_t>(sent.size()));
    Practice::Alignment a;
    const auto compared = std::min<std::int64_t>(r.limit, *positions);
    for (std::int64_t k = 0; k < compared; ++k) {
        a.sent.push_back(sent[static_cast<std::size_t>(k)]);
        a.copy.push_back(typed[static_cast<std::size_t>(k)]);
    }
    a.substitutions = static_cast<std::int64_t>(r.mismatches.size());
    a.matches = compared - a.substitutions;
    return a;
}

}  // namespace

int main(int argc, char* argv[]) {
    cli::ensureStandardDescriptors();
    cli::Parser p(kTool,
                  {
                      {"json", "", ""},
                      {"positional", "", ""},
                  },
                  2);
    std::string error;
    if (!p.parse(argc, argv, &error)) return cli::fail(kTool, error);
    if (const auto status = cli::helpOrVersion(p, kTool, kUsage)) return *status;
    const auto& args = p.arguments();
    if (args.size() != 2) {
        return cli::fail(kTool,
                         "needs two files, the sent text and the copy; allowed: "
                         "SENT.txt COPY.txt (- for standard input)");
    }
    if (args[0] == "-" && args[1] == "-") {
        return cli::fail(kTool, "both files are standard input; allowed: - for one of them");
    }
    for (const std::string& a : args) {
        if (a.empty()) return cli::fail(kTool, "a file name is empty; allowed: a file or -");
    }
    std::string sentRaw;
    std::string copyRaw;
    if (!readInput(args[0], &sentRaw, &error) || !readInput(args[1], &copyRaw, &error)) {
        return cli::fail(kTool, error + "; allowed: a readable text file or -");
    }
    const std::u32string sent = Practice::scoringText(sentRaw);
    if (sent.empty()) {
        return cli::fail(kTool, (args[0] == "-" ? std::string("standard input") : args[0]) +
                                    " holds no text; allowed: a sent text of at least one "
                                    "character");
    }
    const std::u32string copy = Practice::scoringText(copyRaw);

    const bool byPosition = p.has("positional");
    std::int64_t positions = static_cast<std::int64_t>(sent.size());
    const Practice::Alignment a =
        byPosition ? positional(sent, copyRaw, &positions) : Practice::align(sent, copy);
    // Positions Check never reached (a copy shorter than the text) are not
    // correct either, though Check does not count them as errors.
    const std::int64_t correct = a.matches;
    const double accuracy =
        positions > 0 ? 100.0 * static_cast<double>(correct) / static_cast<double>(positions) : 0.0;
    const std::int64_t errors = a.errors();
    // 90 % or more, in whole numbers: 10 * correct >= 9 * positions.
    const bool pass =
        byPosition ? 10 * correct >= 9 * positions : 10 * (positions - errors) >= 9 * positions;
    const double shownAccuracy =
        byPosition ? accuracy : Practice::accuracyPercent(positions, errors);
    const std::vector<Practice::Confusion> top = Practice::confusions(a, kTopErrors);

    std::string out;
    if (p.has("json")) {
        out += "{\"mode\":" + jsonString(byPosition ? "positional" : "aligned");
        out += ",\"accuracy\":" + percent(shownAccuracy, 2);
        out += ",\"pass\":" + std::string(pass ? "true" : "false");
        out += ",\"pass_mark\":90";
        out += ",\"sent_characters\":" + std::to_string(sent.size());
        out += ",\"copied_characters\":" + std::to_string(copy.size());
        out += ",\"errors\":" + std::to_string(errors);
        if (byPosition) {
            out += ",\"compared\":" + std::to_string(a.sent.size());
        } else {
            out += ",\"substitutions\":" + std::to_string(a.substitutions);
            out += ",\"omissions\":" + std::to_string(a.omissions);
            out += ",\"insertions\":" + std::to_string(a.insertions);
        }
        out += ",\"aligned\":{\"sent\":" + jsonString(utf8Of(a.sent)) +
               ",\"copy\":" + jsonString(utf8Of(a.copy)) + "}";
        out += ",\"confusions\":[";
        for (std::size_t k = 0; k < top.size(); ++k) {
            if (k > 0) out += ",";
            out += "{\"sent\":" +
                   jsonString(top[k].sent == Practice::kNothing ? "" : shown(top[k].sent)) +
                   ",\"copied\":" +
                   jsonString(top[k].copied == Practice::kNothing ? "" : shown(top[k].copied)) +
                   ",\"count\":" + std::to_string(top[k].count) + "}";
        }
        out += "]}\n";
    } else {
        const char* noColour = std::getenv("NO_COLOR");
        const bool colour = ::isatty(1) == 1 && (noColour == nullptr || *noColour == '\0');
        out += "accuracy: " + percent(shownAccuracy, 1) + " % (" +
               (pass ? "pass" : "not yet a pass") + "; 90 % passes)\n";
        if (byPosition) {
            out += "compared as the trainer's Check: " + std::to_string(a.sent.size()) + " of " +
                   std::to_string(positions) + " positions\n";
            out += "errors: " + std::to_string(errors) + "\n\n";
        } else {
            out += "sent: " + std::to_string(sent.size()) +
                   " characters, copied: " + std::to_string(copy.size()) +
                   " (word gaps included)\n";
            out += "errors: " + std::to_string(errors) + " (" + std::to_string(a.substitutions) +
                   " substituted, " + std::to_string(a.omissions) + " missed, " +
                   std::to_string(a.insertions) + " extra)\n\n";
        }
        out += alignedLines(a, colour);
        if (!top.empty()) {
            out += "most frequent errors:\n  sent    copied  count\n";
            for (const Practice::Confusion& c : top) {
                std::string line = "  " + named(c.sent);
                line.resize(std::max<std::size_t>(line.size() + 1, 10), ' ');
                line += named(c.copied);
                line.resize(std::max<std::size_t>(line.size() + 1, 18), ' ');
                out += line + std::to_string(c.count) + "\n";
            }
        }
    }
    if (!cli::writeStdout(out.data(), out.size(), &error) || !cli::finishStdout(&error)) {
        return cli::fail(kTool, "standard output: " + error);
    }
    return pass ? 0 : 1;
}
