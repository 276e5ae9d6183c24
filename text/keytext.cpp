// Decoding what a key decoder sends.
#include "keytext.h"

namespace KeyText {

std::string Decoder::decode(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte == '\n' && afterCr_) {
            afterCr_ = false;  // the LF of a CR LF: the CR made the break
            continue;
        }
        afterCr_ = byte == '\r';
        if (byte == '\r') {
            text.push_back('\n');
        } else if (byte > 0x7F) {
            text.push_back('?');
        } else {
            text.push_back(c);
        }
    }
    return text;
}

bool keepChunk(std::string_view chunk, bool autoSpace) { return autoSpace || chunk != " "; }

}  // namespace KeyText
