// Four NEON lanes with operators, for cmat4_batch_body.h: each operator is
// one Advanced SIMD instruction (flush-to-zero, default NaN), the arithmetic
// of Ne10's matrix routines. Products and sums are rounded separately, also
// in the multiply-accumulates (not fused on ARMv7).
#pragma once

#include <arm_neon.h>

struct NeonQuad {
    struct alignas(16) F {
        float32x4_t v;
        friend F operator+(F a, F b) { return {vaddq_f32(a.v, b.v)}; }
        friend F operator-(F a, F b) { return {vsubq_f32(a.v, b.v)}; }
        friend F operator*(F a, F b) { return {vmulq_f32(a.v, b.v)}; }
        friend F operator-(F a) { return {vnegq_f32(a.v)}; }
        // The sign bits flipped, as vneg does, on the integer side: the
        // compiler keeps it one vector instruction after a transpose.
        friend F flip_sign(F a) {
            return {vreinterpretq_f32_u32(veorq_u32(vreinterpretq_u32_f32(a.v), vdupq_n_u32(0x80000000u)))};
        }
    };

    static F load(const float *p) { return {vld1q_f32(p)}; }
    // acc + a*b and acc - a*b: the multiply-accumulate rounds the product,
    // then the sum, as Ne10's products do.
    static F mla(F acc, F a, F b) { return {vmlaq_f32(acc.v, a.v, b.v)}; }
    static F mls(F acc, F a, F b) { return {vmlsq_f32(acc.v, a.v, b.v)}; }
    // a times lane L of b (one by-scalar product).
    template <int L>
    static F mul_lane(F a, F b) {
        return {L < 2 ? vmulq_lane_f32(a.v, vget_low_f32(b.v), L & 1) : vmulq_lane_f32(a.v, vget_high_f32(b.v), L & 1)};
    }
    static void store(float *p, F a) { vst1q_f32(p, a.v); }
    static F dup(float c) { return {vdupq_n_f32(c)}; }
    // Four complex values: real parts to and from re, imaginary parts im.
    static void load2(const float *p, F &re, F &im) {
        const float32x4x2_t v = vld2q_f32(p);
        re.v = v.val[0];
        im.v = v.val[1];
    }
    static void store2(float *p, F re, F im) {
        float32x4x2_t v;
        v.val[0] = re.v;
        v.val[1] = im.v;
        vst2q_f32(p, v);
    }
    // Rows r0..r3 of a 4x4 block become its columns: two rounds of zips
    // (fewer register moves than trn and half swaps).
    static void transpose(F &r0, F &r1, F &r2, F &r3) {
        const float32x4x2_t a = vzipq_f32(r0.v, r2.v); // r0[0] r2[0] r0[1] r2[1] | r0[2] r2[2] r0[3] r2[3]
        const float32x4x2_t b = vzipq_f32(r1.v, r3.v);
        const float32x4x2_t c = vzipq_f32(a.val[0], b.val[0]);
        const float32x4x2_t d = vzipq_f32(a.val[1], b.val[1]);
        r0.v = c.val[0];
        r1.v = c.val[1];
        r2.v = d.val[0];
        r3.v = d.val[1];
    }
    // d where |d| >= smallest, else 1. The lanes of d are results of the
    // vector unit, never subnormal, so its flushing compare judges them as
    // the scalar comparison would; NaN compares false.
    static F det_or_one(F d, float smallest) {
        const uint32x4_t keep = vcgeq_f32(vabsq_f32(d.v), vdupq_n_f32(smallest));
        return {vbslq_f32(keep, d.v, vdupq_n_f32(1.0f))};
    }
    // r0 = estimate(d), then (2 - r0*d) * r0.
    static F recip_once(F d) {
        const float32x4_t r0 = vrecpeq_f32(d.v);
        return {vmulq_f32(vrecpsq_f32(r0, d.v), r0)};
    }
};
