// Gaussian score of one feature: (1/s) exp(-(x - m)^2 / (2 s^2)) in Q20, with
// the exponential approximated by a power of two with a linear fraction.
// Inline so that the scoring loop, which runs it 24 times a frame, has it in
// place; Vad_GaussianScore (vad_core.h) is the same function out of line.
#pragma once

#include <cstdint>

#include "vad/vad_fixed.h"

namespace vad {

inline int32_t gaussian_score(int16_t x, int16_t mean, int16_t std, int16_t *delta) {
    constexpr int32_t kMaxExponent = 22004; // Q10; beyond it the score is 0
    constexpr int32_t kLog2E = 5909;        // log2(e) in Q12

    // 1/s in Q10 (rounded), 1/s^2 in Q14.
    const int16_t inv = wrap16(div_trunc(131072 + sar32(std, 1), std));
    const int32_t inv_q8 = sar32(inv, 2);
    const int16_t inv2 = wrap16(sar32(inv_q8 * inv_q8, 2));

    // Distance in Q7, and (x - m)/s^2 in Q11.
    const int16_t d = wrap16(x * 8 - mean);
    *delta = wrap16(sar32(inv2 * d, 10));

    // Exponent (x - m)^2 / (2 s^2) in Q10.
    const int32_t ex = sar32(*delta * d, 9);
    uint32_t ev = 0;
    if (ex <= kMaxExponent) {
        // 2^(-u/1024) as (1024 + fraction) >> (integer part + 1), in Q10.
        const int32_t u =
            static_cast<int32_t>(static_cast<uint32_t>(sar32(mul32(kLog2E, ex), 12)) & 0xFFFFu);
        const int shift = sar32(wrap16(u - 1), 10) + 1;
        const uint32_t mantissa = 1024u | (static_cast<uint32_t>(-u) & 1023u);
        ev = shr_or_zero(mantissa, shift);
    }
    return inv * static_cast<int32_t>(ev);
}

} // namespace vad
