// The detector's integer lanes in SSE2 registers (vad_lanes.h describes the
// operations). SSE2 has no 32-bit lane product, so mul16 uses the 16-bit
// multiply-add: the multiplier keeps zeros in the upper half of each lane,
// and each lane's product is low16(a) * k exactly.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace vad {

struct VadLanes {
    __m128i v;
};

#define VAD_LANES_INLINE inline __attribute__((always_inline))

VAD_LANES_INLINE VadLanes vad_lanes_set(int32_t a, int32_t b, int32_t c, int32_t d) {
    return {_mm_set_epi32(d, c, b, a)};
}

VAD_LANES_INLINE void vad_lanes_get(VadLanes a, int32_t out[4]) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), a.v);
}

VAD_LANES_INLINE VadLanes vad_lanes_load16(const int16_t *p) {
    const __m128i x = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(p));
    return {_mm_srai_epi32(_mm_unpacklo_epi16(x, x), 16)};
}

VAD_LANES_INLINE void vad_lanes_store16(int16_t *p, VadLanes a) {
    const __m128i low = _mm_srai_epi32(_mm_slli_epi32(a.v, 16), 16);
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), _mm_packs_epi32(low, low));
}

// The low halves of the lanes are the even 16-bit words.
VAD_LANES_INLINE void vad_lanes_scatter16(int16_t *p0, int16_t *p1, int16_t *p2, int16_t *p3, VadLanes a) {
    *p0 = static_cast<int16_t>(_mm_extract_epi16(a.v, 0));
    *p1 = static_cast<int16_t>(_mm_extract_epi16(a.v, 2));
    *p2 = static_cast<int16_t>(_mm_extract_epi16(a.v, 4));
    *p3 = static_cast<int16_t>(_mm_extract_epi16(a.v, 6));
}

VAD_LANES_INLINE VadLanes vad_lanes_coeff16(int16_t c0, int16_t c1, int16_t c2, int16_t c3) {
    return {_mm_set_epi32(static_cast<uint16_t>(c3), static_cast<uint16_t>(c2), static_cast<uint16_t>(c1),
                          static_cast<uint16_t>(c0))};
}

VAD_LANES_INLINE VadLanes vad_lanes_mul16(VadLanes a, VadLanes k) { return {_mm_madd_epi16(a.v, k.v)}; }

VAD_LANES_INLINE VadLanes vad_lanes_add(VadLanes a, VadLanes b) { return {_mm_add_epi32(a.v, b.v)}; }

VAD_LANES_INLINE VadLanes vad_lanes_sub(VadLanes a, VadLanes b) { return {_mm_sub_epi32(a.v, b.v)}; }

template <int n> VAD_LANES_INLINE VadLanes vad_lanes_sar(VadLanes a) { return {_mm_srai_epi32(a.v, n)}; }

template <int n> VAD_LANES_INLINE VadLanes vad_lanes_shl(VadLanes a) { return {_mm_slli_epi32(a.v, n)}; }

VAD_LANES_INLINE VadLanes vad_lanes_dup(int32_t a) { return {_mm_set1_epi32(a)}; }

VAD_LANES_INLINE void vad_lanes_store32(int32_t *p, VadLanes a) {
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a.v);
}

// Both operands' low halves: b's upper halves are cleared first.
VAD_LANES_INLINE VadLanes vad_lanes_mul16x(VadLanes a, VadLanes b) {
    return {_mm_madd_epi16(a.v, _mm_and_si128(b.v, _mm_set1_epi32(0xFFFF)))};
}

// The low 32 bits of the unsigned products of lanes 0, 2 and of lanes 1, 3,
// which are those of the signed products.
VAD_LANES_INLINE VadLanes vad_lanes_mul32(VadLanes a, VadLanes b) {
    const __m128i even = _mm_mul_epu32(a.v, b.v);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a.v, 32), _mm_srli_epi64(b.v, 32));
    return {_mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                               _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)))};
}

VAD_LANES_INLINE VadLanes vad_lanes_wrap16(VadLanes a) { return {_mm_srai_epi32(_mm_slli_epi32(a.v, 16), 16)}; }

VAD_LANES_INLINE VadLanes vad_lanes_and(VadLanes a, VadLanes b) { return {_mm_and_si128(a.v, b.v)}; }

VAD_LANES_INLINE VadLanes vad_lanes_or(VadLanes a, VadLanes b) { return {_mm_or_si128(a.v, b.v)}; }

VAD_LANES_INLINE VadLanes vad_lanes_zero_where_greater(VadLanes a, VadLanes b, VadLanes v) {
    return {_mm_andnot_si128(_mm_cmpgt_epi32(a.v, b.v), v.v)};
}

// SSE2 has no 32-bit minimum or maximum, but the 16-bit ones serve: in a
// lane holding a sign-extended 16-bit value the upper half (0 or -1) grows
// with the value, so the halves' minima (maxima) are those of one value.
VAD_LANES_INLINE VadLanes vad_lanes_min16(VadLanes a, VadLanes b) { return {_mm_min_epi16(a.v, b.v)}; }

VAD_LANES_INLINE VadLanes vad_lanes_max16(VadLanes a, VadLanes b) { return {_mm_max_epi16(a.v, b.v)}; }

// SSE2 shifts all lanes by one count, so v * 2^-n is formed in float and
// truncated; exact while v is below 2^24 (and non-negative), where the
// detector uses it.
VAD_LANES_INLINE VadLanes vad_lanes_shr_or_zero(VadLanes v, VadLanes n) {
    const __m128 scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_sub_epi32(_mm_set1_epi32(127), n.v), 23));
    const __m128i shifted = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(v.v), scale));
    const __m128i in_range =
        _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), n.v), _mm_cmpgt_epi32(_mm_set1_epi32(32), n.v));
    return {_mm_and_si128(shifted, in_range)};
}

// a + {-a1, a0, -a3, a2}: the swapped pairs with the even lanes negated.
VAD_LANES_INLINE VadLanes vad_lanes_butterfly(VadLanes a) {
    const __m128i swapped = _mm_shuffle_epi32(a.v, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i even = _mm_set_epi32(0, -1, 0, -1);
    return {_mm_add_epi32(a.v, _mm_sub_epi32(_mm_xor_si128(swapped, even), even))};
}

#undef VAD_LANES_INLINE

} // namespace vad
