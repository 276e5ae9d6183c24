// The Morse alphabets: the tables, reading text into symbols (prosigns,
// reductions, unknown characters), reading codes back, folding, Koch orders.
#include "alphabet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "morse.h"
#include "text.h"

namespace {

using Alphabet::Name;
using Alphabet::Symbol;

// The symbols' texts joined by "|".
std::string texts(const std::vector<Symbol>& symbols) {
    std::string out;
    for (const Symbol& s : symbols) {
        if (!out.empty()) out += "|";
        out += s.text;
    }
    return out;
}

std::string codes(const std::vector<Symbol>& symbols) {
    std::string out;
    for (const Symbol& s : symbols) {
        if (!out.empty()) out += " ";
        out += s.code;
    }
    return out;
}

// "char:count" for each unknown character, and "char>becomes:count" for each
// reduced one, joined by ",".
std::string report(const Alphabet::Report& r) {
    std::string out;
    for (const auto& u : r.unknown) {
        if (!out.empty()) out += ",";
        out += u.character + ":" + std::to_string(u.count);
    }
    for (const auto& d : r.reduced) {
        if (!out.empty()) out += ",";
        out += d.character + ">" + d.becomes + ":" + std::to_string(d.count);
    }
    return out;
}

TEST(AlphabetTable, NoTwoCharactersOfOneAlphabetShareACode) {
    for (const Name name : Alphabet::names()) {
        SCOPED_TRACE(std::string(Alphabet::nameOf(name)));
        std::set<std::string_view> seenCodes, seenTexts;
        for (const auto& e : Alphabet::entries(name)) {
            SCOPED_TRACE(std::string(e.text));
            EXPECT_FALSE(e.code.empty());
            EXPECT_EQ(e.code.find_first_not_of(".-"), std::string_view::npos);
            EXPECT_FALSE(e.source.empty());
            EXPECT_TRUE(seenTexts.insert(e.text).second) << "listed twice";
            EXPECT_EQ(Alphabet::fold(e.text), e.text) << "not in folded form";
            if (e.readsAs.empty()) {
                EXPECT_TRUE(seenCodes.insert(e.code).second) << "code " << e.code << " shared";
            } else {
                // A shared code belongs to the entry it reads as.
                const auto target = Alphabet::find(e.readsAs, name);
                ASSERT_TRUE(target.has_value());
                EXPECT_EQ(target->code, e.code);
                EXPECT_TRUE(target->readsAs.empty());
            }
        }
    }
}

TEST(AlphabetTable, LatinDigitsAndPunctuationAreTheTrainersCodes) {
    for (int k = 0; k < SoundBld::kMorseKeys; ++k) {
        const auto e = Alphabet::find(std::string(1, SoundBld::mix[k]), Name::Latin);
        ASSERT_TRUE(e.has_value()) << SoundBld::mix[k];
        EXPECT_EQ(e->code, SoundBld::codeMix[k]) << SoundBld::mix[k];
        EXPECT_EQ(e->source, "ITU-R M.1677-1");
    }
}

TEST(AlphabetTable, ProsignsAreTheirLettersWithNoGap) {
    std::set<std::string_view> readBack;
    for (const auto& p : Alphabet::prosigns()) {
        std::string code;
        for (const char letter : p.name) {
            code += Alphabet::find(std::string(1, letter), Name::Latin)->code;
        }
        EXPECT_EQ(code, p.code) << p.name;
        if (p.readsAs.empty()) {
            EXPECT_TRUE(readBack.insert(p.code).second) << p.name;
        }
    }
    // The ones the trainer's users write most.
    for (const char* name : {"AR", "SK", "KN", "BT", "SOS", "HH"}) {
        const std::string code = Alphabet::encode(std::string("<") + name + ">").symbols.at(0).code;
        const auto back = Alphabet::decode(code, Name::Latin, Alphabet::Prefer::Prosign);
        ASSERT_TRUE(back.has_value()) << name;
        EXPECT_EQ(back->text, std::string("<") + name + ">");
    }
}

// Every character of every table is read from text and back from its code.
TEST(AlphabetTable, EveryCharacterRoundTripsInItsAlphabet) {
    for (const Name name : Alphabet::names()) {
        for (const auto& e : Alphabet::entries(name)) {
            if (e.text == "CH") continue;  // a digraph: C and H in a text
            const auto encoded = Alphabet::encode(e.text, name);
            ASSERT_EQ(encoded.symbols.size(), 1u) << e.text;
            EXPECT_EQ(encoded.symbols[0].code, e.code) << e.text;
            EXPECT_EQ(encoded.report.unknownTotal + encoded.report.reducedTotal, 0) << e.text;
            const auto back = Alphabet::decode(e.code, name);
            ASSERT_TRUE(back.has_value()) << e.text;
            EXPECT_EQ(back->text, e.readsAs.empty() ? e.text : e.readsAs) << e.text;
        }
    }
}

struct TextCase {
    const char* label;
    const char* text;
    const char* symbols;
    const char* report;
};

TEST(AlphabetEncode, ProsignsInAngleBrackets) {
    const TextCase cases[] = {
        {"prosign", "<AR>", "<AR>", ""},
        {"lower case, then a word", "<sk> k", "<SK>| |K", ""},
        {"three letters", "<SOS>", "<SOS>", ""},
        {"any letters with codes", "<ÄR>", "<ÄR>", ""},
        {"unknown letter inside", "<A#R>", "A|R", "<:1,#:1,>:1"},
        {"empty", "<>", "", "<:1,>:1"},
        {"unclosed", "<AR", "A|R", "<:1"},
        {"stray close", "AR>", "A|R", ">:1"},
        {"nested", "<A<BT>>", "A|<BT>", "<:1,>:1"},
        {"blank inside", "<A R>", "A| |R", "<:1,>:1"},
        {"too long", "<ABCDEFGHIJK>", "A|B|C|D|E|F|G|H|I|J|K", "<:1,>:1"},
        {"reduced letter inside", "<ĀR>", "A|R", "<:1,>:1,Ā>A:1"},
        {"between words", "CQ<KN>", "C|Q|<KN>", ""},
    };
    for (const auto& c : cases) {
        const auto encoded = Alphabet::encode(c.text);
        EXPECT_EQ(texts(encoded.symbols), c.symbols) << c.label;
        EXPECT_EQ(report(encoded.report), c.report) << c.label;
    }
    const auto sos = Alphabet::encode("<SOS> <HH>");
    EXPECT_EQ(codes(sos.symbols), "...---...  ........");
}

TEST(AlphabetEncode, NationalLettersKeepTheirCodesAndOthersAreReducedAndNamed) {
    const TextCase cases[] = {
        {"German letters keep their codes", "Äöü", "Ä|Ö|Ü", ""},
        {"a letter with none becomes its base", "Āā", "A|A", "Ā>A:1,ā>A:1"},
        {"a ligature becomes two letters", "Œ", "O|E", "Œ>OE:1"},
        {"a shared code keeps the letter", "Æ", "Æ", ""},
        {"decomposed Ä is Ä", "A\u0308", "Ä", ""},
        {"decomposed Ā is reduced", "A\u0304", "A", "Ā>A:1"},
        {"a lone combining mark", "\u0308A", "A", "\u0308:1"},
        {"typographic quotes", "«x» ’", "\"|X|\"| |'", "«>\":1,»>\":1,’>':1"},
        {"no code", "#A%", "A", "#:1,%:1"},
        {"invalid UTF-8", "A\xFF\xC3", "A", "\uFFFD:2"},
        {"Greek with accents and final sigma", "άλς", "Α|Λ|Σ", "ά>Α:1"},
        {"Cyrillic, Ukrainian shared codes", "ЁЖЇі", "Ё|Ж|Ї|І", ""},
        {"Hebrew final letters", "ךם", "כ|מ", ""},
        {"voiced kana are kana and dakuten", "ガぱ", "カ|゛|ハ|゜", ""},
        {"Hangul syllables as their letters", "한글", "ㅎ|ㅏ|ㄴ|ㄱ|ㅡ|ㄹ", ""},
        {"format characters are silent", "A\u00AD\u200BB", "A|B", ""},
    };
    for (const auto& c : cases) {
        const auto encoded = Alphabet::encode(c.text);
        EXPECT_EQ(texts(encoded.symbols), c.symbols) << c.label;
        EXPECT_EQ(report(encoded.report), c.report) << c.label;
    }
    EXPECT_EQ(codes(Alphabet::encode("Ä").symbols), ".-.-");
    EXPECT_EQ(codes(Alphabet::encode("Æ").symbols), ".-.-");
}

// Every Hangul syllable and every voiced or small kana is keyed whole, as
// letters of the table: nothing of it is dropped.
TEST(AlphabetEncode, EveryHangulSyllableAndKanaIsKeyedWhole) {
    auto utf8 = [](char32_t c) {
        std::string s;
        s.push_back(static_cast<char>(0xE0 | (c >> 12)));
        s.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        return s;
    };
    for (char32_t c = 0xAC00; c <= 0xD7A3; ++c) {
        const auto encoded = Alphabet::encode(utf8(c), Name::Skats);
        ASSERT_GE(encoded.symbols.size(), 2u);
        ASSERT_EQ(encoded.report.unknownTotal + encoded.report.reducedTotal, 0);
        for (const auto& s : encoded.symbols) ASSERT_EQ(s.alphabet, Name::Skats);
    }
    for (char32_t c = 0x30A1; c <= 0x30FA; ++c) {
        if (c == 0x30F8 || c == 0x30F9) continue;  // ヸ ヹ: no Wabun spelling
        const auto encoded = Alphabet::encode(utf8(c), Name::Wabun);
        ASSERT_GE(encoded.symbols.size(), 1u) << std::hex << static_cast<unsigned>(c);
        ASSERT_EQ(encoded.report.unknownTotal, 0) << std::hex << static_cast<unsigned>(c);
        // Hiragana are the same kana.
        if (c <= 0x30F6) {
            EXPECT_EQ(Alphabet::encode(utf8(c - 0x60), Name::Wabun).symbols, encoded.symbols);
        }
    }
}

TEST(AlphabetEncode, TheChosenAlphabetDecidesASharedLetter) {
    // ع is .-.- in Arabic and --- in Persian.
    EXPECT_EQ(codes(Alphabet::encode("ع", Name::Arabic).symbols), ".-.-");
    EXPECT_EQ(codes(Alphabet::encode("ع", Name::Persian).symbols), "---");
    EXPECT_EQ(codes(Alphabet::encode("ع", Name::Latin).symbols), ".-.-");  // Arabic comes first
    // A letter of another script keeps its own code and says where it is from.
    const auto mixed = Alphabet::encode("AΩ", Name::Greek);
    EXPECT_EQ(codes(mixed.symbols), ".- .--");
    EXPECT_EQ(mixed.symbols[0].alphabet, Name::Latin);
    EXPECT_EQ(mixed.symbols[1].alphabet, Name::Greek);
}

TEST(AlphabetEncode, BlanksAreOneWordGapNeverAtTheEnds) {
    const auto encoded = Alphabet::encode(" \t CQ   DE\r\nN0\u00A0K  ");
    EXPECT_EQ(texts(encoded.symbols), "C|Q| |D|E| |N|0| |K");
    EXPECT_EQ(encoded.symbols[2].kind, Symbol::Kind::WordGap);
    EXPECT_EQ(encoded.report.unknownTotal, 0);
}

// A text cut anywhere (inside a character, a prosign, before a combining
// mark) reads the same as the whole.
TEST(AlphabetEncode, ChunksCutAnywhereReadTheSame) {
    const std::string text = "<SK> Ä A\u0308 <A<BT>> ガ한 \xE2\x82 «x» <AR";
    const auto whole = Alphabet::encode(text);
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        Alphabet::Encoder encoder;
        std::vector<Symbol> symbols;
        encoder.feed(std::string_view(text).substr(0, cut), symbols);
        encoder.feed(std::string_view(text).substr(cut), symbols);
        encoder.finish(symbols);
        EXPECT_EQ(symbols, whole.symbols) << "cut at " << cut;
        EXPECT_EQ(report(encoder.report()), report(whole.report)) << "cut at " << cut;
    }
}

