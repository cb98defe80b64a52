// The floor tracker's insertion in SSE2 registers (vad_floor_insert.h): the
// sixteen entries of each array in two registers, the place from a byte mask
// of the entries above v, and the predecessors by a one-word shift across
// both registers.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "vad/vad_core.h"

namespace vad {

namespace floor_sse2 {

inline __m128i load8(const int16_t *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); }
inline void store8(int16_t *p, __m128i a) { _mm_storeu_si128(reinterpret_cast<__m128i *>(p), a); }

// Entries 0..7 and 8..15 of an array to {entry j - 1}: entry 7 moves into the
// upper register, the first word of the lower one is not used.
inline __m128i previous_low(__m128i low) { return _mm_slli_si128(low, 2); }
inline __m128i previous_high(__m128i low, __m128i high) {
    return _mm_or_si128(_mm_slli_si128(high, 2), _mm_srli_si128(low, 14));
}

// The entry itself before the place, x at it, its predecessor after it.
inline __m128i select(__m128i keep, __m128i after, __m128i here, __m128i entry, __m128i previous, __m128i x) {
    return _mm_or_si128(_mm_and_si128(keep, entry),
                        _mm_or_si128(_mm_and_si128(after, previous), _mm_and_si128(here, x)));
}

} // namespace floor_sse2

inline bool vad_floor_insert(int16_t *value, int16_t *age, int16_t v) {
    using namespace floor_sse2;
    static_assert(kFloorEntries == 16, "two registers of eight entries");
    const __m128i v0 = load8(value);
    const __m128i v1 = load8(value + 8);
    const __m128i a0 = load8(age);
    const __m128i a1 = load8(age + 8);
    const __m128i x = _mm_set1_epi16(v);

    // Bit j of the mask: entry j exceeds v. The last one does, so the mask
    // is not empty.
    const int above = _mm_movemask_epi8(_mm_packs_epi16(_mm_cmpgt_epi16(v0, x), _mm_cmpgt_epi16(v1, x)));
    const __m128i place = _mm_set1_epi16(static_cast<int16_t>(__builtin_ctz(static_cast<unsigned>(above))));
    const __m128i index0 = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i index1 = _mm_set_epi16(15, 14, 13, 12, 11, 10, 9, 8);
    const __m128i after0 = _mm_cmpgt_epi16(index0, place);
    const __m128i after1 = _mm_cmpgt_epi16(index1, place);
    const __m128i here0 = _mm_cmpeq_epi16(index0, place);
    const __m128i here1 = _mm_cmpeq_epi16(index1, place);
    const __m128i keep0 = _mm_andnot_si128(_mm_or_si128(after0, here0), _mm_set1_epi16(-1));
    const __m128i keep1 = _mm_andnot_si128(_mm_or_si128(after1, here1), _mm_set1_epi16(-1));
    const __m128i one = _mm_set1_epi16(1);

    store8(value, select(keep0, after0, here0, v0, previous_low(v0), x));
    store8(value + 8, select(keep1, after1, here1, v1, previous_high(v0, v1), x));
    store8(age, select(keep0, after0, here0, a0, previous_low(a0), one));
    store8(age + 8, select(keep1, after1, here1, a1, previous_high(a0, a1), one));
    return true;
}

} // namespace vad
