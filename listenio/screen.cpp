// Decoded text and the readout line on the terminal.
#include "screen.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>
#include <unistd.h>

#include "cli.h"

namespace ListenIO {

Screen::Screen(bool quiet) : quiet_(quiet) {
    struct stat out {};
    struct stat err {};
    outTerminal_ = ::isatty(1) == 1;
    errTerminal_ = ::isatty(2) == 1;
    shared_ = outTerminal_ && errTerminal_ && ::fstat(1, &out) == 0 && ::fstat(2, &err) == 0 &&
              out.st_rdev == err.st_rdev;
}

Screen::~Screen() { hideReadout(); }

bool Screen::text(const std::string& text, std::string* error) {
    if (text.empty() || quiet_) return true;
    pending_ += text;
    if (outTerminal_) return write(pending_.size(), error);
    // Up to the last line break, looked for in the new text only (the text
    // before it holds none: a long line is not searched again and again).
    const std::size_t line = text.rfind('\n');
    return line == std::string::npos || write(pending_.size() - text.size() + line + 1, error);
}

bool Screen::flush(std::string* error) { return write(pending_.size(), error); }

bool Screen::end(std::string* error) {
    hideReadout();
    if (!flush(error)) return false;
    if (quiet_ || endsLine_) return true;
    endsLine_ = true;
    return cli::writeStdout("\n", 1, error) && cli::finishStdout(error);
}

void Screen::showReadout(const Listen::Readout& r) {
    if (!errTerminal_) return;
    constexpr int kWidth = 20;
    const int filled = std::clamp(static_cast<int>((r.levelDb + 60.0) / 60.0 * kWidth), 0, kWidth);
    char line[160];
    if (r.noSignal) {
        std::snprintf(line, sizeof line, "level %4.0f dB [%s%s]  no signal%s", r.levelDb,
                      std::string(filled, '#').c_str(), std::string(kWidth - filled, '.').c_str(),
                      r.levelDb < -55.0 ? ": is the input muted?" : "");
    } else {
        std::snprintf(line, sizeof line, "level %4.0f dB [%s%s]  pitch %4.0f Hz  %2.0f wpm  %s",
                      r.levelDb, std::string(filled, '#').c_str(),
                      std::string(kWidth - filled, '.').c_str(), r.pitchHz, r.wpm,
                      r.tone ? "key down" : "");
    }
    readout_ = line;
    drawReadout();
}

void Screen::hideReadout() {
    if (!shown_) return;
    // The readout's line is emptied; on a shared terminal the cursor goes
    // back to the end of the text above it.
    std::fputs("\r\033[K", stderr);
    if (shared_) std::fprintf(stderr, "\033[A\r%s", line_.c_str());
    std::fflush(stderr);
    shown_ = false;
}

void Screen::drawReadout() {
    if (readout_.empty()) return;
    if (shown_) {
        std::fprintf(stderr, "\r\033[K%s", readout_.c_str());
    } else {
        std::fprintf(stderr, "%s%s", shared_ ? "\n" : "\r\033[K", readout_.c_str());
        shown_ = true;
    }
    std::fflush(stderr);
}

bool Screen::write(std::size_t n, std::string* error) {
    if (n == 0) return true;
    const bool redraw = shown_ && shared_;
    if (redraw) hideReadout();
    const bool ok = cli::writeStdout(pending_.data(), n, error) && cli::finishStdout(error);
    endsLine_ = pending_[n - 1] == '\n';
    const std::size_t lineStart = pending_.rfind('\n', n - 1);
    line_ = lineStart == std::string::npos ? line_ + pending_.substr(0, n)
                                           : pending_.substr(lineStart + 1, n - lineStart - 1);
    pending_.erase(0, n);
    if (redraw) drawReadout();
    return ok;
}

}  // namespace ListenIO
