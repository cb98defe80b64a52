// The Gaussian score out of line (vad_gaussian.h holds it), and the scores of
// a whole model in integer lanes.
#include "vad/vad_gaussian.h"

#include "vad/vad_core.h"
#include "vad/vad_lanes.h"

namespace vad {

int32_t Vad_GaussianScore(int16_t x, int16_t mean, int16_t std, int16_t *delta) {
    return gaussian_score(x, mean, std, delta);
}


// gaussian_score in lanes, four components at a time, with the reciprocal of
// each deviation divided out beforehand (the lanes have no division).
void Vad_ModelScores(const int16_t *x12, const int16_t *mean, const int16_t *std, int16_t *delta,
                  int32_t *score) {
    constexpr int32_t kMaxExponent = 22004; // Q10; beyond it the score is 0
    constexpr int32_t kLog2E = 5909;        // log2(e) in Q12
    // Deviations start above 300 and the adaptation keeps them at least 384
    // (vad_decision.cpp): only a damaged buffer holds the divisors div_trunc
    // tests for.
    int16_t inv[kModelSize];
    const bool plain = !any_special_divisor(std, kModelSize);
    for (int g = 0; g < kModelSize; ++g) {
        const int32_t a = 131072 + sar32(std[g], 1);
        inv[g] = wrap16(plain ? truncated_quotient(a, std[g]) : div_trunc(a, std[g]));
    }
    for (int g = 0; g < kModelSize; g += 4) {
        const VadLanes vinv = vad_lanes_load16(inv + g);
        const VadLanes inv_q8 = vad_lanes_sar<2>(vinv);
        const VadLanes inv2 = vad_lanes_wrap16(vad_lanes_sar<2>(vad_lanes_mul16x(inv_q8, inv_q8)));
        const VadLanes d =
            vad_lanes_wrap16(vad_lanes_sub(vad_lanes_shl<3>(vad_lanes_load16(x12 + g)), vad_lanes_load16(mean + g)));
        const VadLanes dl = vad_lanes_wrap16(vad_lanes_sar<10>(vad_lanes_mul16x(inv2, d)));
        vad_lanes_store16(delta + g, dl);
        const VadLanes ex = vad_lanes_sar<9>(vad_lanes_mul16x(dl, d));
        const VadLanes u =
            vad_lanes_and(vad_lanes_sar<12>(vad_lanes_mul32(vad_lanes_dup(kLog2E), ex)), vad_lanes_dup(0xFFFF));
        const VadLanes shift =
            vad_lanes_add(vad_lanes_sar<10>(vad_lanes_wrap16(vad_lanes_sub(u, vad_lanes_dup(1)))), vad_lanes_dup(1));
        const VadLanes mantissa = vad_lanes_or(vad_lanes_dup(1024), vad_lanes_and(vad_lanes_sub(vad_lanes_dup(0), u),
                                                                                  vad_lanes_dup(1023)));
        const VadLanes ev = vad_lanes_zero_where_greater(ex, vad_lanes_dup(kMaxExponent),
                                                         vad_lanes_shr_or_zero(mantissa, shift));
        vad_lanes_store32(score + g, vad_lanes_mul16x(vinv, ev));
    }
}

} // namespace vad
