// Fuzz target: the Morse alphabets. Any bytes, read as UTF-8 text in any
// alphabet and cut anywhere, give the same symbols as the whole; every
// character symbol reads back from its code as its table says, a known
// prosign reads back to its own code, word gaps sit only between symbols and
// the report counts add up. The same bytes read as code patterns decode to
// symbols of that code or to nothing. Folding is idempotent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "alphabet.h"
#include "fuzz_check.h"

namespace {

using Alphabet::Symbol;

void checkSymbols(const std::vector<Symbol>& symbols, Alphabet::Name chosen) {
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        const Symbol& s = symbols[i];
        if (s.kind == Symbol::Kind::WordGap) {
            require(i > 0 && i + 1 < symbols.size());
            require(symbols[i - 1].kind != Symbol::Kind::WordGap);
            require(s.code.empty());
            continue;
        }
        require(!s.code.empty() && s.code.find_first_not_of(".-") == std::string::npos);
        if (s.kind == Symbol::Kind::Character) {
            const auto entry = Alphabet::find(s.text, s.alphabet);
            require(entry.has_value() && entry->code == s.code);
            const auto back = Alphabet::decode(s.code, s.alphabet);
            require(back.has_value() && back->kind == Symbol::Kind::Character);
            require(back->text == (entry->readsAs.empty() ? entry->text : entry->readsAs));
        } else {
            require(s.text.size() > 2 && s.text.front() == '<' && s.text.back() == '>');
            // A prosign read back is written so that it is sent the same.
            const auto back = Alphabet::decode(s.code, chosen, Alphabet::Prefer::Prosign);
            if (back && back->kind == Symbol::Kind::Prosign) {
                const auto again = Alphabet::encode(back->text, chosen);
                require(again.symbols.size() == 1 && again.symbols[0].code == s.code);
            }
        }
    }
}

std::int64_t sum(const std::vector<Alphabet::CharCount>& counts) {
    std::int64_t total = 0;
    for (const auto& c : counts) total += c.count;
    return total;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto names = Alphabet::names();
    const Alphabet::Name chosen = names[data[0] % names.size()];
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t cut = text.empty() ? 0 : data[1] % (text.size() + 1);

    const auto whole = Alphabet::encode(text, chosen);
    checkSymbols(whole.symbols, chosen);
    require(whole.symbols.size() <= 2 * text.size());
    require(whole.report.unknownTotal == sum(whole.report.unknown));
    require(whole.report.reducedTotal == sum(whole.report.reduced));

    Alphabet::Encoder encoder(chosen);
    std::vector<Symbol> pieces;
    encoder.feed(text.substr(0, cut), pieces);
    encoder.feed(text.substr(cut), pieces);
    encoder.finish(pieces);
    require(pieces == whole.symbols);
    require(encoder.report().unknownTotal == whole.report.unknownTotal);
    require(encoder.report().reducedTotal == whole.report.reducedTotal);

    // Text made of the symbols read back (each character in the alphabet
    // that gave its code, prosigns as written) is sent with the same codes.
    std::string readBack;
    std::vector<std::string> expected;
    for (const Symbol& s : whole.symbols) {
        if (s.kind == Symbol::Kind::WordGap) {
            readBack += ' ';
            continue;
        }
        std::string t = s.text;
        if (s.kind == Symbol::Kind::Character) {
            t = Alphabet::decode(s.code, s.alphabet)->text;
            if (t == "CH") return 0;  // the digraph is C and H in a text
        }
        readBack += t;
        expected.push_back(s.code);
    }
    const auto again = Alphabet::encode(readBack, chosen);
    std::vector<std::string> got;
    for (const Symbol& s : again.symbols) {
        if (s.kind != Symbol::Kind::WordGap) got.push_back(s.code);
    }
    require(got == expected);

    // The bytes as code patterns, split at anything that is not . or -.
    std::size_t from = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && (text[i] == '.' || text[i] == '-')) continue;
        const std::string_view code = text.substr(from, i - from);
        for (const auto prefer : {Alphabet::Prefer::Character, Alphabet::Prefer::Prosign}) {
            if (const auto symbol = Alphabet::decode(code, chosen, prefer)) {
                require(symbol->code == code && symbol->kind != Symbol::Kind::WordGap);
            }
        }
        from = i + 1;
    }
    require(!Alphabet::decode(text, chosen) || text.find_first_not_of(".-") == std::string::npos);

    const auto tokens = Alphabet::splitForComparing(text);
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        require(!tokens[i].empty());
        if (tokens[i] == " ") require(i > 0 && i + 1 < tokens.size() && tokens[i - 1] != " ");
    }
    require(tokens.size() <= text.size());

    const std::string folded = Alphabet::fold(text);
    require(Alphabet::fold(folded) == folded);
    return 0;
}
