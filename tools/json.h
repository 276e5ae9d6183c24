// JSON output shared by the tools: one string escaper for every tool's
// --json. Plain C++, no Qt.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// `text` as a JSON string, quotes included: '"' and '\\' escaped, control
// characters as \n, \r, \t, \b, \f or \u00XX; other bytes (UTF-8) as they are.
std::string jsonString(std::string_view text);

}  // namespace cli
