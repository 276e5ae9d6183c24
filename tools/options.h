// A tool's options as one table: each row names an option, what its value
// may be (a range of whole or decimal numbers, a list of values, or a text
// described in words) and its help. The same row checks the value, words the
// error ("--hz: '5000' is out of range; allowed: a pitch in hertz from 100 to
// 1900") and writes the option's lines of --help, so that a range is written
// once. Plain C++, no Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"

namespace cli {

struct OptionRow {
    enum class Kind { Flag, Text, Whole, Decimal, Choice };
    std::string name;   // "hz", or one letter ("o")
    std::string value;  // the placeholder ("F"); empty for a flag
    Kind kind = Kind::Text;
    std::string what;  // "a pitch in hertz", or the whole allowed text of a Text
    double low = 0;    // the range of a Whole or Decimal
    double high = 0;
    std::vector<std::string> choices;  // the values of a Choice
    std::string help;                  // what --help adds after what is allowed
    std::string heading;               // a heading printed above this row in --help
};

class OptionTable {
public:
    explicit OptionTable(std::vector<OptionRow> rows) : rows_(std::move(rows)) {}

    // What the value of `name` may be: "a pitch in hertz from 100 to 1900",
    // "a speed in words per minute: 10, 15 ... or 70".
    std::string allowed(std::string_view name) const;
    // The parser's options (their allowed texts from the rows).
    std::vector<Option> parserOptions() const;
    // The options' part of --help: a line or more for each row, under its
    // heading.
    std::string help() const;

    // The value of a Whole, Decimal or Choice option, checked against its
    // row; empty with `message` (the whole error line after the tool's name)
    // when it is not allowed.
    std::optional<std::int64_t> whole(const Parser& p, std::string_view name,
                                      std::string* message) const;
    std::optional<double> decimal(const Parser& p, std::string_view name,
                                  std::string* message) const;
    std::optional<std::string> choice(const Parser& p, std::string_view name,
                                      std::string* message) const;

    // "--name: 'value' <problem>; allowed: <allowed>".
    std::string badValue(const Parser& p, std::string_view name, std::string_view problem) const;

    const OptionRow* find(std::string_view name) const;

private:
    std::vector<OptionRow> rows_;
};

// A decimal number as a user may write it ("12", "-6", "0.5", "1e3"): empty
// with "is not a number" or "is out of range" (a number too large for a
// double is out of range, not malformed).
std::optional<double> parseDecimal(std::string_view text, double low, double high,
                                   std::string* problem);

}  // namespace cli
