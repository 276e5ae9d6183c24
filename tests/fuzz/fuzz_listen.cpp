// Fuzz target: the listening decoder with any settings and any samples
// (NaN, the infinities and huge values included), in blocks of any size. It
// never crashes or hangs, and what it prints is only characters of the
// chosen alphabet, prosigns in angle brackets, spaces, line breaks and '*'.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "alphabet.h"
#include "decoder.h"
#include "fuzz_check.h"

namespace {

// The text is a run of the alphabet's characters (the longest match first:
// "CH"), prosigns, spaces, line breaks and '*'.
bool printable(std::string_view text, Alphabet::Name alphabet) {
    while (!text.empty()) {
        std::size_t taken = 0;
        if (text[0] == ' ' || text[0] == '\n' || text[0] == '*') taken = 1;
        for (const Alphabet::Prosign& p : Alphabet::prosigns()) {
            const std::string written = "<" + std::string(p.name) + ">";
            if (text.starts_with(written)) taken = std::max(taken, written.size());
        }
        for (const Alphabet::Entry& e : Alphabet::entries(alphabet)) {
            if (e.readsAs.empty() && text.starts_with(e.text))
                taken = std::max(taken, e.text.size());
        }
        if (taken == 0) return false;
        text.remove_prefix(taken);
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Listen::Settings s;
    const int rates[] = {4000, 8000, 11025, 48000};
    s.sampleRate = in.ConsumeBool() ? rates[in.ConsumeIntegralInRange(0, 3)]
                                    : in.ConsumeFloatingPointInRange(500.0, 200000.0);
    s.startWpm = in.ConsumeFloatingPointInRange(1.0, 80.0);
    if (in.ConsumeBool()) s.pinnedHz = in.ConsumeFloatingPointInRange(50.0, 3500.0);
    if (in.ConsumeBool()) {
        s.minHz = in.ConsumeFloatingPointInRange(50.0, 3500.0);
        s.maxHz = in.ConsumeFloatingPointInRange(50.0, 3500.0);
    }
    const auto alphabets = Alphabet::names();
    s.alphabet = alphabets[in.ConsumeIntegralInRange<std::size_t>(0, alphabets.size() - 1)];
    const bool accepted = Listen::checkSettings(s).empty();
    if (!accepted) return 0;
    Listen::Decoder d(s);
    // Samples: a tone the decoder can hear, with any values mixed in.
    const double hz = s.pinnedHz > 0 ? s.pinnedHz : 0.5 * (s.minHz + s.maxHz);
    std::string text;
    std::vector<float> block;
    std::size_t t = 0;
    while (in.remaining_bytes() > 0 && t < 200000) {
        const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(1, 4096);
        const int kind = in.ConsumeIntegralInRange(0, 3);
        block.resize(n);
        for (std::size_t i = 0; i < n; ++i, ++t) {
            const double tone =
                (t / 400) % 2 == 0 ? std::sin(6.283185307 * hz * t / s.sampleRate) : 0.0;
            block[i] = static_cast<float>(0.5 * tone);
        }
        if (kind == 1 && n > 0) {
            block[in.ConsumeIntegralInRange<std::size_t>(0, n - 1)] =
                std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
        } else if (kind == 2) {
            for (float& x : block) x = std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>());
        }
        d.feed(block.data(), block.size());
        text += d.take();
        (void)d.readout();
    }
    d.finish();
    text += d.take();
    require(printable(text, s.alphabet));
    return 0;
}
