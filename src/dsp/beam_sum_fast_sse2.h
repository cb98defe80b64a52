// The filter-and-sum Y = ((0 + W_0 X_0) + W_1 X_1) + ... in plain SSE2
// arithmetic, with the bits of the lane kernels it replaces (cvec_mul_re and
// cvec_mul_im of the plain product, cvec_pack, cvec_add onto a zeroed sum)
// when no value needs the lane rules' flushes.
//
// Why that is exact. When every real and imaginary part of W_m and X_m is
// zero or at least 2^-40 in magnitude (a multiple of 2^-63), no operand is
// subnormal, and every exact product, difference of products and partial
// sum is zero or a multiple of 2^-126 (sums and their roundings keep the
// grid; see rfft_fast_sse2.h), so nothing is ever below the smallest normal
// and plain IEEE arithmetic gives the lanes' values. Infinities and NaNs
// pass through IEEE arithmetic as through the lanes, only with other NaN
// payloads: NaNs are replaced by the default NaN where the sum is stored.
// The sums are formed first and the check decides afterwards: on failure the
// caller runs the lane kernels, which overwrite out.
#pragma once

#include <emmintrin.h>

#include "dsp/vec_kernels_scalar.h"

namespace beam_sum_fast {

constexpr bool kAvailable = true;

// The conj argument of the scalar cvec_mul_re and cvec_mul_im for w*x.
constexpr int kPlainProduct = 1;

// out (n floats, n/2 complex) = the sum over m < terms of w[m] x[m], as the
// lane kernels form it over the first 8*floor(n/8) floats and the scalar
// path over the rest. Returns false, with out unspecified, where it cannot
// prove the lanes' bits.
inline bool weighted_sum(const float *const *w, const float *const *x, int terms, int n, float *out) {
    const __m128i abs_mask = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i bias = _mm_set1_epi32(0x7FFFFFFF);
    const __m128i nan_bits = _mm_set1_epi32(0x7FC00000);
    // The minimum over the values of the upper half of |v| + 0x7FFFFFFF: a
    // zero gives 0x7FFF, any other |v| = u gives ((u - 1) >> 16) - 0x8000 as
    // a signed 16-bit number (the lower halves carry nothing of use).
    __m128i low = _mm_set1_epi16(0x7FFF);
    const auto note = [&](__m128 v) {
        low = _mm_min_epi16(low, _mm_add_epi32(_mm_and_si128(_mm_castps_si128(v), abs_mask), bias));
    };
    const auto lane_result = [&](__m128 v) {
        const __m128i nan = _mm_castps_si128(_mm_cmpunord_ps(v, v));
        return _mm_castsi128_ps(
            _mm_or_si128(_mm_andnot_si128(nan, _mm_castps_si128(v)), _mm_and_si128(nan, nan_bits)));
    };

    const int nv = n & ~7;
    for (int i = 0; i < nv; i += 8) {
        __m128 yr = _mm_setzero_ps();
        __m128 yi = _mm_setzero_ps();
        for (int m = 0; m < terms; ++m) {
            const __m128 w0 = _mm_loadu_ps(w[m] + i), w1 = _mm_loadu_ps(w[m] + i + 4);
            const __m128 x0 = _mm_loadu_ps(x[m] + i), x1 = _mm_loadu_ps(x[m] + i + 4);
            note(w0);
            note(w1);
            note(x0);
            note(x1);
            const __m128 wr = _mm_shuffle_ps(w0, w1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 wi = _mm_shuffle_ps(w0, w1, _MM_SHUFFLE(3, 1, 3, 1));
            const __m128 xr = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(2, 0, 2, 0));
            const __m128 xi = _mm_shuffle_ps(x0, x1, _MM_SHUFFLE(3, 1, 3, 1));
            // Re(w x) = wr xr - wi xi, Im(w x) = wr xi + wi xr.
            yr = _mm_add_ps(yr, _mm_sub_ps(_mm_mul_ps(wr, xr), _mm_mul_ps(wi, xi)));
            yi = _mm_add_ps(yi, _mm_add_ps(_mm_mul_ps(wr, xi), _mm_mul_ps(wi, xr)));
        }
        yr = lane_result(yr);
        yi = lane_result(yi);
        _mm_storeu_ps(out + i, _mm_unpacklo_ps(yr, yi));
        _mm_storeu_ps(out + i + 4, _mm_unpackhi_ps(yr, yi));
    }
    // The rest as the kernels' scalar path forms it.
    if (nv < n) {
        float re[4], im[4], term[8];
        const int rest = n - nv;
        vk_scalar::vec_fill(out + nv, rest, 0.0f);
        for (int m = 0; m < terms; ++m) {
            vk_scalar::cvec_mul_re(w[m] + nv, x[m] + nv, re, rest, kPlainProduct);
            vk_scalar::cvec_mul_im(w[m] + nv, x[m] + nv, im, rest, kPlainProduct);
            vk_scalar::cvec_pack(re, im, term, rest / 2);
            vk_scalar::vec_add(out + nv, term, out + nv, rest);
        }
    }
    // Every value is zero or at least 2^-40: (u - 1) >> 16 at least 2^-40's
    // upper half (a magnitude of exactly 2^-40 fails too).
    const __m128i bound = _mm_set1_epi32(((127 - 40) << 7) - 0x8000);
    return _mm_movemask_epi8(_mm_cmplt_epi32(_mm_srai_epi32(low, 16), bound)) == 0;
}

} // namespace beam_sum_fast
