// Our codes against ebook2cw's UTF-8 table (`ebook2cw -S UTF`): every symbol
// it encodes is encoded the same, except the cases named below, where the
// standards or national tables say otherwise.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <string>

#include "alphabet.h"

namespace {

struct Exception {
    char32_t character;
    const char* theirs;  // ebook2cw's code (a space between letters)
    const char* ours;    // "" when we have no code
    const char* why;
};

// clang-format off
const Exception kExceptions[] = {
    {U'!', "..--.", "-.-.--", "! is KW in common use; ..--. is Ð (Icelandic) and Wabun's handakuten"},
    {U'&', ". ...", ".-...", "& is AS sent as one sign in common use, not E and S"},
    {U'\\', "-..-.", "", "no table gives the backslash a code; it is reported, not sent as /"},
    {U'È', "..-..", ".-..-", "È (French, Italian) has its own code; ..-.. is É"},
    {U'è', "..-..", ".-..-", "È (French, Italian) has its own code; ..-.. is É"},
    {U'Ó', "---", "---.", "Polish Ó is sent as Ö"},
    {U'ó', "---", "---.", "Polish Ó is sent as Ö"},
    {U'Ą', ".-", ".-.-", "Polish Ą is sent as Ä"},
    {U'ą', ".-", ".-.-", "Polish Ą is sent as Ä"},
    {U'Ć', "-.-.", "-.-..", "Polish Ć is sent as Ç"},
    {U'ć', "-.-.", "-.-..", "Polish Ć is sent as Ç"},
    {U'Đ', "-..", "..-..", "Croatian Đ is sent as É"},
    {U'đ', "-..", "..-..", "Croatian Đ is sent as É"},
    {U'Ę', ".", "..-..", "Polish Ę is sent as É"},
    {U'ę', ".", "..-..", "Polish Ę is sent as É"},
    {U'Ł', ".-..", ".-..-", "Polish Ł is sent as È"},
    {U'ł', ".-..", ".-..-", "Polish Ł is sent as È"},
    {U'Ń', "-.", "--.--", "Polish Ń is sent as Ñ"},
    {U'ń', "-.", "--.--", "Polish Ń is sent as Ñ"},
    {U'Œ', "---.", "--- .", "the French Œ is O and E, not Ö"},
    {U'œ', "---.", "--- .", "the French Œ is O and E, not Ö"},
    {U'Ś', "...", "...-...", "Polish Ś has its own code"},
    {U'ś', "...", "...-...", "Polish Ś has its own code"},
    {U'Š', "...", "----", "Š is sent as CH (----)"},
    {U'š', "...", "----", "Š is sent as CH (----)"},
    {U'Ź', "--..", "--..-.", "Polish Ź has its own code"},
    {U'ź', "--..", "--..-.", "Polish Ź has its own code"},
    {U'Ż', "--..", "--..-", "Polish Ż has its own code"},
    {U'ż', "--..", "--..-", "Polish Ż has its own code"},
    {U'Ƅ', "-...", "", "the tone letter six is not a B; reported, not sent"},
    {U'ƅ', "-...", "", "the tone letter six is not a B; reported, not sent"},
    {U'Є', ".", "..-..", "Ukrainian Є is sent as Э"},
    {U'є', ".", "..-..", "Ukrainian Є is sent as Э"},
    {U'Ї', "..", ".---.", "Ukrainian Ї has its own code"},
    {U'ї', "..", ".---.", "Ukrainian Ї has its own code"},
    {U'Џ', "-.. --..", "-.. ...-", "Serbian Џ is dž: Д and Ж, as the Cyrillic table has Ж"},
    {U'џ', "-.. --..", "-.. ...-", "Serbian Џ is dž: Д and Ж, as the Cyrillic table has Ж"},
};
// clang-format on

std::string utf8(char32_t c) {
    std::string s;
    if (c < 0x80) {
        s.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        s.push_back(static_cast<char>(0xC0 | (c >> 6)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return s;
}

// Our code for one character, letters apart by a space as ebook2cw shows
// them: " " for a blank, "" for no code.
std::string ours(char32_t c) {
    const auto encoded = Alphabet::encode(utf8(c));
    if (encoded.symbols.empty()) {
        return encoded.report.unknownTotal == 0 ? " " : "";
    }
    std::string out;
    for (const auto& s : encoded.symbols) {
        if (!out.empty()) out += " ";
        out += s.code;
    }
    return out;
}

// ebook2cw's table: character -> code. It writes its configuration into
// $HOME on its first run, so it runs with a HOME of its own.
std::map<char32_t, std::string> ebook2cwTable(std::string& error) {
    std::map<char32_t, std::string> table;
    if (std::system("command -v ebook2cw >/dev/null 2>&1") != 0) {
        error = "ebook2cw is not installed (apt-get install ebook2cw; scripts/test.sh installs it)";
        return table;
    }
    char home[] = "/tmp/morvik-ebook2cw.XXXXXX";
    if (!mkdtemp(home)) {
        error = "cannot make a temporary HOME for ebook2cw";
        return table;
    }
    const std::string command =
        std::string("HOME=") + home + " ebook2cw -S UTF </dev/null 2>/dev/null";
    std::string html;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) html.append(buffer, n);
        const int status = pclose(pipe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            error = "ebook2cw -S UTF failed with status " + std::to_string(status);
        }
    } else {
        error = "cannot start ebook2cw";
    }
    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
    const std::regex row(R"(<tr><td>(\d+)</td><td>&#\d+;</td><td>([^<]*)</td></tr>)");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), row);
         it != std::sregex_iterator(); ++it) {
        const std::string code = (*it)[2];
        if (code == "&nbsp;") continue;  // no code
        table[static_cast<char32_t>(std::stoul((*it)[1]))] = code;
    }
    if (error.empty() && table.size() < 400) {
        error = "ebook2cw -S UTF listed only " + std::to_string(table.size()) + " symbols";
    }
    return table;
}

TEST(AlphabetEbook2cw, EverySymbolHasTheSameCodeExceptTheNamedCases) {
    std::string error;
    const auto table = ebook2cwTable(error);
    ASSERT_TRUE(error.empty()) << error;

    std::map<char32_t, const Exception*> exceptions;
    for (const Exception& e : kExceptions) exceptions[e.character] = &e;
    int same = 0;
    for (const auto& [c, theirs] : table) {
        SCOPED_TRACE("U+" + std::to_string(c) + " " + utf8(c));
        const auto exception = exceptions.find(c);
        if (exception == exceptions.end()) {
            EXPECT_EQ(ours(c), theirs);
            ++same;
        } else {
            // The named case is still what both programs do.
            EXPECT_EQ(theirs, exception->second->theirs);
            EXPECT_EQ(ours(c), exception->second->ours) << exception->second->why;
        }
    }
    for (const Exception& e : kExceptions) {
        EXPECT_TRUE(table.contains(e.character)) << utf8(e.character) << " is no longer listed";
    }
    EXPECT_GT(same, 400);
}

}  // namespace
