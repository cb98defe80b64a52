// The lane rules as the portable kernels first wrote them, kept for the tests
// only: every lane tested one case at a time, products formed in double, the
// estimates by integer division and an integer square root. The library's
// lane code must give these bits; tests compare the two on special values,
// boundaries and millions of random patterns.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lane_ref {

constexpr uint32_t kDefaultNan = 0x7FC00000u;
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kExpMask = 0x7F800000u;
constexpr uint32_t kFracMask = 0x007FFFFFu;

inline uint32_t bits(float x) {
    uint32_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

inline float from_bits(uint32_t u) {
    float x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

inline bool is_nan(float x) { return (bits(x) & ~kSignBit) > kExpMask; }
inline bool is_inf(float x) { return (bits(x) & ~kSignBit) == kExpMask; }
inline bool is_zero(float x) { return (bits(x) & ~kSignBit) == 0; }

// Subnormal -> zero of the same sign; everything else unchanged.
inline float flush(float x) {
    const uint32_t u = bits(x);
    return (u & kExpMask) == 0 ? from_bits(u & kSignBit) : x;
}

// The form every arithmetic lane result takes.
inline float finish(float x) { return is_nan(x) ? from_bits(kDefaultNan) : flush(x); }

// The exact sum of two normal floats is a multiple of 2^-149, so a tiny sum
// is exact and flushing after the IEEE addition equals flushing before
// rounding.
inline float add(float a, float b) { return finish(flush(a) + flush(b)); }
inline float sub(float a, float b) { return finish(flush(a) - flush(b)); }

// The product of two floats is exact in double; the tininess test is made on
// that exact value, so a product just below 2^-126 that IEEE would round up
// to the smallest normal is flushed, as the vector unit does.
inline float mul(float a, float b) {
    const double p = static_cast<double>(flush(a)) * static_cast<double>(flush(b));
    if (std::isnan(p)) {
        return from_bits(kDefaultNan);
    }
    if (p != 0.0 && std::fabs(p) < 0x1p-126) {
        return std::signbit(p) ? -0.0f : 0.0f;
    }
    return static_cast<float>(p);
}

// Zeros of opposite signs: max gives +0, min gives -0.
inline float max(float a, float b) {
    a = flush(a);
    b = flush(b);
    if (is_nan(a) || is_nan(b)) {
        return from_bits(kDefaultNan);
    }
    if (is_zero(a) && is_zero(b)) {
        return from_bits(bits(a) & bits(b) & kSignBit);
    }
    return a > b ? a : b;
}

inline float min(float a, float b) {
    a = flush(a);
    b = flush(b);
    if (is_nan(a) || is_nan(b)) {
        return from_bits(kDefaultNan);
    }
    if (is_zero(a) && is_zero(b)) {
        return from_bits((bits(a) | bits(b)) & kSignBit);
    }
    return a < b ? a : b;
}

// Comparisons: NaN compares false, zeros of both signs are equal.
inline bool greater(float a, float b) { return flush(a) > flush(b); }
inline bool equal(float a, float b) { return flush(a) == flush(b); }

// Float to int32 rounding toward zero, saturating; NaN gives 0.
inline int32_t to_int(float x) {
    if (is_nan(x)) {
        return 0;
    }
    if (x >= 2147483648.0f) {
        return INT32_MAX;
    }
    if (x < -2147483648.0f) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(x);
}

inline float to_float(int32_t i) { return static_cast<float>(i); }

// Reciprocal estimate: the significand a in [0.5, 1) is cut to 9 bits
// q = floor(512a), the estimate s = floor(256 / ((q + 0.5) / 512) + 0.5)
// lies in 256..511 and becomes the 8 top fraction bits; biased exponent
// 253 - e. In integers, with m = 2q + 1: s = floor((2^19 + m) / 2m).
inline float recip_estimate(float x) {
    x = flush(x);
    const uint32_t u = bits(x);
    const uint32_t sign = u & kSignBit;
    const uint32_t e = (u & kExpMask) >> 23;
    if (is_nan(x)) {
        return from_bits(kDefaultNan);
    }
    if (e == 0) {
        return from_bits(sign | kExpMask);
    }
    // Infinity, and |x| >= 2^126 whose estimate would be subnormal.
    if (e >= 253) {
        return from_bits(sign);
    }
    const uint32_t q = 256u + ((u & kFracMask) >> 15);
    const uint32_t m = 2u * q + 1u;
    const uint32_t s = ((1u << 19) + m) / (2u * m);
    return from_bits(sign | ((253u - e) << 23) | ((s - 256u) << 15));
}

// Largest j with j*j <= v, for v < 2^21.
inline uint32_t isqrt(uint32_t v) {
    uint32_t j = 0;
    for (uint32_t bit = 1u << 10; bit != 0; bit >>= 1) {
        if ((j + bit) * (j + bit) <= v) {
            j += bit;
        }
    }
    return j;
}

// Reciprocal-square-root estimate: q = 128 + the top 7 fraction bits; an odd
// biased exponent reads the significand in [0.25, 0.5) as (q + 0.5)/512, an
// even one in [0.5, 1) as (q + 0.5)/256; s = floor(256/sqrt(that) + 0.5) lies
// in 256..511, biased exponent floor((380 - e)/2). In integers, with
// m = 2q + 1 and K = 2^28 (odd) or 2^27 (even): s is the largest integer with
// (2s - 1)^2 * m <= K, that is s = (isqrt(floor(K/m)) + 1) / 2.
inline float rsqrt_estimate(float x) {
    x = flush(x);
    const uint32_t u = bits(x);
    const uint32_t e = (u & kExpMask) >> 23;
    if (is_nan(x)) {
        return from_bits(kDefaultNan);
    }
    if (e == 0) {
        return from_bits((u & kSignBit) | kExpMask);
    }
    if (u & kSignBit) {
        return from_bits(kDefaultNan);
    }
    if (e == 255) {
        return 0.0f;
    }
    const uint32_t q = 128u + ((u & kFracMask) >> 16);
    const uint32_t m = 2u * q + 1u;
    const uint32_t k = (e & 1u) ? (1u << 28) : (1u << 27);
    const uint32_t s = (isqrt(k / m) + 1u) / 2u;
    return from_bits((((380u - e) / 2u) << 23) | ((s - 256u) << 15));
}

// 2 - a*b, product and difference each rounded; infinity times zero gives 2.
inline float recip_step(float a, float b) {
    a = flush(a);
    b = flush(b);
    if (is_nan(a) || is_nan(b)) {
        return from_bits(kDefaultNan);
    }
    if ((is_inf(a) && is_zero(b)) || (is_zero(a) && is_inf(b))) {
        return 2.0f;
    }
    return sub(2.0f, mul(a, b));
}

// (3 - a*b) / 2; infinity times zero gives 1.5. Halving the rounded
// difference is exact here: 3 - p is never small enough to become subnormal.
inline float rsqrt_step(float a, float b) {
    a = flush(a);
    b = flush(b);
    if (is_nan(a) || is_nan(b)) {
        return from_bits(kDefaultNan);
    }
    if ((is_inf(a) && is_zero(b)) || (is_zero(a) && is_inf(b))) {
        return 1.5f;
    }
    return finish(sub(3.0f, mul(a, b)) * 0.5f);
}

} // namespace lane_ref

struct ReferenceLanes {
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

    static F add(const F &a, const F &b) { return each(a, b, lane_ref::add); }
    static F sub(const F &a, const F &b) { return each(a, b, lane_ref::sub); }
    static F mul(const F &a, const F &b) { return each(a, b, lane_ref::mul); }
    static F max(const F &a, const F &b) { return each(a, b, lane_ref::max); }
    static F min(const F &a, const F &b) { return each(a, b, lane_ref::min); }

    static F recip_estimate(const F &a) { return each(a, lane_ref::recip_estimate); }
    static F recip_step(const F &a, const F &b) { return each(a, b, lane_ref::recip_step); }
    static F rsqrt_estimate(const F &a) { return each(a, lane_ref::rsqrt_estimate); }
    static F rsqrt_step(const F &a, const F &b) { return each(a, b, lane_ref::rsqrt_step); }

    // Conversions: float to int32 toward zero (saturating, NaN to 0), back to float.
    static I to_int(const F &a) {
        I r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane_ref::to_int(a.v[k]);
        }
        return r;
    }
    static F to_float(const I &a) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane_ref::to_float(a.v[k]);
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
            r.v[k] = lane_ref::from_bits(static_cast<uint32_t>(a.v[k]) << 23);
        }
        return r;
    }

    // Lane masks: all ones where the comparison holds.
    static M greater(const F &a, const F &b) {
        M r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane_ref::greater(a.v[k], b.v[k]) ? 0xFFFFFFFFu : 0u;
        }
        return r;
    }
    static M equal(const F &a, const F &b) {
        M r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane_ref::equal(a.v[k], b.v[k]) ? 0xFFFFFFFFu : 0u;
        }
        return r;
    }
    // a where the mask is set, +0 elsewhere.
    static F keep_where(const F &a, const M &m) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane_ref::from_bits(lane_ref::bits(a.v[k]) & m.v[k]);
        }
        return r;
    }
    // +0 where the mask is set, a elsewhere.
    static F clear_where(const F &a, const M &m) {
        F r;
        for (int k = 0; k < 4; ++k) {
            r.v[k] = lane_ref::from_bits(lane_ref::bits(a.v[k]) & ~m.v[k]);
        }
        return r;
    }
};
