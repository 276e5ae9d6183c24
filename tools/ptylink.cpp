#include "ptylink.h"

#include <chrono>
#include <thread>

#include <sys/ioctl.h>
#include <unistd.h>

#include "cli.h"

namespace cli {

PtyLink::~PtyLink() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
}

bool PtyLink::open(std::string* error) { return openDecoderPty(&master_, &slave_, &path_, error); }

void PtyLink::send(char c) {
    chunks_.push_back(c == '\n' ? std::string("\r\n") : std::string(1, c));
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
    for (const std::string& chunk : chunks_) waiting += chunk == "\r\n" ? 1 : chunk.size();
    return dropped_ + waiting;
}

}  // namespace cli
