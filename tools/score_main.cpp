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

#include <sys/stat.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include "answercheck.h"
#include "cli.h"
#include "json.h"
#include "score.h"

namespace {

using cli::jsonString;

constexpr const char* kTool = "morvik-score";
constexpr std::size_t kMaxBytes = 64u << 20;  // each input
constexpr std::size_t kLineWidth = 72;
constexpr std::size_t kTopErrors = 10;
constexpr std::size_t kChunk = 64 << 10;  // output is written in pieces of about this size

constexpr char kUsage[] =
    "Usage: morvik-score [--json] [--positional] SENT.txt COPY.txt\n"
    "\n"
    "Scores a copy against the text that was sent (such as the --text-out file of\n"
    "morvik-render). The copy is aligned with the text by edit distance: a\n"
    "character copied as another is a substitution, a missed one an omission, an\n"
    "extra one an insertion, each one error, and the count is the least possible.\n"
    "Letter case does not matter; a word gap is one character however it is typed\n"
    "(blanks, tabs, line breaks); gaps at the start and the end do not count.\n"
    "Either file may be - for standard input.\n"
    "\n"
    "Prints the accuracy, 100 * (sent characters - errors) / sent characters,\n"
    "rounded down to a tenth (so a copy below 90 % never shows 90.0), the counts\n"
    "of each kind of error, both texts aligned with the errors marked (in colour\n"
    "on a terminal, in [brackets] otherwise; _ stands where one text has no\n"
    "character, and characters that cannot be shown are written as \\x1b or\n"
    "\\u200b) and the errors made most often.\n"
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

// Whether a character is shown as an escape: the control characters (C0,
// DEL, C1) and the invisible ones that change how a terminal shows what
// follows (format, direction, and tag characters).
bool unprintable(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || (c >= 0x200B && c <= 0x200F) ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF ||
           (c >= 0xFFF9 && c <= 0xFFFB) || (c >= 0xE0000 && c <= 0xE007F);
}

// A character as shown: "_" for none, \x1b or \u200b for one that cannot be.
std::string shown(char32_t c) {
    if (c == Practice::kNothing) return "_";
    if (!unprintable(c)) return Practice::utf8Of(c);
    char text[16];
    std::snprintf(text, sizeof text,
                  c < 0x100     ? "\\x%02x"
                  : c < 0x10000 ? "\\u%04x"
                                : "\\U%08x",
                  static_cast<unsigned>(c));
    return text;
}

// A character as named in the error table.
std::string named(char32_t c) {
    if (c == Practice::kNothing) return "(none)";
    if (c == U' ') return "(gap)";
    return shown(c);
}

// Columns of an alignment, one at a time: next() gives the sent and the
// copied character of the next column (kNothing on one side for an omission
// or an insertion), false at the end. Aligned texts come from the marks.
class EditColumns {
public:
    EditColumns(const Practice::ScoringTexts& texts, const Practice::EditMarks& marks)
        : texts_(texts), marks_(marks) {}
    bool next(char32_t* sent, char32_t* copy) {
        Practice::Edit e{};
        if (!marks_.next(i_, j_, e)) return false;
        *sent = e == Practice::Edit::kInsertion ? Practice::kNothing : texts_.sent(i_ - 1);
        *copy = e == Practice::Edit::kOmission ? Practice::kNothing : texts_.copy(j_ - 1);
        return true;
    }

private:
    const Practice::ScoringTexts& texts_;
    const Practice::EditMarks& marks_;
    std::size_t i_ = 0, j_ = 0;
};

// The columns of an Alignment (the positional count's).
class AlignmentColumns {
public:
    explicit AlignmentColumns(const Practice::Alignment& a) : a_(a) {}
    bool next(char32_t* sent, char32_t* copy) {
        if (k_ >= a_.sent.size()) return false;
        *sent = a_.sent[k_];
        *copy = a_.copy[k_++];
        return true;
    }

private:
    const Practice::Alignment& a_;
    std::size_t k_ = 0;
};

// Output in pieces, each checked as it is written.
class Output {
public:
    void add(std::string_view text) {
        buffer_ += text;
        if (buffer_.size() >= kChunk) flush();
    }
    bool flush() {
        if (ok_ && !buffer_.empty())
            ok_ = cli::writeStdout(buffer_.data(), buffer_.size(), &error_);
        buffer_.clear();
        return ok_;
    }
    bool finish(std::string* error) {
        if (flush() && cli::finishStdout(&error_)) return true;
        *error = error_;
        return false;
    }

private:
    std::string buffer_;
    bool ok_ = true;
    std::string error_;
};

// One side of the alignment as a JSON string (_ where it has no character).
template <class Columns>
void jsonSide(Columns columns, bool sentSide, Output& out) {
    std::string piece;
    char32_t s = 0;
    char32_t c = 0;
    while (columns.next(&s, &c)) {
        const char32_t x = sentSide ? s : c;
        piece += x == Practice::kNothing ? "_" : Practice::utf8Of(x);
        if (piece.size() >= kChunk) {
            const std::string quoted = jsonString(piece);
            out.add(std::string_view(quoted).substr(1, quoted.size() - 2));
            piece.clear();
        }
    }
    const std::string quoted = jsonString(piece);
    out.add(std::string_view(quoted).substr(1, quoted.size() - 2));
}

// Both aligned texts, two lines at a time, errors marked. A character shown
// wider in one text (an escape) is padded in the other, so that the
// columns stay one above the other.
template <class Columns>
void alignedLines(Columns columns, bool colour, Output& out) {
    constexpr const char* kSentMark = "\033[1;32m";  // the trainer's bright green
    constexpr const char* kCopyMark = "\033[1;31m";  // and its red
    constexpr const char* kPlain = "\033[0m";
    std::string sentLine = "sent  ";
    std::string copyLine = "copy  ";
    std::size_t width = 0;
    bool open = false;  // a marked run is open on the current lines
    auto endLines = [&] {
        if (open) {
            sentLine += colour ? kPlain : "]";
            copyLine += colour ? kPlain : "]";
        }
        out.add(sentLine + "\n" + copyLine + "\n\n");
        sentLine = "sent  ";
        copyLine = "copy  ";
        width = 0;
        open = false;
    };
    char32_t s = 0;
    char32_t c = 0;
    while (columns.next(&s, &c)) {
        const bool error = s != c;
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
        const std::string a = shown(s);
        const std::string b = shown(c);
        // Escapes are ASCII: their bytes are their width; other characters one.
        const std::size_t wa = unprintable(s) ? a.size() : 1;
        const std::size_t wb = unprintable(c) ? b.size() : 1;
        sentLine += a + std::string(wb > wa ? wb - wa : 0, ' ');
        copyLine += b + std::string(wa > wb ? wa - wb : 0, ' ');
        width += std::max(wa, wb);
    }
    if (width > 0 || open) endLines();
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
    // Large blocks (the texts, the alignment's work) straight from the
    // system and back to it when freed: the threads of a long alignment
    // would otherwise each keep their own heap at its highest.
    ::mallopt(M_MMAP_THRESHOLD, 256 << 10);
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
    const bool byPosition = p.has("positional");
    // Each text is read, folded and coded, and its bytes let go before the
    // next is read: a byte or so a character in memory.
    Practice::ScoringTexts texts;
    std::string copyRaw;
    std::u32string sentForCheck;
    {
        std::string sentRaw;
        if (!cli::readInput(args[0], kMaxBytes, &sentRaw, &error)) {
            return cli::fail(kTool, error + "; allowed: a readable text file or -");
        }
        texts.setSent(sentRaw);
        if (byPosition) sentForCheck = Practice::scoringText(sentRaw);
    }
    if (texts.sentSize() == 0) {
        return cli::fail(kTool, (args[0] == "-" ? std::string("standard input") : args[0]) +
                                    " holds no text; allowed: a sent text of at least one "
                                    "character");
    }
    if (!cli::readInput(args[1], kMaxBytes, &copyRaw, &error)) {
        return cli::fail(kTool, error + "; allowed: a readable text file or -");
    }
    texts.setCopy(copyRaw);
    // Its bytes given back (assigning an empty string would keep them).
    if (!byPosition) std::string().swap(copyRaw);

    std::int64_t positions = static_cast<std::int64_t>(texts.sentSize());
    Practice::Alignment checked;  // --positional
    Practice::EditMarks marks;
    Practice::EditCounts counts;
    std::vector<Practice::Confusion> top;
    if (byPosition) {
        checked = positional(sentForCheck, copyRaw, &positions);
        counts = {checked.matches, checked.substitutions, 0, 0};
        top = Practice::confusions(checked, kTopErrors);
    } else {
        marks = texts.align();
        counts = Practice::countEdits(texts, marks);
        top = Practice::confusions(texts, marks, kTopErrors);
    }
    // Positions Check never reached (a copy shorter than the text) are not
    // correct either, though Check does not count them as errors. The
    // figures are rounded down, so that they agree with the verdict: 90 %
    // or more, exactly, passes.
    const std::int64_t errors = counts.errors();
    const std::int64_t wrong = byPosition ? positions - counts.matches : errors;
    const bool pass = 10 * (positions - wrong) >= 9 * positions;
    const auto figure = [&](int decimals) {
        const std::int64_t units = Practice::accuracyRoundedDown(positions, wrong, decimals);
        std::int64_t scale = 1;
        for (int k = 0; k < decimals; ++k) scale *= 10;
        std::string text = std::to_string(units / scale);
        if (decimals > 0) {
            std::string fraction = std::to_string(units % scale);
            text += "." + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') +
                    fraction;
        }
        return text;
    };
    const auto forEachColumn = [&](auto&& use) {
        if (byPosition) {
            use(AlignmentColumns(checked));
        } else {
            use(EditColumns(texts, marks));
        }
    };

    Output out;
    if (p.has("json")) {
        out.add("{\"mode\":" + jsonString(byPosition ? "positional" : "aligned"));
        out.add(",\"accuracy\":" + figure(2));
        out.add(",\"pass\":" + std::string(pass ? "true" : "false"));
        out.add(",\"pass_mark\":90");
        out.add(",\"sent_characters\":" + std::to_string(texts.sentSize()));
        out.add(",\"copied_characters\":" + std::to_string(texts.copySize()));
        out.add(",\"errors\":" + std::to_string(errors));
        if (byPosition) {
            out.add(",\"compared\":" + std::to_string(checked.sent.size()));
        } else {
            out.add(",\"substitutions\":" + std::to_string(counts.substitutions));
            out.add(",\"omissions\":" + std::to_string(counts.omissions));
            out.add(",\"insertions\":" + std::to_string(counts.insertions));
        }
        out.add(",\"aligned\":{\"sent\":\"");
        forEachColumn([&](auto columns) { jsonSide(columns, true, out); });
        out.add("\",\"copy\":\"");
        forEachColumn([&](auto columns) { jsonSide(columns, false, out); });
        out.add("\"}");
        out.add(",\"confusions\":[");
        for (std::size_t k = 0; k < top.size(); ++k) {
            if (k > 0) out.add(",");
            const auto real = [](char32_t c) {
                return c == Practice::kNothing ? std::string() : Practice::utf8Of(c);
            };
            out.add("{\"sent\":" + jsonString(real(top[k].sent)) +
                    ",\"copied\":" + jsonString(real(top[k].copied)) +
                    ",\"count\":" + std::to_string(top[k].count) + "}");
        }
        out.add("]}\n");
    } else {
        const char* noColour = std::getenv("NO_COLOR");
        const bool colour = ::isatty(1) == 1 && (noColour == nullptr || *noColour == '\0');
        out.add("accuracy: " + figure(1) + " % (" + (pass ? "pass" : "not yet a pass") +
                "; 90 % passes)\n");
        if (byPosition) {
            out.add("compared as the trainer's Check: " + std::to_string(checked.sent.size()) +
                    " of " + std::to_string(positions) + " positions\n");
            out.add("errors: " + std::to_string(errors) + "\n\n");
        } else {
            out.add("sent: " + std::to_string(texts.sentSize()) + " characters, copied: " +
                    std::to_string(texts.copySize()) + " (word gaps included)\n");
            out.add("errors: " + std::to_string(errors) + " (" +
                    std::to_string(counts.substitutions) + " substituted, " +
                    std::to_string(counts.omissions) + " missed, " +
                    std::to_string(counts.insertions) + " extra)\n\n");
        }
        forEachColumn([&](auto columns) { alignedLines(columns, colour, out); });
        if (!top.empty()) {
            out.add("most frequent errors:\n  sent    copied  count\n");
            for (const Practice::Confusion& c : top) {
                std::string line = "  " + named(c.sent);
                line.resize(std::max<std::size_t>(line.size() + 1, 10), ' ');
                line += named(c.copied);
                line.resize(std::max<std::size_t>(line.size() + 1, 18), ' ');
                out.add(line + std::to_string(c.count) + "\n");
            }
        }
    }
    if (!out.finish(&error)) return cli::fail(kTool, "standard output: " + error);
    return pass ? 0 : 1;
}
