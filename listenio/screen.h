// Decoded text on standard output and the readout line on standard error.
// On a terminal the text is written as it comes; otherwise a line at a time
// (and what is pending whenever flush() is called, so a stream shows its
// words as they come). The readout line lives on standard error only when
// that is a terminal; when standard output is the same terminal it is drawn
// on the line below the text, so the text is never written over.
#pragma once

#include <cstddef>
#include <string>

#include "decoder.h"

namespace ListenIO {

class Screen {
public:
    // `quiet`: the text is kept from standard output (a caller writing JSON).
    explicit Screen(bool quiet);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // Decoded text; false with `error` set when standard output fails.
    bool text(const std::string& text, std::string* error);
    // Writes what is pending.
    bool flush(std::string* error);
    // The last line ends with a line break.
    bool end(std::string* error);

    void showReadout(const Listen::Readout& r);
    void hideReadout();

private:
    void drawReadout();
    bool write(std::size_t n, std::string* error);

    bool quiet_;
    bool outTerminal_ = false;
    bool errTerminal_ = false;
    bool shared_ = false;
    bool shown_ = false;
    bool endsLine_ = true;
    std::string pending_;
    std::string line_;  // the text line the cursor is on (shared terminal)
    std::string readout_;
};

}  // namespace ListenIO
