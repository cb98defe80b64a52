// One lane of the vector unit's single-precision arithmetic, in plain IEEE
// code. The vector unit always runs with flush-to-zero and default NaN:
//   - a subnormal operand counts as a zero of the same sign,
//   - a result that is below the smallest normal before rounding becomes a
//     zero of the same sign,
//   - every NaN result is the default NaN 0x7FC00000.
// On top of that come the 8-bit reciprocal and reciprocal-square-root
// estimates and their step functions. These are the single-lane rules: the
// plain lane type applies them lane by lane, the SSE2 lane type
// (lanes_sse2.h) gives the same bits four lanes at a time, and on the ARM
// target the same results come from the instructions themselves.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "dsp/lane_estimates.h"

namespace lane {

constexpr uint32_t kDefaultNan = 0x7FC00000u;
constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kExpMask = 0x7F800000u;
constexpr uint32_t kFracMask = 0x007FFFFFu;
constexpr uint32_t kMinNormal = 0x00800000u; // 2^-126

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

// Tininess is judged on the exact product, before rounding: a product below
// 2^-126 becomes a zero of its sign, also one that rounding would carry up to
// 2^-126. The float product is the exact product rounded once, as is the
// exact product formed in double (where a product of two floats is exact)
// and rounded to float, so both give the same bits; only when the rounded
// magnitude is exactly 2^-126 does the exact product decide, and there it is
// formed in double.
inline float mul(float a, float b) {
    a = flush(a);
    b = flush(b);
    const float p = a * b;
    const uint32_t magnitude = bits(p) & ~kSignBit;
    if (magnitude > kExpMask) {
        return from_bits(kDefaultNan);
    }
    if (magnitude < kMinNormal ||
        (magnitude == kMinNormal && std::fabs(static_cast<double>(a) * static_cast<double>(b)) < 0x1p-126)) {
        return from_bits(bits(p) & kSignBit);
    }
    return p;
}

// Zeros of opposite signs: max gives +0, min gives -0. Equal operands are
// either the same bits or two zeros, so the AND (max) or OR (min) of their
// bits gives the result.
inline float max(float a, float b) {
    a = flush(a);
    b = flush(b);
    if (is_nan(a) || is_nan(b)) {
        return from_bits(kDefaultNan);
    }
    if (a == b) {
        return from_bits(bits(a) & bits(b));
    }
    return a > b ? a : b;
}

inline float min(float a, float b) {
    a = flush(a);
    b = flush(b);
    if (is_nan(a) || is_nan(b)) {
        return from_bits(kDefaultNan);
    }
    if (a == b) {
        return from_bits(bits(a) | bits(b));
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

// Reciprocal estimate: biased exponent 253 - e, the top 8 fraction bits from
// the table (lane_estimates.h). Zero gives infinity, infinity and |x| >= 2^126
// (whose estimate would be subnormal) give zero, both with x's sign.
inline float recip_estimate(float x) {
    const uint32_t u = bits(flush(x));
    const uint32_t sign = u & kSignBit;
    const uint32_t e = (u & kExpMask) >> 23;
    if ((u & ~kSignBit) > kExpMask) {
        return from_bits(kDefaultNan);
    }
    if (e == 0) {
        return from_bits(sign | kExpMask);
    }
    if (e >= 253) {
        return from_bits(sign);
    }
    return from_bits(sign | ((253u - e) << 23) | kEstimates.recip[(u >> 15) & 0xFFu]);
}

// Reciprocal-square-root estimate: biased exponent floor((380 - e)/2), the
// top 8 fraction bits from the table, indexed by the exponent's lowest bit
// and the top 7 fraction bits. Zero gives infinity of its sign, +infinity
// gives +0, any other negative value the default NaN.
inline float rsqrt_estimate(float x) {
    const uint32_t u = bits(flush(x));
    const uint32_t e = (u & kExpMask) >> 23;
    if ((u & ~kSignBit) > kExpMask) {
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
    return from_bits((((380u - e) / 2u) << 23) | kEstimates.rsqrt[(u >> 16) & 0xFFu]);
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

} // namespace lane
