// What a key decoder sends on its serial line, as text for the input box:
// pure, byte by byte, no I/O. Part of the Qt-free core.
#pragma once

#include <string>
#include <string_view>

namespace KeyText {

// Turns the decoder's bytes into text, chunk by chunk: ASCII, a byte above
// 0x7F becomes "?"; CR, LF and CR LF each become one "\n", also when the CR
// ends one chunk and the LF starts the next. The text is never longer than
// the bytes.
class Decoder {
public:
    std::string decode(std::string_view bytes);
    void reset() { afterCr_ = false; }

private:
    bool afterCr_ = false;  // the last byte decoded was a CR
};

// Whether a received chunk goes into the input box: with "Auto space" off a
// chunk that is exactly one space (the decoder's word gap) is dropped.
bool keepChunk(std::string_view chunk, bool autoSpace);

}  // namespace KeyText
