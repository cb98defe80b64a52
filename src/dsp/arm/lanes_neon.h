// The four-lane vector type of the NEON kernels on the 32-bit ARM unit
// (ARMv7; lanes_neon_a64.h is the A64 variant): one 128-bit register per
// operand. Every operation is a single Advanced SIMD instruction, which runs
// with flush-to-zero and default NaN whatever the FPSCR says. Products and
// sums stay separate instructions (no fused multiply-add).
#pragma once

#include <arm_neon.h>

#include <cstdint>

struct NeonLanes {
    using F = float32x4_t;
    using I = int32x4_t;
    using M = uint32x4_t;

    static F load(const float *p) { return vld1q_f32(p); }
    static void store(float *p, F a) { vst1q_f32(p, a); }

    // Four complex elements: real parts to re, imaginary parts to im.
    static void load2(const float *p, F &re, F &im) {
        const float32x4x2_t v = vld2q_f32(p);
        re = v.val[0];
        im = v.val[1];
    }
    static void store2(float *p, F re, F im) {
        float32x4x2_t v;
        v.val[0] = re;
        v.val[1] = im;
        vst2q_f32(p, v);
    }

    // Loads keep subnormals; the arithmetic flushes its own inputs.
    static constexpr bool kLoadsFlush = false;

    static F dup(float c) { return vdupq_n_f32(c); }
    static I dup_int(int32_t c) { return vdupq_n_s32(c); }

    static F add(F a, F b) { return vaddq_f32(a, b); }
    static F sub(F a, F b) { return vsubq_f32(a, b); }
    static F mul(F a, F b) { return vmulq_f32(a, b); }
    static F max(F a, F b) { return vmaxq_f32(a, b); }
    static F min(F a, F b) { return vminq_f32(a, b); }

    static F recip_estimate(F a) { return vrecpeq_f32(a); }
    static F recip_step(F a, F b) { return vrecpsq_f32(a, b); }
    static F rsqrt_estimate(F a) { return vrsqrteq_f32(a); }
    static F rsqrt_step(F a, F b) { return vrsqrtsq_f32(a, b); }

    static I to_int(F a) { return vcvtq_s32_f32(a); }
    static F to_float(I a) { return vcvtq_f32_s32(a); }

    static I add_int(I a, I b) { return vaddq_s32(a, b); }
    static F shift_to_exponent(I a) { return vreinterpretq_f32_s32(vshlq_n_s32(a, 23)); }

    // GCC expands vcgtq_f32 as a generic vector comparison and, outside
    // fast-math, splits it into four scalar VFP compares; the instruction
    // itself is wanted, so it is written out.
    static M greater(F a, F b) {
        M r;
        __asm__("vcgt.f32 %q0, %q1, %q2" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static M equal(F a, F b) { return vceqq_f32(a, b); }
    static F keep_where(F a, M m) { return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), m)); }
    static F clear_where(F a, M m) { return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(a), m)); }
};
