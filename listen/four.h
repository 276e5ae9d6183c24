// Four floats side by side, for the decoder's inner loops (GCC's and
// Clang's vector extension: SSE on x86, NEON on ARM, plain code elsewhere).
#pragma once

#include <cstring>

namespace Listen {

typedef float Four __attribute__((vector_size(16)));

inline Four load(const float* p) {
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Four v) { std::memcpy(p, &v, sizeof v); }

}  // namespace Listen
