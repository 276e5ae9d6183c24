#include "ptylink.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli.h"

namespace cli {

PtyLink::~PtyLink() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

bool PtyLink::open(std::string* error) { return openDecoderPty(&master_, &slave_, &path_, error); }

void PtyLink::sendText(std::string_view utf8, Wide wide) {
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = 1;
        if (lead == '<') {
            // A prosign: "<" letters ">" (the decoder writes '<' for nothing else).
            const std::size_t close = utf8.find('>', i);
            if (close != std::string_view::npos) length = close - i + 1;
        } else if (lead >= 0xC0) {
            length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        }
        length = std::min(length, utf8.size() - i);
        const std::string_view symbol = utf8.substr(i, length);
        i += length;
        if (symbol == "\n") {
            sendChunk("\r\n");
        } else if (symbol.size() == 1 || wide == Wide::Utf8) {
            sendChunk(std::string(symbol));
        } else {
            sendChunk("*");
        }
    }
}

void PtyLink::sendChunk(std::string chunk) {
    chunks_.push_back(std::move(chunk));
    pendingBytes_ += chunks_.back().size();
    while (pendingBytes_ > kMaxPending && !chunks_.empty()) {
        pendingBytes_ -= chunks_.front().size();
        chunks_.pop_front();
        ++dropped_;
    }
    flush();
}

void PtyLink::flush() {
    while (!chunks_.empty()) {
        std::string& chunk = chunks_.front();
        const ssize_t n = ::write(master_, chunk.data(), chunk.size());
        if (n == static_cast<ssize_t>(chunk.size())) {
            pendingBytes_ -= chunk.size();
            chunks_.pop_front();
        } else if (n > 0) {
            pendingBytes_ -= static_cast<std::size_t>(n);
            chunk.erase(0, static_cast<std::size_t>(n));
        } else {
            return;  // full (EAGAIN) or no reader: tried again later
        }
    }
}

// The kernel hands bytes on a moment after they were written, so the
// queue is looked at after 100 ms.
void PtyLink::drain(double seconds) {
    if (master_ < 0) return;
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long>(seconds * 1000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (;;) {
        flush();
        int waiting = 0;
        const bool known = ::ioctl(slave_, FIONREAD, &waiting) == 0;
        if (chunks_.empty() && (!known || waiting == 0)) {
            unread_ = 0;
            return;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            unread_ = known ? static_cast<std::size_t>(waiting) : 0;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::size_t PtyLink::undelivered() const {
    std::size_t waiting = unread_;
    // Each chunk is one character (a line break, a prosign, a UTF-8 letter).
    return dropped_ + waiting + chunks_.size();
}

}  // namespace cli