TEST(AlphabetDecode, CodesReadAsCharactersOrProsigns) {
    using Alphabet::Prefer;
    struct Case {
        const char* code;
        Name alphabet;
        Prefer prefer;
        const char* text;  // "" for no symbol
    };
    const Case cases[] = {
        {".-.-.", Name::Latin, Prefer::Character, "+"},
        {".-.-.", Name::Latin, Prefer::Prosign, "<AR>"},
        {"-...-", Name::Latin, Prefer::Prosign, "<BT>"},
        {"...-.-", Name::Latin, Prefer::Character, "<SK>"},  // no character has it
        {"........", Name::Latin, Prefer::Character, "<HH>"},
        {"...---...", Name::Cyrillic, Prefer::Character, "<SOS>"},
        {"-..---", Name::Wabun, Prefer::Character, "<DO>"},
        {".-.-.", Name::Wabun, Prefer::Character, "ン"},
        {".-", Name::Greek, Prefer::Character, "Α"},
        {".-.-", Name::Latin, Prefer::Character, "Ä"},
        {"..-..", Name::Arabic, Prefer::Character, "ه"},
        {".", Name::Persian, Prefer::Character, "ه"},
        {"..--..--..", Name::Latin, Prefer::Prosign, ""},
        {"", Name::Latin, Prefer::Character, ""},
        {".-x", Name::Latin, Prefer::Character, ""},
    };
    for (const auto& c : cases) {
        const auto symbol = Alphabet::decode(c.code, c.alphabet, c.prefer);
        EXPECT_EQ(symbol ? symbol->text : "", c.text) << c.code;
        if (symbol) {
            EXPECT_EQ(symbol->code, c.code);
        }
    }
}

