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

// a + {-a1, a0, -a3, a2}: the swapped pairs with the even lanes negated.
VAD_LANES_INLINE VadLanes vad_lanes_butterfly(VadLanes a) {
    const __m128i swapped = _mm_shuffle_epi32(a.v, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128i even = _mm_set_epi32(0, -1, 0, -1);
    return {_mm_add_epi32(a.v, _mm_sub_epi32(_mm_xor_si128(swapped, even), even))};
}

#undef VAD_LANES_INLINE

} // namespace vad
