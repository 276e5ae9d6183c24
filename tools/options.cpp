// The option table: checks, error texts and --help from one row an option.
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace cli {

namespace {

std::string numberText(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", x);
    return text;
}

// "a, b, c or d"
std::string listText(const std::vector<std::string>& values) {
    std::string list;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) list += i + 1 == values.size() ? " or " : ", ";
        list += values[i];
    }
    return list;
}

constexpr std::size_t kHelpIndent = 17;
constexpr std::size_t kHelpWidth = 79;

// `text` in lines of at most kHelpWidth, the first after `head`, the others
// indented.
std::string wrapped(std::string head, std::string_view text) {
    std::string out;
    std::string line = std::move(head);
    if (line.size() + 1 > kHelpIndent) {
        out += line + "\n";
        line.clear();
    }
    line.resize(kHelpIndent, ' ');
    bool lineEmpty = true;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(at, end - at);
        if (!lineEmpty && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line.assign(kHelpIndent, ' ');
            lineEmpty = true;
        }
        if (!lineEmpty) line += ' ';
        line += word;
        lineEmpty = false;
        at = end + 1;
    }
    return out + line + "\n";
}

}  // namespace

std::optional<double> parseDecimal(std::string_view text, double low, double high,
                                   std::string* problem) {
    // strtod's forms, without its blanks, hexadecimal, infinities and NaNs.
    const bool plain = !text.empty() &&
                       text.find_first_not_of("+-0123456789.eE") == std::string_view::npos &&
                       text.find_first_of("0123456789") != std::string_view::npos;
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double x = plain ? std::strtod(copy.c_str(), &end) : 0.0;
    if (!plain || end != copy.c_str() + copy.size()) {
        *problem = "is not a number";
        return std::nullopt;
    }
    if (errno == ERANGE || !std::isfinite(x) || x < low || x > high) {
        *problem = "is out of range";
        return std::nullopt;
    }
    return x;
}

const OptionRow* OptionTable::find(std::string_view name) const {
    for (const OptionRow& r : rows_) {
        if (r.name == name) return &r;
    }
    return nullptr;
}

std::string OptionTable::allowed(std::string_view name) const {
    const OptionRow* r = find(name);
    if (!r) return {};
    switch (r->kind) {
        case OptionRow::Kind::Whole:
        case OptionRow::Kind::Decimal:
            return r->what + " from " + numberText(r->low) + " to " + numberText(r->high);
        case OptionRow::Kind::Choice:
            return r->what + ": " + listText(r->choices);
        case OptionRow::Kind::Flag:
        case OptionRow::Kind::Text:
            return r->what;
    }
    return r->what;
}

std::vector<Option> OptionTable::parserOptions() const {
    std::vector<Option> options;
    for (const OptionRow& r : rows_) options.push_back({r.name, r.value, allowed(r.name), 0});
    return options;
}

std::string OptionTable::help() const {
    std::string out;
    for (const OptionRow& r : rows_) {
        if (!r.heading.empty()) out += r.heading + "\n";
        std::string head = "  " + Parser::dashed(r.name);
        if (!r.value.empty()) head += " " + r.value;
        out += wrapped(head, allowed(r.name) + r.help);
    }
    return out;
}

std::string OptionTable::badValue(const Parser& p, std::string_view name,
                                  std::string_view problem) const {
    return Parser::dashed(name) + ": '" + p.value(name) + "' " + std::string(problem) +
           "; allowed: " + allowed(name);
}

std::optional<std::int64_t> OptionTable::whole(const Parser& p, std::string_view name,
                                               std::string* message) const {
    const OptionRow* r = find(name);
    std::string problem;
    const auto v = integer(p.value(name), static_cast<std::int64_t>(r->low),
                           static_cast<std::int64_t>(r->high), &problem);
    if (!v) *message = badValue(p, name, problem);
    return v;
}

std::optional<double> OptionTable::decimal(const Parser& p, std::string_view name,
                                           std::string* message) const {
    const OptionRow* r = find(name);
    std::string problem;
    const auto v = parseDecimal(p.value(name), r->low, r->high, &problem);
    if (!v) *message = badValue(p, name, problem);
    return v;
}

std::optional<std::string> OptionTable::choice(const Parser& p, std::string_view name,
                                               std::string* message) const {
    const OptionRow* r = find(name);
    for (const std::string& c : r->choices) {
        if (c == p.value(name)) return c;
    }
    *message = badValue(p, name, "is not one of them");
    return std::nullopt;
}

}  // namespace cli