TEST(AlphabetFold, UpperAndLowerCaseAreTheSameInEveryAlphabet) {
    const std::pair<const char*, const char*> cases[] = {
        {"cq de n0call", "CQ DE N0CALL"},
        {"äöüéèçñåæø", "ÄÖÜÉÈÇÑÅÆØ"},
        {"ąćęłńóśźżŝĝĥĵŭğıÿ", "ĄĆĘŁŃÓŚŹŻŜĜĤĴŬĞIŸ"},
        {"straße ẞ ſ", "STRAßE ß S"},
        {"αβγ ς ά ώ ϊ", "ΑΒΓ Σ Ά Ώ Ϊ"},
        {"привет ёїєґ ђћџ", "ПРИВЕТ ЁЇЄҐ ЂЋЏ"},
        {"ךםןףץ", "כמנפצ"},
        {"かな", "カナ"},
        {"\xFF"
         "a",
         "\xFF"
         "A"},
    };
    for (const auto& [lower, upper] : cases) {
        EXPECT_EQ(Alphabet::fold(lower), upper) << lower;
        EXPECT_EQ(Alphabet::fold(upper), upper) << upper;
    }
}

TEST(AlphabetFold, ACopyIsComparedByCharactersAndProsigns) {
    const std::pair<const char*, const char*> cases[] = {
        {"cq <ar> Ä", "C|Q| |<AR>| |Ä"},
        {"  de\t\n k  ", "D|E| |K"},
        {"a\u0308\u00ADb", "Ä|B"},  // composed; the soft hyphen is invisible
        {"<a#> *", "<|A|#|>| |*"},  // no prosign; nothing dropped
        {"<<sk>", "<|<SK>"},        // the inner bracket is the prosign
        {"<a b>", "<|A| |B|>"},
        {"λόγος", "Λ|Ό|Γ|Ο|Σ"},
        {"שלום", "ש|ל|ו|מ"},
        {"\xFF", "\uFFFD"},
    };
    for (const auto& [text, expected] : cases) {
        std::string joined;
        for (const auto& token : Alphabet::splitForComparing(text)) {
            if (!joined.empty()) joined += "|";
            joined += token;
        }
        EXPECT_EQ(joined, expected) << text;
    }
    EXPECT_EQ(Alphabet::openingProsign(Name::Wabun), "<DO>");
    EXPECT_EQ(Alphabet::openingProsign(Name::Latin), std::nullopt);
}

