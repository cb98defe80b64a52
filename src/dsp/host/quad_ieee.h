// Four plain IEEE single-precision lanes with operators, for
// cmat4_batch_body.h on hosts: the compiler's vector extension, so each
// operator rounds as the scalar code of the portable real layer does
// (subnormals kept). The refined reciprocal of the inverse takes the vector
// unit's estimate and step (the portable lanes), as that layer does.
#pragma once

#include "dsp/lanes_portable.h"

struct IeeeQuad {
    typedef float V __attribute__((vector_size(16)));
    struct F {
        V v;
        friend F operator+(F a, F b) { return {a.v + b.v}; }
        friend F operator-(F a, F b) { return {a.v - b.v}; }
        friend F operator*(F a, F b) { return {a.v * b.v}; }
        friend F operator-(F a) { return {-a.v}; }
        friend F flip_sign(F a) { return {-a.v}; }
    };

    static F load(const float *p) {
        F r;
        __builtin_memcpy(&r.v, p, sizeof r.v);
        return r;
    }
    // acc + a*b and acc - a*b, the product rounded before the sum.
    static F mla(F acc, F a, F b) { return {acc.v + a.v * b.v}; }
    static F mls(F acc, F a, F b) { return {acc.v - a.v * b.v}; }
    static void store(float *p, F a) { __builtin_memcpy(p, &a.v, sizeof a.v); }
    // a times lane L of b.
    template <int L>
    static F mul_lane(F a, F b) {
        return {a.v * __builtin_shufflevector(b.v, b.v, L, L, L, L)};
    }
    static F dup(float c) { return {V{c, c, c, c}}; }
    static void load2(const float *p, F &re, F &im) {
        const F lo = load(p);
        const F hi = load(p + 4);
        re.v = __builtin_shufflevector(lo.v, hi.v, 0, 2, 4, 6);
        im.v = __builtin_shufflevector(lo.v, hi.v, 1, 3, 5, 7);
    }
    static void store2(float *p, F re, F im) {
        store(p, F{__builtin_shufflevector(re.v, im.v, 0, 4, 1, 5)});
        store(p + 4, F{__builtin_shufflevector(re.v, im.v, 2, 6, 3, 7)});
    }
    // Rows r0..r3 of a 4x4 block become its columns.
    static void transpose(F &r0, F &r1, F &r2, F &r3) {
        const V t0 = __builtin_shufflevector(r0.v, r1.v, 0, 4, 1, 5);
        const V t1 = __builtin_shufflevector(r2.v, r3.v, 0, 4, 1, 5);
        const V t2 = __builtin_shufflevector(r0.v, r1.v, 2, 6, 3, 7);
        const V t3 = __builtin_shufflevector(r2.v, r3.v, 2, 6, 3, 7);
        r0.v = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
        r1.v = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
        r2.v = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
        r3.v = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
    }
    // d where |d| >= smallest, else 1 (NaN gives 1).
    static F det_or_one(F d, float smallest) {
        float l[4];
        store(l, d);
        for (float &x : l) x = __builtin_fabsf(x) >= smallest ? x : 1.0f;
        return load(l);
    }
    static F recip_once(F d) {
        float l[4];
        store(l, d);
        const PortableLanes::F x = PortableLanes::load(l);
        const PortableLanes::F r0 = PortableLanes::recip_estimate(x);
        PortableLanes::store(l, PortableLanes::mul(PortableLanes::recip_step(r0, x), r0));
        return load(l);
    }
};
