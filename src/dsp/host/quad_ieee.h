// Four plain IEEE single-precision lanes with operators, for
// cmat4_batch_body.h on hosts: the compiler's vector extension, so each
// operator rounds as the scalar code of the portable real layer does
// (subnormals kept). The refined reciprocal of the inverse takes the vector
// unit's estimate and step lane by lane, as that layer does.
#pragma once

#include "dsp/lane_arith.h"

struct IeeeQuad {
    typedef float V __attribute__((vector_size(16)));
    struct F {
        V v;
        friend F operator+(F a, F b) { return {a.v + b.v}; }
        friend F operator-(F a, F b) { return {a.v - b.v}; }
        friend F operator*(F a, F b) { return {a.v * b.v}; }
        friend F operator-(F a) { return {-a.v}; }
    };

    static F load(const float *p) {
        F r;
        __builtin_memcpy(&r.v, p, sizeof r.v);
        return r;
    }
    static void store(float *p, F a) { __builtin_memcpy(p, &a.v, sizeof a.v); }
    static F dup(float c) { return {V{c, c, c, c}}; }
    static F set(float a, float b, float c, float d) { return {V{a, b, c, d}}; }
    static void load2(const float *p, F &re, F &im) {
        for (int k = 0; k < 4; ++k) {
            re.v[k] = p[2 * k];
            im.v[k] = p[2 * k + 1];
        }
    }
    static void store2(float *p, F re, F im) {
        for (int k = 0; k < 4; ++k) {
            p[2 * k] = re.v[k];
            p[2 * k + 1] = im.v[k];
        }
    }
    // Rows r0..r3 of a 4x4 block become its columns.
    static void transpose(F &r0, F &r1, F &r2, F &r3) {
        typedef int I __attribute__((vector_size(16)));
        const V t0 = __builtin_shuffle(r0.v, r1.v, I{0, 4, 1, 5});
        const V t1 = __builtin_shuffle(r2.v, r3.v, I{0, 4, 1, 5});
        const V t2 = __builtin_shuffle(r0.v, r1.v, I{2, 6, 3, 7});
        const V t3 = __builtin_shuffle(r2.v, r3.v, I{2, 6, 3, 7});
        r0.v = __builtin_shuffle(t0, t1, I{0, 1, 4, 5});
        r1.v = __builtin_shuffle(t0, t1, I{2, 3, 6, 7});
        r2.v = __builtin_shuffle(t2, t3, I{0, 1, 4, 5});
        r3.v = __builtin_shuffle(t2, t3, I{2, 3, 6, 7});
    }
    static F recip_once(F d) {
        F r;
        for (int k = 0; k < 4; ++k) {
            const float r0 = lane::recip_estimate(d.v[k]);
            r.v[k] = lane::mul(lane::recip_step(r0, d.v[k]), r0);
        }
        return r;
    }
};