TEST(AlphabetKoch, LatinIsTheTrainersOrderAndEachAlphabetHasOne) {
    const auto latin = Alphabet::kochOrder(Name::Latin);
    std::string joined;
    for (const auto& s : latin) joined += s;
    EXPECT_EQ(joined, Practice::kKochOrder);
    for (const Name name : Alphabet::names()) {
        SCOPED_TRACE(std::string(Alphabet::nameOf(name)));
        const auto order = Alphabet::kochOrder(name);
        std::set<std::string> seen;
        for (const auto& s : order) {
            EXPECT_TRUE(seen.insert(s).second) << s << " twice";
            const auto e = Alphabet::find(s, name);
            ASSERT_TRUE(e.has_value()) << s;
            EXPECT_TRUE(e->readsAs.empty()) << s;
        }
        if (name == Name::Latin) continue;
        // Every letter of the alphabet is taught, a one-element code not
        // among the first two, and the figures come too.
        for (const auto& e : Alphabet::entries(name)) {
            if (e.readsAs.empty() && e.text.size() > 1) {
                EXPECT_TRUE(seen.contains(std::string(e.text))) << e.text;
            }
        }
        EXPECT_GT(Alphabet::find(order[0], name)->code.size(), 1u);
        EXPECT_GT(Alphabet::find(order[1], name)->code.size(), 1u);
        EXPECT_TRUE(seen.contains("5"));
    }
}

TEST(AlphabetNames, ParseListAndNameEveryAlphabet) {
    for (const Name name : Alphabet::names()) {
        EXPECT_EQ(Alphabet::parseName(Alphabet::nameOf(name)), name);
    }
    EXPECT_EQ(Alphabet::parseName("Cyrillic"), Name::Cyrillic);
    EXPECT_EQ(Alphabet::parseName("klingon"), std::nullopt);
    EXPECT_EQ(Alphabet::parseName(""), std::nullopt);
    const std::string latin = Alphabet::listing(Name::Latin);
    EXPECT_NE(latin.find("A\t.-\tITU-R M.1677-1\n"), std::string::npos);
    EXPECT_NE(latin.find("Æ\t.-.-\tnational: Danish, Norwegian\treads as Ä\n"), std::string::npos);
    EXPECT_NE(latin.find("<AR>\t.-.-.\tITU-R M.1677-1\n"), std::string::npos);
    EXPECT_NE(Alphabet::listing(Name::Wabun).find("ア\t--.--\tWabun (Japanese)\n"),
              std::string::npos);
}

}  // namespace
