// The four-lane vector type in plain C++: four floats in a record, each
// operation applied lane by lane with the vector unit's rules
// (lane_arith.h). Loads, stores and duplication move bits unchanged, as the
// vector unit's do. The portable lane type on hosts without SSE2, and on the
// ARM target, where it stays scalar IEEE code and so serves as the
// reference the NEON kernels are checked against.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/lane_arith.h"

struct PlainLanes {
    struct F {
        float v[4];
    };
    struct I {
        int32_t v[4];
    };
    struct M {
        uint32_t v[4];
    };

    static F load(const float *p) {
        F r;
        std::memcpy(r.v, p, sizeof r.v);
        return r;
    }
    static void store(float *p, const F &a) { std::memcpy(p, a.v, sizeof a.v); }

    // Four complex elements: real parts to re, imaginary parts to im.
    static void load2(const float *p, F &re, F &im) {
        for (int k = 0; k < 4; ++k) {
            re.v[k] = p[2 * k];
            im.v[k] = p[2 * k + 1];
        }
    }
    static void store2(float *p, const F &re, const F &im) {
        for (int k = 0; k < 4; ++k) {
            p[2 * k] = re.v[k];
            p[2 * k + 1] = im.v[k];
        }
    }

    // Loads keep subnormals; the arithmetic flushes its own inputs.
    static constexpr bool kLoadsFlush = false;

    // One lane function applied to every lane.
    static F each(const F &a, float (*op)(float)) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = op(a.v[k]);
        }
        return r;
    }
    static F each(const F &a, const F &b, float (*op)(float, float)) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = op(a.v[k], b.v[k]);
        }
        return r;
    }

    static F dup(float c) { return F{{c, c, c, c}}; }
    static I dup_int(int32_t c) { return I{{c, c, c, c}}; }

    static F add(const F &a, const F &b) { return each(a, b, lane::add); }
    static F sub(const F &a, const F &b) { return each(a, b, lane::sub); }
    static F mul(const F &a, const F &b) { return each(a, b, lane::mul); }
    static F max(const F &a, const F &b) { return each(a, b, lane::max); }
    static F min(const F &a, const F &b) { return each(a, b, lane::min); }

    static F recip_estimate(const F &a) { return each(a, lane::recip_estimate); }
    static F recip_step(const F &a, const F &b) { return each(a, b, lane::recip_step); }
    static F rsqrt_estimate(const F &a) { return each(a, lane::rsqrt_estimate); }
    static F rsqrt_step(const F &a, const F &b) { return each(a, b, lane::rsqrt_step); }

    // Conversions: float to int32 toward zero (saturating, NaN to 0), back to float.
    static I to_int(const F &a) {
        I r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::to_int(a.v[k]);
        }
        return r;
    }
    static F to_float(const I &a) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::to_float(a.v[k]);
        }
        return r;
    }

    // Integer lanes wrap modulo 2^32.
    static I add_int(const I &a, const I &b) {
        I r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = static_cast<int32_t>(static_cast<uint32_t>(a.v[k]) + static_cast<uint32_t>(b.v[k]));
        }
        return r;
    }
    // The integer placed in a float's exponent field.
    static F shift_to_exponent(const I &a) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::from_bits(static_cast<uint32_t>(a.v[k]) << 23);
        }
        return r;
    }

    // Lane masks: all ones where the comparison holds.
    static M greater(const F &a, const F &b) {
        M r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::greater(a.v[k], b.v[k]) ? 0xFFFFFFFFu : 0u;
        }
        return r;
    }
    static M equal(const F &a, const F &b) {
        M r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::equal(a.v[k], b.v[k]) ? 0xFFFFFFFFu : 0u;
        }
        return r;
    }
    // a where the mask is set, +0 elsewhere.
    static F keep_where(const F &a, const M &m) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::from_bits(lane::bits(a.v[k]) & m.v[k]);
        }
        return r;
    }
    // +0 where the mask is set, a elsewhere.
    static F clear_where(const F &a, const M &m) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane::from_bits(lane::bits(a.v[k]) & ~m.v[k]);
        }
        return r;
    }
};
