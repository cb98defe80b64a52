// SSE2 registers with plain IEEE arithmetic: the IEEE twin of Sse2Lanes
// (lanes_sse2.h). Its operations are single SSE instructions that keep
// subnormals and NaN payloads, as x86 does; where every operand and partial
// result of a kernel step is zero or comfortably normal and no NaN arises,
// the vector unit's flush and default NaN change nothing and these give its
// bits at a fraction of the cost. The kernel bodies (vec_kernels_body.h) run
// a step on this type only after the lane masks below have shown that the
// step's lanes are ordinary in that sense, and otherwise run Sse2Lanes.
#pragma once

#include <emmintrin.h>

#include <cstdint>

struct Sse2IeeeLanes {
    using F = __m128;
    using I = __m128i;
    using M = __m128i;

private:
    [[gnu::always_inline]] static __m128i as_int(__m128 x) { return _mm_castps_si128(x); }
    [[gnu::always_inline]] static __m128 as_float(__m128i x) { return _mm_castsi128_ps(x); }
    [[gnu::always_inline]] static __m128i splat(uint32_t u) { return _mm_set1_epi32(static_cast<int32_t>(u)); }
    [[gnu::always_inline]] static __m128i magnitude(__m128 x) {
        return _mm_and_si128(as_int(x), splat(0x7FFFFFFFu));
    }

public:
    [[gnu::always_inline]] static F load(const float *p) { return _mm_loadu_ps(p); }
    [[gnu::always_inline]] static void store(float *p, F a) { _mm_storeu_ps(p, a); }
    [[gnu::always_inline]] static void load2(const float *p, F &re, F &im) {
        const __m128 lo = _mm_loadu_ps(p);
        const __m128 hi = _mm_loadu_ps(p + 4);
        re = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
        im = _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1));
    }
    [[gnu::always_inline]] static void store2(float *p, F re, F im) {
        _mm_storeu_ps(p, _mm_unpacklo_ps(re, im));
        _mm_storeu_ps(p + 4, _mm_unpackhi_ps(re, im));
    }

    [[gnu::always_inline]] static F dup(float c) { return _mm_set1_ps(c); }
    [[gnu::always_inline]] static I dup_int(int32_t c) { return _mm_set1_epi32(c); }

    [[gnu::always_inline]] static F add(F a, F b) { return _mm_add_ps(a, b); }
    [[gnu::always_inline]] static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    [[gnu::always_inline]] static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    // The larger operand; b where they are equal (the same bits but for
    // zeros of opposite signs) or either is NaN.
    [[gnu::always_inline]] static F max(F a, F b) { return _mm_max_ps(a, b); }

    // The reciprocal estimate of a normal lane below 2^126 (biased exponent
    // e in 1..252): sign, biased exponent 253 - e, and the top fraction bits
    // s - 256 with s = floor(2^18/m + 1/2), m = 2q + 1 the 10-bit significand
    // (q + 0.5)/512 (lane_estimates.h). 2^18/m = 256/((q + 0.5)/512) is
    // divided in single precision: the quotient lies in (256, 512), its
    // rounding error is at most 2^-16, and 2^18/m + 1/2 is at least 1/2046
    // from the nearest integer, so the truncation gives s exactly. s << 15
    // is (s - 256) << 15 plus one in the exponent field; subtracting the
    // sign and exponent bits of x from 252 << 23 gives the exponent and,
    // modulo 2^32, the sign.
    [[gnu::always_inline]] static F recip_estimate(F x) {
        const __m128i u = as_int(x);
        const __m128 y = as_float(_mm_or_si128(_mm_and_si128(u, splat(0x007F8000u)), splat(0x3F004000u)));
        const __m128i s = _mm_cvttps_epi32(_mm_add_ps(_mm_div_ps(_mm_set1_ps(256.0f), y), _mm_set1_ps(0.5f)));
        const __m128i r = _mm_add_epi32(_mm_slli_epi32(s, 15), splat(252u << 23));
        return as_float(_mm_sub_epi32(r, _mm_and_si128(u, splat(0xFF800000u))));
    }
    // 2 - a*b, each rounded.
    [[gnu::always_inline]] static F recip_step(F a, F b) { return _mm_sub_ps(_mm_set1_ps(2.0f), _mm_mul_ps(a, b)); }

    // The reciprocal-square-root estimate of a positive normal lane (biased
    // exponent e): exponent floor((380 - e)/2) and the top fraction bits
    // s - 256 with s = floor(256/sqrt(y) + 1/2), y = (q + 0.5)/512 for odd e
    // and (q + 0.5)/256 for even e (q = 128 + the top 7 fraction bits,
    // lane_estimates.h). y is exact; the square root and the quotient are
    // correctly rounded, so 256/sqrt(y) + 1/2 (in (256, 512)) is off by less
    // than 2^-14, while over the 256 values of y it stays at least 2^-9 from
    // the nearest integer: the truncation gives s exactly. The exponent of y
    // is 126 less the exponent's lowest bit.
    [[gnu::always_inline]] static F rsqrt_estimate(F x) {
        const __m128i u = as_int(x);
        const __m128 y = as_float(
            _mm_or_si128(_mm_sub_epi32(splat(0x3F008000u), _mm_and_si128(u, splat(0x00800000u))),
                         _mm_and_si128(u, splat(0x007F0000u))));
        const __m128i s =
            _mm_cvttps_epi32(_mm_add_ps(_mm_div_ps(_mm_set1_ps(256.0f), _mm_sqrt_ps(y)), _mm_set1_ps(0.5f)));
        // (380 - e) * 2^22 halved to the exponent field, less the one that s << 15 adds.
        const __m128i exponent =
            _mm_and_si128(_mm_srli_epi32(_mm_sub_epi32(splat(380u << 23), _mm_and_si128(u, splat(0x7F800000u))), 1),
                          splat(0x7F800000u));
        return as_float(_mm_add_epi32(_mm_sub_epi32(exponent, splat(1u << 23)), _mm_slli_epi32(s, 15)));
    }
    // (3 - a*b)/2, each rounded (the halving is exact for the lanes it serves).
    [[gnu::always_inline]] static F rsqrt_step(F a, F b) {
        return _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(3.0f), _mm_mul_ps(a, b)), _mm_set1_ps(0.5f));
    }

    // Float to int32 toward zero, for lanes within the int32 range.
    [[gnu::always_inline]] static I to_int(F a) { return _mm_cvttps_epi32(a); }
    [[gnu::always_inline]] static F to_float(I a) { return _mm_cvtepi32_ps(a); }
    [[gnu::always_inline]] static I add_int(I a, I b) { return _mm_add_epi32(a, b); }
    [[gnu::always_inline]] static F shift_to_exponent(I a) { return as_float(_mm_slli_epi32(a, 23)); }
    [[gnu::always_inline]] static M greater(F a, F b) { return as_int(_mm_cmpgt_ps(a, b)); }
    [[gnu::always_inline]] static M equal(F a, F b) { return as_int(_mm_cmpeq_ps(a, b)); }
    [[gnu::always_inline]] static F keep_where(F a, M m) { return as_float(_mm_and_si128(as_int(a), m)); }
    [[gnu::always_inline]] static F clear_where(F a, M m) { return as_float(_mm_andnot_si128(m, as_int(a))); }

    // Range checks of lanes, combined with both() and read with all(). A
    // check holds the lanes that fail it, found by one comparison with a
    // constant on the left where possible: GCC turns x > c, for a c that
    // ends in ones, into x >= c + 1 and that into a compare and a negation.
    // Bounds are magnitudes as bits (|x|'s bit pattern), at least 2.
    struct Check {
        __m128i fail;
    };

    // +-0, or a magnitude of at least `least` (infinities and NaNs pass).
    // Adding 2^31 - 1 to |x| maps zero to the largest int32 and |x| >= 1 to
    // |x| - 1 - 2^31, so the lanes that fail are those below one bound.
    [[gnu::always_inline]] static Check zero_or_at_least(F x, uint32_t least) {
        const __m128i w = _mm_add_epi32(magnitude(x), splat(0x7FFFFFFFu));
        return Check{_mm_cmpgt_epi32(splat(0x80000000u + least - 1u), w)};
    }
    // A magnitude of at most `most` (NaNs fail unless `most` reaches them).
    [[gnu::always_inline]] static Check at_most(F x, uint32_t most) {
        return Check{_mm_cmpgt_epi32(magnitude(x), splat(most))};
    }
    // A magnitude in [least, most]: 2^31 - 1 + least - |x| maps the range to
    // [2^31 - 1 - (most - least), 2^31 - 1] and everything else below it.
    [[gnu::always_inline]] static Check within(F x, uint32_t least, uint32_t most) {
        const __m128i w = _mm_sub_epi32(splat(0x7FFFFFFFu + least), magnitude(x));
        return Check{_mm_cmpgt_epi32(splat(0x7FFFFFFFu - (most - least)), w)};
    }
    // +-0, or a positive value of at least `least` (bits) and at most
    // `most`: x's bits taken as a magnitude put every negative value
    // (bar -0) above `most`, which must lie below 2^31 - 1.
    [[gnu::always_inline]] static Check zero_or_positive_within(F x, uint32_t least, uint32_t most) {
        const __m128i u = as_int(x);
        const __m128i w = _mm_sub_epi32(splat(0x7FFFFFFFu + least), u);
        const __m128i outside = _mm_cmpgt_epi32(splat(0x7FFFFFFFu - (most - least)), w);
        return Check{_mm_andnot_si128(_mm_cmpeq_epi32(magnitude(x), _mm_setzero_si128()), outside)};
    }
    // Not NaN.
    [[gnu::always_inline]] static Check ordered(F x) { return Check{as_int(_mm_cmpunord_ps(x, x))}; }
    [[gnu::always_inline]] static Check both(Check a, Check b) { return Check{_mm_or_si128(a.fail, b.fail)}; }
    [[gnu::always_inline]] static bool all(Check c) { return _mm_movemask_ps(as_float(c.fail)) == 0; }
};
