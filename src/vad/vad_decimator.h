// One step of the 2:1 decimator (vad_decimator.cpp): the even and odd input
// samples each through a first-order all-pass branch at the output rate (Q13
// coefficients 0.64 and 0.17), the branch outputs summed. Inline so that the
// feature extraction can decimate while it runs its first split.
#pragma once

#include <cstdint>

#include "vad/vad_fixed.h"

namespace vad {

constexpr int32_t kDecimatorUpper = 5243; // Q13, even samples
constexpr int32_t kDecimatorLower = 1392; // Q13, odd samples

inline int16_t decimate_step(int32_t &s0, int32_t &s1, int32_t even, int32_t odd) {
    const int16_t a = wrap16(add32(sar32(s0, 1), sar32(kDecimatorUpper * even, 14)));
    const int16_t b = wrap16(add32(sar32(s1, 1), sar32(kDecimatorLower * odd, 14)));
    s0 = sub32(even, sar32(kDecimatorUpper * a, 12));
    s1 = sub32(odd, sar32(kDecimatorLower * b, 12));
    return wrap16(a + b);
}

} // namespace vad
