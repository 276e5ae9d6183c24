// Four floats side by side, for the decoder's inner loops (GCC's and
// Clang's vector extension: SSE on x86, NEON on ARM, plain code elsewhere),
// and eight where the processor has AVX.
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

// Eight floats side by side: used only inside functions built for AVX
// (MORVIK_AVX), called where hasAvx() says the processor has it. Each lane
// works as it does in four, so both give the same results.
typedef float Eight __attribute__((vector_size(32)));

#if defined(__x86_64__) || defined(__i386__)
#define MORVIK_AVX __attribute__((target("avx")))
inline bool hasAvx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}
// AVX2 (whole numbers eight lanes wide): used the same way as AVX.
#define MORVIK_AVX2 __attribute__((target("avx2")))
inline bool hasAvx2() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#else
#define MORVIK_AVX
#define MORVIK_AVX2
inline bool hasAvx() { return false; }
inline bool hasAvx2() { return false; }
#endif

}  // namespace Listen
