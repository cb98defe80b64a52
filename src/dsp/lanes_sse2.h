// The four-lane vector type of the portable kernels on x86 hosts: SSE2
// registers, with the vector unit's rules (lane_arith.h) applied by mask
// arithmetic instead of per-lane branches. SSE keeps subnormals and NaN
// payloads, so every place where the vector unit flushes or substitutes the
// default NaN is written out.
//
// A value carries two registers:
//   bits   what the vector unit's register holds: stores write it;
//   v      the value arithmetic reads: subnormals already flushed to zeros of
//          their sign, NaNs with any payload.
// A load sets bits to the memory bits and v to their flushed form; an
// operation computes v and derives bits from it by replacing NaNs with the
// default NaN. Results that are never stored leave bits unused, and the
// compiler drops that work. Every operation is forced inline: a value left
// in a call passes its two registers through memory.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "dsp/lane_arith.h"
#include "dsp/lane_estimates.h"
#include "dsp/lanes_sse2_ieee.h"

struct Sse2Lanes {
    struct F {
        __m128 bits;
        __m128 v;
    };
    using I = __m128i;
    using M = __m128i;

    // The same registers with plain IEEE arithmetic, for the steps whose
    // lanes a kernel has shown to be ordinary (vec_kernels_body.h).
    using Ieee = Sse2IeeeLanes;

private:
    [[gnu::always_inline]] static __m128i as_int(__m128 x) { return _mm_castps_si128(x); }
    [[gnu::always_inline]] static __m128 as_float(__m128i x) { return _mm_castsi128_ps(x); }
    [[gnu::always_inline]] static __m128i splat(uint32_t u) { return _mm_set1_epi32(static_cast<int32_t>(u)); }

    // |x| as bits, a non-negative int32 per lane.
    [[gnu::always_inline]] static __m128i magnitude(__m128 x) {
        return _mm_and_si128(as_int(x), splat(~lane::kSignBit));
    }

    // Lanes whose magnitude is below the smallest normal become zeros of
    // their sign: x is kept where the mask of normal lanes (or the sign bit)
    // is set.
    [[gnu::always_inline]] static __m128i normal_lanes(__m128i magnitude) {
        return _mm_cmpgt_epi32(magnitude, splat(lane::kMinNormal - 1u));
    }
    [[gnu::always_inline]] static __m128 keep_normal(__m128 x, __m128i normal) {
        return as_float(_mm_and_si128(_mm_or_si128(normal, splat(lane::kSignBit)), as_int(x)));
    }
    [[gnu::always_inline]] static __m128 flush(__m128 x) { return keep_normal(x, normal_lanes(magnitude(x))); }

    // The register bits of a computed value: its NaNs become the default NaN.
    [[gnu::always_inline]] static __m128 default_nan(__m128 x) {
        const __m128i nan = as_int(_mm_cmpunord_ps(x, x));
        return as_float(_mm_or_si128(_mm_andnot_si128(nan, as_int(x)), _mm_and_si128(nan, splat(lane::kDefaultNan))));
    }
    [[gnu::always_inline]] static F result(__m128 v) { return F{default_nan(v), v}; }

    // Lanes of x selected by mask m, lanes of y elsewhere.
    [[gnu::always_inline]] static __m128i select(__m128i m, __m128i x, __m128i y) {
        return _mm_or_si128(_mm_and_si128(m, x), _mm_andnot_si128(m, y));
    }

    // Table entries for the four indices in idx (each below 256).
    [[gnu::always_inline]] static __m128i lookup(const uint32_t *table, __m128i idx) {
        const __m128i t0 = _mm_cvtsi32_si128(static_cast<int32_t>(table[_mm_extract_epi16(idx, 0)]));
        const __m128i t1 = _mm_cvtsi32_si128(static_cast<int32_t>(table[_mm_extract_epi16(idx, 2)]));
        const __m128i t2 = _mm_cvtsi32_si128(static_cast<int32_t>(table[_mm_extract_epi16(idx, 4)]));
        const __m128i t3 = _mm_cvtsi32_si128(static_cast<int32_t>(table[_mm_extract_epi16(idx, 6)]));
        return _mm_unpacklo_epi64(_mm_unpacklo_epi32(t0, t1), _mm_unpacklo_epi32(t2, t3));
    }

