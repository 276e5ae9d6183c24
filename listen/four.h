// Four floats side by side, for the decoder's inner loops (GCC's and
// Clang's vector extension: SSE on x86, NEON on ARM, plain code elsewhere).
#pragma once

#include <cstdint>
#include <cstring>

namespace Listen {

typedef float Four __attribute__((vector_size(16)));

inline Four load(const float* p) {
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Four v) { std::memcpy(p, &v, sizeof v); }

// Four 16-bit samples at full scale +-1 (x / 32768, exact), widened to whole
// numbers first so that the conversion runs four at a time.
inline Four loadSamples(const std::int16_t* p) {
    typedef std::int16_t Shorts __attribute__((vector_size(8)));
    typedef std::int32_t Ints __attribute__((vector_size(16)));
    Shorts s;
    std::memcpy(&s, p, sizeof s);
    return __builtin_convertvector(__builtin_convertvector(s, Ints), Four) * (1.0f / 32768.0f);
}
inline Four loadSamples(const float* p) { return load(p); }

}  // namespace Listen
