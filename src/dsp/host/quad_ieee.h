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
    static void store2(float *p, F re, F im) {
        for (int k = 0; k < 4; ++k) {
            p[2 * k] = re.v[k];
            p[2 * k + 1] = im.v[k];
        }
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
