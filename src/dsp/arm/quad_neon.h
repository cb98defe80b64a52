// Four NEON lanes with operators, for cmat4_batch_body.h: each operator is
// one Advanced SIMD instruction (flush-to-zero, default NaN), the arithmetic
// of Ne10's matrix routines. Products and sums stay separate instructions.
#pragma once

#include <arm_neon.h>

struct NeonQuad {
    struct F {
        float32x4_t v;
        friend F operator+(F a, F b) { return {vaddq_f32(a.v, b.v)}; }
        friend F operator-(F a, F b) { return {vsubq_f32(a.v, b.v)}; }
        friend F operator*(F a, F b) { return {vmulq_f32(a.v, b.v)}; }
        friend F operator-(F a) { return {vnegq_f32(a.v)}; }
    };

    static F load(const float *p) { return {vld1q_f32(p)}; }
    static void store(float *p, F a) { vst1q_f32(p, a.v); }
    static F dup(float c) { return {vdupq_n_f32(c)}; }
    static F set(float a, float b, float c, float d) {
        const float l[4] = {a, b, c, d};
        return load(l);
    }
    // Four complex values: real parts from re, imaginary parts from im.
    static void store2(float *p, F re, F im) {
        float32x4x2_t v;
        v.val[0] = re.v;
        v.val[1] = im.v;
        vst2q_f32(p, v);
    }
    // r0 = estimate(d), then (2 - r0*d) * r0.
    static F recip_once(F d) {
        const float32x4_t r0 = vrecpeq_f32(d.v);
        return {vmulq_f32(vrecpsq_f32(r0, d.v), r0)};
    }
};
