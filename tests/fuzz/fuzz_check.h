// What the fuzz targets share: a check that stops the run on a violation.
#pragma once

// libFuzzer reports the trap as a crash and keeps the input that caused it.
inline void require(bool holds) {
    if (!holds) __builtin_trap();
}
