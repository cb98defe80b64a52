// The four-lane vector type of the NEON kernels on 64-bit ARM (A64 Advanced
// SIMD), with the lane rules of the 32-bit unit (lanes_neon.h), which the
// kernels are written for.
//
// A64 follows FPCR: by default it keeps subnormals and NaN payloads. Every
// arithmetic lane operation therefore runs with FPCR.FZ and FPCR.DN set
// (flush-to-zero, default NaN) and restores the caller's FPCR right after,
// so the kernels' scalar remainders, and all code around them, keep plain
// IEEE arithmetic as on the 32-bit target. Each operation is one volatile
// asm statement between the two FPCR writes, which are volatile too: the
// compiler keeps the three in order.
//
// The reciprocal and reciprocal-square-root steps of A64 are fused, unlike
// the 32-bit ones: they are formed here from a rounded product and a rounded
// difference, with the exact results of infinity times zero (2 and 1.5).
#pragma once

#include <arm_neon.h>

#include <cstdint>

struct NeonLanes {
    using F = float32x4_t;
    using I = int32x4_t;
    using M = uint32x4_t;

    // FPCR.FZ and FPCR.DN set for the lifetime of the object.
    class LaneMode {
    public:
        LaneMode() {
            uint64_t lanes;
            __asm__ volatile("mrs %0, fpcr\n\t"
                             "orr %1, %0, #0x3000000\n\t"
                             "msr fpcr, %1"
                             : "=&r"(saved_), "=&r"(lanes));
        }
        ~LaneMode() { __asm__ volatile("msr fpcr, %0" : : "r"(saved_)); }
        LaneMode(const LaneMode &) = delete;
        LaneMode &operator=(const LaneMode &) = delete;

    private:
        uint64_t saved_;
    };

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

    static F add(F a, F b) {
        const LaneMode mode;
        F r;
        __asm__ volatile("fadd %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static F sub(F a, F b) {
        const LaneMode mode;
        F r;
        __asm__ volatile("fsub %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static F mul(F a, F b) {
        const LaneMode mode;
        F r;
        __asm__ volatile("fmul %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static F max(F a, F b) {
        const LaneMode mode;
        F r;
        __asm__ volatile("fmax %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static F min(F a, F b) {
        const LaneMode mode;
        F r;
        __asm__ volatile("fmin %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }

    static F recip_estimate(F a) {
        const LaneMode mode;
        F r;
        __asm__ volatile("frecpe %0.4s, %1.4s" : "=w"(r) : "w"(a));
        return r;
    }
    static F rsqrt_estimate(F a) {
        const LaneMode mode;
        F r;
        __asm__ volatile("frsqrte %0.4s, %1.4s" : "=w"(r) : "w"(a));
        return r;
    }

    // 2 - a*b; exactly 2 where the product is infinity times zero.
    static F recip_step(F a, F b) {
        const F p = mul(a, b);
        return vbslq_f32(infinity_times_zero(a, b, p), dup(2.0f), sub(dup(2.0f), p));
    }
    // (3 - a*b)/2 (the halving is exact); exactly 1.5 for infinity times zero.
    static F rsqrt_step(F a, F b) {
        const F p = mul(a, b);
        return vbslq_f32(infinity_times_zero(a, b, p), dup(1.5f), mul(sub(dup(3.0f), p), dup(0.5f)));
    }

    // Conversions are the same in every FPCR mode: a subnormal converts to 0
    // and a NaN to 0 either way.
    static I to_int(F a) { return vcvtq_s32_f32(a); }
    static F to_float(I a) { return vcvtq_f32_s32(a); }

    static I add_int(I a, I b) { return vaddq_s32(a, b); }
    static F shift_to_exponent(I a) { return vreinterpretq_f32_s32(vshlq_n_s32(a, 23)); }

    // Comparisons read subnormals as zeros, as the 32-bit unit does.
    static M greater(F a, F b) {
        const LaneMode mode;
        M r;
        __asm__ volatile("fcmgt %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static M equal(F a, F b) {
        const LaneMode mode;
        M r;
        __asm__ volatile("fcmeq %0.4s, %1.4s, %2.4s" : "=w"(r) : "w"(a), "w"(b));
        return r;
    }
    static F keep_where(F a, M m) { return vreinterpretq_f32_u32(vandq_u32(vreinterpretq_u32_f32(a), m)); }
    static F clear_where(F a, M m) { return vreinterpretq_f32_u32(vbicq_u32(vreinterpretq_u32_f32(a), m)); }

private:
    // Lanes where p, the product of a and b, is NaN although neither a nor b
    // is: infinity times zero (a subnormal counting as zero). A NaN is the
    // one value unequal to itself, in every FPCR mode.
    static M infinity_times_zero(F a, F b, F p) {
        const M operands = vandq_u32(vceqq_f32(a, a), vceqq_f32(b, b));
        return vbicq_u32(operands, vceqq_f32(p, p));
    }
};