    // The lanes of a product whose exact value is at least 2^-126, from the
    // rounded product p of a and b (both flushed). A rounded magnitude above
    // 2^-126 means an exact one at least 2^-126, a smaller one an exact one
    // below it; a rounded magnitude of exactly 2^-126 may come from an exact
    // product just below, and those lanes (rare: only products within 2^-150
    // of 2^-126) are decided on the exact product in double.
    [[gnu::always_inline]] static __m128i normal_product(__m128 a, __m128 b, __m128 p) {
        const __m128i mag = magnitude(p);
        const __m128i edge = _mm_cmpeq_epi32(mag, splat(lane::kMinNormal));
        const __m128i normal = normal_lanes(mag);
        if (__builtin_expect(_mm_movemask_ps(as_float(edge)) != 0, 0)) {
            return _mm_andnot_si128(_mm_and_si128(edge, exact_product_below_min_normal(a, b)), normal);
        }
        return normal;
    }
    [[gnu::always_inline]] static __m128i exact_product_below_min_normal(__m128 a, __m128 b) {
        const __m128d abs_mask = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
        const __m128d limit = _mm_set1_pd(0x1p-126);
        const __m128d lo = _mm_and_pd(_mm_mul_pd(_mm_cvtps_pd(a), _mm_cvtps_pd(b)), abs_mask);
        const __m128d hi = _mm_and_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(a, a)), _mm_cvtps_pd(_mm_movehl_ps(b, b))),
                                      abs_mask);
        return as_int(_mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(lo, limit)), _mm_castpd_ps(_mm_cmplt_pd(hi, limit)),
                                     _MM_SHUFFLE(2, 0, 2, 0)));
    }

