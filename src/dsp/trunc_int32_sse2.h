// Truncating, saturating double-to-int32 conversion on SSE2. The instruction
// truncates toward zero and returns INT32_MIN for NaN and for every value out
// of range; only two of those need mending: a NaN gives 0 and a value at or
// above 2^31 gives INT32_MAX.
#pragma once

#include <cstdint>
#include <emmintrin.h>

#include "dsp/trunc_int32_plain.h"

inline int32_t trunc_int32_saturating(double v) {
    const int32_t r = _mm_cvttsd_si32(_mm_set_sd(v));
    if (r != INT32_MIN) return r;
    if (v != v) return 0;
    return v > 0.0 ? INT32_MAX : INT32_MIN;
}
