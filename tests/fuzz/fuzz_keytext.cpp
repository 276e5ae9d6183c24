// Fuzz target: the key decoder's text for any bytes cut into any chunks. The
// text is the same however the bytes are cut, ASCII only, with no CR, and
// never longer than the bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "keytext.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first 8 bytes say where the rest is cut: bit i % 64 set cuts before
    // byte i; bit 63 set also hands an empty chunk after each chunk.
    std::uint64_t cuts = 0;
    const std::size_t head = size < 8 ? size : 8;
    for (std::size_t i = 0; i < head; ++i) cuts |= std::uint64_t{data[i]} << (8 * i);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + head, size - head);

    KeyText::Decoder whole;
    const std::string once = whole.decode(bytes);
    require(once.size() <= bytes.size());
    for (const char c : once) require(static_cast<unsigned char>(c) <= 0x7F && c != '\r');

    KeyText::Decoder chunked;
    std::string pieces;
    std::size_t from = 0;
    for (std::size_t i = 1; i <= bytes.size(); ++i) {
        if (i < bytes.size() && !((cuts >> (i % 64)) & 1)) continue;
        const std::string_view chunk = bytes.substr(from, i - from);
        const std::string text = chunked.decode(chunk);
        require(text.size() <= chunk.size());
        pieces += text;
        if ((cuts >> 63) & 1) pieces += chunked.decode({});
        from = i;
    }
    require(pieces == once);

    // After reset the decoder starts afresh: no CR carried over.
    whole.reset();
    require(whole.decode(bytes) == once);
    return 0;
}
