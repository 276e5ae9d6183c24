// Running a practice text plan, and printing the sent text in lines.
#include "textplan.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "text.h"
#include "wav.h"

namespace Practice {

TextRun runText(const TextPlan& plan, const std::function<bool(std::string_view)>& sink, int copyTo,
                const std::function<bool()>& stopped) {
    TextRun run;
    Normaliser normaliser(plan.alphabet);
    Repeater repeater(plan.repeat);
    std::string clean;
    std::string out;
    auto pass = [&](std::string_view raw, bool last) {
        clean.clear();
        out.clear();
        normaliser.feed(raw, clean);
        if (last) normaliser.finish(clean);
        repeater.feed(clean, out);
        if (last) repeater.finish(out);
        run.sent += unitCount(out);
        return out.empty() || sink(out);
    };
    bool ok = true;
    switch (plan.source) {
        case TextSource::Kind:
        case TextSource::Text:
            ok = pass(plan.given, true);
            break;
        case TextSource::Koch:
        case TextSource::Chars: {
            GroupGenerator g(plan.given, plan.count, plan.minLength, plan.maxLength, plan.seed);
            std::string group;
            while (ok && g.next(group)) ok = pass(group + ' ', false);
            ok = ok && pass({}, true);
            break;
        }
        case TextSource::Calls: {
            CallsignGenerator g(plan.count, plan.seed);
            std::string call;
            while (ok && g.next(call)) ok = pass(call + ' ', false);
            ok = ok && pass({}, true);
            break;
        }
        case TextSource::File: {
            if (copyTo < 0 && ::lseek(plan.fd, 0, SEEK_SET) != 0) {
                run.end = TextEnd::Failed;
                run.error = "cannot read " + plan.fileName + ": " + std::strerror(errno);
                return run;
            }
            std::string buffer(64 * 1024, '\0');
            for (;;) {
                if (stopped && stopped()) {
                    run.end = TextEnd::Stopped;
                    return run;
                }
                const ssize_t n = ::read(plan.fd, buffer.data(), buffer.size());
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) {
                    run.end = TextEnd::Failed;
                    run.error = "cannot read " + plan.fileName + ": " + std::strerror(errno);
                    return run;
                }
                if (n == 0) break;
                const std::string_view bytes(buffer.data(), static_cast<std::size_t>(n));
                if (bytes.find('\0') != std::string_view::npos) {
                    run.end = TextEnd::Binary;
                    return run;
                }
                if (copyTo >= 0 &&
                    !WaveBld::writeAll(copyTo, bytes.data(), bytes.size(), &run.error)) {
                    run.end = TextEnd::Failed;
                    run.error = "cannot keep " + plan.fileName + ": " + run.error;
                    return run;
                }
                if (!pass(bytes, false)) {
                    run.end = TextEnd::Stopped;
                    run.skipped = normaliser.skipped();
                    run.report = normaliser.report();
                    return run;
                }
            }
            ok = pass({}, true);
            break;
        }
    }
    run.skipped = normaliser.skipped();
    run.report = normaliser.report();
    if (!ok) run.end = TextEnd::Stopped;
    return run;
}

bool TextPrinter::feed(std::string_view text) {
    for (const char c : text) {
        if (c == ' ') {
            gap_ = true;
            continue;
        }
        if (gap_ && column_ > 0) {
            const bool wrap = width_ > 0 && column_ >= width_;
            buffer_.push_back(wrap ? '\n' : ' ');
            column_ = wrap ? 0 : column_ + 1;
        }
        gap_ = false;
        buffer_.push_back(c);
        ++column_;
    }
    return buffer_.size() < (64 << 10) || flush();
}

bool TextPrinter::finish() {
    if (column_ > 0) buffer_.push_back('\n');
    return flush();
}

bool TextPrinter::flush() {
    const bool ok = buffer_.empty() || out_(buffer_);
    buffer_.clear();
    return ok;
}

}  // namespace Practice
