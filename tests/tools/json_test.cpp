// The JSON escaper every tool's --json uses.
#include "json.h"

#include <gtest/gtest.h>

#include <string>

TEST(CliJson, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(cli::jsonString("CQ DE N0CALL"), "\"CQ DE N0CALL\"");
    EXPECT_EQ(cli::jsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(cli::jsonString("\n\r\t\b\f"), "\"\\n\\r\\t\\b\\f\"");
    EXPECT_EQ(cli::jsonString(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(cli::jsonString(std::string("\0", 1)), "\"\\u0000\"");
    EXPECT_EQ(cli::jsonString("\xc3\xa9"), "\"\xc3\xa9\"");  // UTF-8 as it is
}
