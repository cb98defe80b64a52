// The split groups in NEON registers (vad_split_groups.h). A two-lane
// recurrence fits a D register, and the two halves of a Q register are D
// registers, so a group's steps take their inputs from halves of registers
// formed once per group, without moving lanes. Products keep the scalar
// steps' wrap to 16 bits: c * low16(a) >> 12 is the high half of the doubled
// product of (a << 16) and (c << 3) (vqdmulh, exact and never saturating for
// these multipliers).
#pragma once

#include <arm_neon.h>

#include <cstdint>

#include "vad/vad_core.h"
#include "vad/vad_decimator.h"
#include "vad/vad_split_groups_state.h"

namespace vad {

namespace split_neon {

// One decimator step (decimate_step in both branches): p = (c x) >> 14 of
// the inputs x; c3 = c << 3. Returns the branch outputs, not yet wrapped.
inline int32x2_t decimate_step2(int32x2_t &s, int32x2_t p, int32x2_t x, int32x2_t c3) {
    const int32x2_t a = vsra_n_s32(p, s, 1);
    s = vsub_s32(x, vqdmulh_s32(vshl_n_s32(a, 16), c3));
    return a;
}

// One split step (allpass_step in both sections): gx = g * x and
// x15 = x * 32768 of the inputs, g2 = 2 g; acc * 2 - 2 g o wraps like the
// scalar (x * 16384 - g * o) << 1.
inline int32x2_t split_step2(int32x2_t &acc, int32x2_t gx, int32x2_t x15, int32x2_t g2) {
    const int32x2_t o = vshr_n_s32(vadd_s32(acc, gx), 16);
    acc = vmls_s32(x15, o, g2);
    return o;
}

// Two split steps on the 16-bit samples x (sign-extended lanes {x0, x1,
// x2, x3}); returns {hp0, hp1, lp0, lp1} wrapped to 16 bits.
inline int16x4_t split_two(int32x4_t x, int32x2_t &acc) {
    const int32x4_t g = {kSplitUpperCoefficient, kSplitLowerCoefficient, kSplitUpperCoefficient,
                         kSplitLowerCoefficient};
    const int32x2_t g2 = {2 * kSplitUpperCoefficient, 2 * kSplitLowerCoefficient};
    const int32x4_t gx = vmulq_s32(x, g);
    const int32x4_t x15 = vshlq_n_s32(x, 15);
    const int32x2_t o0 = split_step2(acc, vget_low_s32(gx), vget_low_s32(x15), g2);
    const int32x2_t o1 = split_step2(acc, vget_high_s32(gx), vget_high_s32(x15), g2);
    // {a0, c0}, {a1, c1} to {a0, a1}, {c0, c1}: hp = a - c, lp = c + a.
    const int32x2x2_t ac = vuzp_s32(o0, o1);
    return vmovn_s32(vcombine_s32(vsub_s32(ac.val[0], ac.val[1]), vadd_s32(ac.val[1], ac.val[0])));
}

} // namespace split_neon

inline int vad_decimate_split_groups(const int16_t *in, int groups, VadFrontState *front, int16_t *work,
                                     int16_t *q) {
    using namespace split_neon;
    const int16x4_t c = {kDecimatorUpper, kDecimatorLower, kDecimatorUpper, kDecimatorLower};
    const int32x2_t c3 = {kDecimatorUpper << 3, kDecimatorLower << 3};
    int32x2_t s = {front->decimator[0], front->decimator[1]};
    int32x2_t acc = {front->split[0], front->split[1]};
    for (int k = 0; k < groups; ++k) {
        const int16x8_t x = vld1q_s16(in + 8 * k);
        const int32x4_t p01 = vshrq_n_s32(vmull_s16(vget_low_s16(x), c), 14);
        const int32x4_t p23 = vshrq_n_s32(vmull_s16(vget_high_s16(x), c), 14);
        const int32x4_t x01 = vmovl_s16(vget_low_s16(x));
        const int32x4_t x23 = vmovl_s16(vget_high_s16(x));
        const int32x2_t a0 = decimate_step2(s, vget_low_s32(p01), vget_low_s32(x01), c3);
        const int32x2_t a1 = decimate_step2(s, vget_high_s32(p01), vget_high_s32(x01), c3);
        const int32x2_t a2 = decimate_step2(s, vget_low_s32(p23), vget_low_s32(x23), c3);
        const int32x2_t a3 = decimate_step2(s, vget_high_s32(p23), vget_high_s32(x23), c3);
        // The four decimated samples: the sums of the branch outputs.
        const int16x4_t d = vmovn_s32(vcombine_s32(vpadd_s32(a0, a1), vpadd_s32(a2, a3)));
        vst1_s16(work + 4 * k, d);
        vst1_s16(q + 4 * k, split_two(vmovl_s16(d), acc));
    }
    front->decimator[0] = vget_lane_s32(s, 0);
    front->decimator[1] = vget_lane_s32(s, 1);
    front->split[0] = vget_lane_s32(acc, 0);
    front->split[1] = vget_lane_s32(acc, 1);
    return groups;
}

inline int vad_split_groups(const int16_t *x, int groups, int32_t *accumulators, int16_t *hp, int16_t *lp) {
    using namespace split_neon;
    int32x2_t acc = vld1_s32(accumulators);
    for (int k = 0; k < groups; ++k) {
        const int16x4_t r = split_two(vmovl_s16(vld1_s16(x + 4 * k)), acc);
        vst1_lane_s16(hp + 2 * k, r, 0);
        vst1_lane_s16(hp + 2 * k + 1, r, 1);
        vst1_lane_s16(lp + 2 * k, r, 2);
        vst1_lane_s16(lp + 2 * k + 1, r, 3);
    }
    vst1_s32(accumulators, acc);
    return groups;
}

// The second level stays with the four-lane loop of vad_features.cpp, which
// NEON runs one step per instruction sequence already.
inline int vad_split_second_groups(const int16_t *, int, int32_t *, int16_t *const *) { return 0; }

} // namespace vad
