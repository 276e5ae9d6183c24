// A key decoder's line on a pseudo-terminal: characters sent as chunks
// without ever blocking the sender, held while the terminal's buffer is
// full, and counted when nobody took them. Plain C++ and POSIX, no Qt.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace cli {

class PtyLink {
public:
    PtyLink() = default;
    ~PtyLink();
    PtyLink(const PtyLink&) = delete;
    PtyLink& operator=(const PtyLink&) = delete;

    // Opens the pair (see openDecoderPty); false with `error` set.
    bool open(std::string* error);
    const std::string& path() const { return path_; }
    bool isOpen() const { return master_ >= 0; }

    // What a character that is no ASCII byte, or a prosign, becomes on the line.
    enum class Wide {
        Star,  // one '*' (the trainer reads one position, as for a pattern of no character)
        Utf8,  // its UTF-8 bytes, a prosign as "<SK>", in one chunk
    };
    // Decoded text (UTF-8, prosigns in angle brackets) as a key decoder sends
    // it: each character a chunk of its own (ASCII byte for byte), a line
    // break as CR LF. When more than kMaxPending bytes wait, the oldest chunks
    // are dropped (and counted).
    void sendText(std::string_view utf8, Wide wide);
    // Writes what the terminal takes now.
    void flush();
    // Before closing (which discards what is unread): waits until the reader
    // took everything, at most `seconds`.
    void drain(double seconds = 3.0);

    // Characters that never reached a reader: dropped, or still waiting
    // (or unread in the terminal) after drain.
    std::size_t undelivered() const;

private:
    static constexpr std::size_t kMaxPending = 64 * 1024;

    void sendChunk(std::string chunk);

    int master_ = -1;
    int slave_ = -1;  // held open, so chunks written before the reader opens it are kept
    std::string path_;
    std::deque<std::string> chunks_;
    std::size_t pendingBytes_ = 0;
    std::size_t dropped_ = 0;
    std::size_t unread_ = 0;  // bytes still in the terminal after drain
};

}  // namespace cli