public:
    [[gnu::always_inline]] static F load(const float *p) {
        const __m128 x = _mm_loadu_ps(p);
        return F{x, flush(x)};
    }
    [[gnu::always_inline]] static void store(float *p, const F &a) { _mm_storeu_ps(p, a.bits); }

    // Four complex elements: real parts to re, imaginary parts to im.
    [[gnu::always_inline]] static void load2(const float *p, F &re, F &im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        const __m128 r = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 i = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        re = F{r, flush(r)};
        im = F{i, flush(i)};
    }
    [[gnu::always_inline]] static void store2(float *p, const F &re, const F &im) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re.bits, im.bits));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re.bits, im.bits));
    }

    // load and load2 flush v; the arithmetic relies on it.
    static constexpr bool kLoadsFlush = true;

    // Loads that leave subnormals in v. A subnormal times a factor of
    // magnitude at most 1 rounds to a magnitude below 2^-126 (never to it),
    // which mul flushes to the zero of the product's sign: the lane result
    // of the flushed operand. vk_body's blends load with these only then.
    [[gnu::always_inline]] static F load_unflushed(const float *p) {
        const __m128 x = _mm_loadu_ps(p);
        return F{x, x};
    }
    [[gnu::always_inline]] static void load2_unflushed(const float *p, F &re, F &im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        const __m128 r = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 i = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
        re = F{r, r};
        im = F{i, i};
    }

    [[gnu::always_inline]] static F dup(float c) {
        const __m128 x = _mm_set1_ps(c);
        return F{x, flush(x)};
    }
    [[gnu::always_inline]] static I dup_int(int32_t c) { return _mm_set1_epi32(c); }

    // The exact sum of two normal floats is a multiple of 2^-149, so a tiny
    // sum is exact and flushing the rounded sum equals flushing before
    // rounding.
    [[gnu::always_inline]] static F add(const F &a, const F &b) { return result(flush(_mm_add_ps(a.v, b.v))); }
    [[gnu::always_inline]] static F sub(const F &a, const F &b) { return result(flush(_mm_sub_ps(a.v, b.v))); }

    [[gnu::always_inline]] static F mul(const F &a, const F &b) {
        const __m128 p = _mm_mul_ps(a.v, b.v);
        return result(keep_normal(p, normal_product(a.v, b.v, p)));
    }

    // SSE's max and min give the second operand when the operands are equal
    // or unordered, so both operand orders are taken. Equal operands are the
    // same bits or two zeros: min wants the OR of their bits (-0 if either is
    // -0), max the AND (+0 unless both are -0). For min the OR also keeps a
    // NaN (one of the two orders gives it); for max the unordered lanes are
    // set to all ones, a NaN.
    [[gnu::always_inline]] static F max(const F &a, const F &b) {
        const __m128 m = _mm_and_ps(_mm_max_ps(a.v, b.v), _mm_max_ps(b.v, a.v));
        return result(_mm_or_ps(m, _mm_cmpunord_ps(a.v, b.v)));
    }
    [[gnu::always_inline]] static F min(const F &a, const F &b) {
        return result(_mm_or_ps(_mm_min_ps(a.v, b.v), _mm_min_ps(b.v, a.v)));
    }

    // Biased exponent 253 - e and the table's fraction bits; zero gives
    // infinity, exponents 253 and above (infinity included) give zero, NaN
    // gives NaN, all with x's sign.
    [[gnu::always_inline]] static F recip_estimate(const F &a) {
        const __m128i u = as_int(a.v);
        const __m128i sign = _mm_and_si128(u, splat(lane::kSignBit));
        const __m128i e = _mm_and_si128(u, splat(lane::kExpMask));
        const __m128i idx = _mm_and_si128(_mm_srli_epi32(u, 15), splat(0xFFu));
        __m128i mag = _mm_or_si128(_mm_sub_epi32(splat(253u << 23), e), lookup(lane::kEstimates.recip, idx));
        mag = select(_mm_cmpeq_epi32(e, _mm_setzero_si128()), splat(lane::kExpMask), mag);
        mag = _mm_andnot_si128(_mm_cmpgt_epi32(e, splat(252u << 23)), mag);
        const __m128i nan = _mm_cmpgt_epi32(magnitude(a.v), splat(lane::kExpMask));
        return result(as_float(_mm_or_si128(_mm_or_si128(sign, mag), nan)));
    }

    // Biased exponent floor((380 - e)/2) and the table's fraction bits; zero
    // gives infinity of its sign, +infinity gives +0, NaN and any other
    // negative value give NaN.
    [[gnu::always_inline]] static F rsqrt_estimate(const F &a) {
        const __m128i u = as_int(a.v);
        const __m128i e = _mm_and_si128(u, splat(lane::kExpMask));
        const __m128i idx = _mm_and_si128(_mm_srli_epi32(u, 16), splat(0xFFu));
        // (380 - e) * 2^22 halved to the exponent field; 380 << 23 fits 32 bits unsigned.
        const __m128i exponent =
            _mm_and_si128(_mm_srli_epi32(_mm_sub_epi32(splat(380u << 23), e), 1), splat(lane::kExpMask));
        __m128i r = _mm_or_si128(exponent, lookup(lane::kEstimates.rsqrt, idx));
        const __m128i zero = _mm_cmpeq_epi32(e, _mm_setzero_si128());
        const __m128i inf = _mm_cmpeq_epi32(u, splat(lane::kExpMask));
        // Negative non-zero values, and NaNs of either sign.
        const __m128i negative = _mm_andnot_si128(zero, _mm_srai_epi32(u, 31));
        const __m128i nan = _mm_or_si128(negative, _mm_cmpgt_epi32(magnitude(a.v), splat(lane::kExpMask)));
        r = select(zero, _mm_or_si128(_mm_and_si128(u, splat(lane::kSignBit)), splat(lane::kExpMask)), r);
        r = _mm_andnot_si128(inf, r);
        return result(as_float(_mm_or_si128(r, nan)));
    }

    // 2 - a*b. A product below 2^-126 gives 2 whether flushed or not, and
    // the difference is never subnormal, so the raw SSE steps give the lane
    // result except where they give NaN: the default NaN for NaN operands,
    // 2 for infinity times zero.
    [[gnu::always_inline]] static F recip_step(const F &a, const F &b) {
        const __m128 d = _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a.v, b.v));
        const __m128i nan_in = as_int(_mm_cmpunord_ps(a.v, b.v));
        // 2.0 is 0x40000000, the default NaN 0x7FC00000.
        const __m128i fill = _mm_or_si128(splat(0x40000000u), _mm_and_si128(nan_in, splat(0x3FC00000u)));
        const __m128i nan = as_int(_mm_cmpunord_ps(d, d));
        const __m128 r = as_float(select(nan, fill, as_int(d)));
        return F{r, r};
    }

    // (3 - a*b)/2 as above; halving is exact (3 - a*b is zero or at least
    // 2^-22 in magnitude), infinity times zero gives 1.5.
    [[gnu::always_inline]] static F rsqrt_step(const F &a, const F &b) {
        const __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(a.v, b.v)), _mm_set1_ps(0.5f));
        const __m128i nan_in = as_int(_mm_cmpunord_ps(a.v, b.v));
        // 1.5 is 0x3FC00000, the default NaN 0x7FC00000.
        const __m128i fill = _mm_or_si128(splat(0x3FC00000u), _mm_and_si128(nan_in, splat(0x40000000u)));
        const __m128i nan = as_int(_mm_cmpunord_ps(d, d));
        const __m128 r = as_float(select(nan, fill, as_int(d)));
        return F{r, r};
    }

    // Float to int32 toward zero, saturating, NaN to 0. SSE gives 0x80000000
    // for NaN and every value out of range: values at or above 2^31 become
    // 0x7FFFFFFF, NaNs 0.
    [[gnu::always_inline]] static I to_int(const F &a) {
        const __m128i t = _mm_cvttps_epi32(a.v);
        const __m128i high = as_int(_mm_cmpge_ps(a.v, _mm_set1_ps(2147483648.0f)));
        return _mm_and_si128(_mm_xor_si128(t, high), as_int(_mm_cmpord_ps(a.v, a.v)));
    }
    [[gnu::always_inline]] static F to_float(const I &a) {
        const __m128 r = _mm_cvtepi32_ps(a);
        return F{r, r};
    }

    // Integer lanes wrap modulo 2^32.
    [[gnu::always_inline]] static I add_int(const I &a, const I &b) { return _mm_add_epi32(a, b); }
    // The integer placed in a float's exponent field: the fraction is zero,
    // so the value is never subnormal or NaN.
    [[gnu::always_inline]] static F shift_to_exponent(const I &a) {
        const __m128 r = as_float(_mm_slli_epi32(a, 23));
        return F{r, r};
    }

    // Lane masks: all ones where the comparison holds (NaN compares false).
    [[gnu::always_inline]] static M greater(const F &a, const F &b) { return as_int(_mm_cmpgt_ps(a.v, b.v)); }
    [[gnu::always_inline]] static M equal(const F &a, const F &b) { return as_int(_mm_cmpeq_ps(a.v, b.v)); }
    // a where the mask is set, +0 elsewhere.
    [[gnu::always_inline]] static F keep_where(const F &a, const M &m) {
        return F{as_float(_mm_and_si128(as_int(a.bits), m)), as_float(_mm_and_si128(as_int(a.v), m))};
    }
    // +0 where the mask is set, a elsewhere.
    [[gnu::always_inline]] static F clear_where(const F &a, const M &m) {
        return F{as_float(_mm_andnot_si128(m, as_int(a.bits))), as_float(_mm_andnot_si128(m, as_int(a.v)))};
    }
};
