// Truncating, saturating double-to-int32 conversion on ARM: the FPU's
// conversion toward zero (VCVT.S32.F64 on ARMv7, FCVTZS on A64) saturates at
// the 32-bit limits and turns NaN into 0 by itself. Written in assembly
// because the same conversion as a C++ cast is undefined out of range.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/trunc_int32_plain.h"

inline int32_t trunc_int32_saturating(double v) {
#if defined(__aarch64__)
    int32_t r;
    __asm__("fcvtzs %w0, %d1" : "=r"(r) : "w"(v));
    return r;
#else
    float bits;
    __asm__("vcvt.s32.f64 %0, %P1" : "=t"(bits) : "w"(v));
    int32_t r;
    std::memcpy(&r, &bits, sizeof r);
    return r;
#endif
}
