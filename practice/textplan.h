// The text of a practice file as a plan (a kind's or a given text, Koch or
// character groups, callsigns, or a file), run in pieces once to learn the
// recording's length and again to render it; and the sent text printed in
// lines. Plain C++ and POSIX reads, no Qt.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "alphabet.h"

namespace Practice {

enum class TextSource { Kind, Text, Koch, Chars, Calls, File };

struct TextPlan {
    TextSource source = TextSource::Kind;
    std::string given;       // the kind's text, the --text, or the characters of the groups
    std::int64_t count = 0;  // groups or callsigns
    int minLength = 5;
    int maxLength = 5;
    int fd = -1;  // a file: read from its start in each run (or once, see copyTo)
    std::string fileName;
    int repeat = 1;
    std::uint64_t seed = 0;
    // How a character more than one alphabet sends is read.
    Alphabet::Name alphabet = Alphabet::kDefault;
};

// How a run of the text ended.
enum class TextEnd {
    Done,     // all of it handed on
    Stopped,  // the sink or `stopped` said stop
    Failed,   // the file could not be read (`error` says why)
    Binary,   // the file holds a NUL byte: not a text
};

struct TextRun {
    TextEnd end = TextEnd::Done;
    std::int64_t skipped = 0;  // characters without a Morse code
    std::int64_t sent = 0;     // characters and prosigns sent (word gaps not counted)
    Alphabet::Report report;   // the skipped and the reduced characters, by name
    std::string error;
};

// Hands the sendable text on in pieces. A file's bytes are also copied to
// `copyTo` when it is open (to read an input once and render it from the
// copy); `stopped`, when set, is asked after each piece read and after an
// interrupted read. The same plan gives the same text each run.
TextRun runText(const TextPlan& plan, const std::function<bool(std::string_view)>& sink,
                int copyTo = -1, const std::function<bool()>& stopped = {});

// The sent text as it is printed and saved: words separated by blanks, a
// line break at the first gap after `width` characters (never, for 0),
// handed to `out` in pieces of about 64 KB.
class TextPrinter {
public:
    using Out = std::function<bool(const std::string&)>;
    TextPrinter(std::size_t width, Out out) : width_(width), out_(std::move(out)) {}
    bool feed(std::string_view text);
    bool finish();

private:
    bool flush();
    std::size_t width_;
    Out out_;
    std::string buffer_;
    std::size_t column_ = 0;
    bool gap_ = false;
};

}  // namespace Practice
