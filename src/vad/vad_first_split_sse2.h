// The decimator and first split in SSE2 registers (vad_first_split.h). Each
// recurrence has two independent branches, so one register holds two steps:
// the first in lanes 0 and 1, the next in lanes 2 and 3, the state moved
// across in between. The products go through the 16-bit multiply-add with the
// multiplier in the low half of each lane and zero above, so each is
// low16(a) * c exactly, the wrap to 16 bits the scalar steps apply before
// they multiply.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "vad/vad_core.h"
#include "vad/vad_decimator.h"
#include "vad/vad_first_split_state.h"

namespace vad {

namespace front_sse2 {

// The state s of lanes 0 and 1 into lanes 0..3.
inline __m128i low_pair(__m128i s) { return _mm_unpacklo_epi64(s, s); }
inline __m128i high_pair(__m128i s) { return _mm_unpackhi_epi64(s, s); }

// Lanes 0 and 1 of lo, 2 and 3 of hi.
inline __m128i join(__m128i lo, __m128i hi) {
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(hi), _mm_castsi128_pd(lo)));
}

inline __m128i wrap16(__m128i a) { return _mm_srai_epi32(_mm_slli_epi32(a, 16), 16); }

// Two decimator steps (decimate_step) of the samples {e0, o0, e1, o1}, each
// doubled into both halves of its lane; s is carried on in lanes 0 and 1.
// Returns the branch outputs {a0, b0, a1, b1}, not yet wrapped.
inline __m128i decimate_two(__m128i xx, __m128i c, __m128i &s) {
    const __m128i p = _mm_srai_epi32(_mm_madd_epi16(xx, c), 14);
    const __m128i x = _mm_srai_epi32(xx, 16);
    const __m128i a0 = _mm_add_epi32(_mm_srai_epi32(s, 1), p);
    s = low_pair(_mm_sub_epi32(x, _mm_srai_epi32(_mm_madd_epi16(a0, c), 12)));
    const __m128i a1 = _mm_add_epi32(_mm_srai_epi32(s, 1), p);
    s = high_pair(_mm_sub_epi32(x, _mm_srai_epi32(_mm_madd_epi16(a1, c), 12)));
    return join(a0, a1);
}

// One first-split step (allpass_step in both sections) in the lanes where
// acc holds the accumulators; gx = g * x and x14 = x * 16384 of the inputs.
inline __m128i split_step(__m128i &acc, __m128i gx, __m128i x14, __m128i g) {
    const __m128i o = _mm_srai_epi32(_mm_add_epi32(acc, gx), 16);
    acc = _mm_slli_epi32(_mm_sub_epi32(x14, _mm_madd_epi16(o, g)), 1);
    return o;
}

} // namespace front_sse2

inline int vad_decimate_split_groups(const int16_t *in, int groups, VadFrontState *state, int16_t *work, int16_t *q) {
    using namespace front_sse2;
    const __m128i cd = _mm_set_epi32(kDecimatorLower, kDecimatorUpper, kDecimatorLower, kDecimatorUpper);
    const __m128i cs = _mm_set_epi32(kSplitLowerCoefficient, kSplitUpperCoefficient, kSplitLowerCoefficient,
                                     kSplitUpperCoefficient);
    const __m128i negate_low = _mm_set_epi32(0, 0, -1, -1);
    __m128i s = _mm_set_epi32(0, 0, state->decimator[1], state->decimator[0]);
    __m128i acc = _mm_set_epi32(0, 0, state->split[1], state->split[0]);
    for (int k = 0; k < groups; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8 * k));
        const __m128 w0 = _mm_castsi128_ps(decimate_two(_mm_unpacklo_epi16(x, x), cd, s));
        const __m128 w1 = _mm_castsi128_ps(decimate_two(_mm_unpackhi_epi16(x, x), cd, s));
        // The four decimated samples: the sums of the branch outputs.
        const __m128i d = wrap16(_mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(w0, w1, _MM_SHUFFLE(2, 0, 2, 0))),
                                               _mm_castps_si128(_mm_shuffle_ps(w0, w1, _MM_SHUFFLE(3, 1, 3, 1)))));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(work + 4 * k), _mm_packs_epi32(d, d));

        // Split steps on {d0, d1} (lanes 0, 1) and on {d2, d3} (lanes 2, 3).
        const __m128i gx = _mm_madd_epi16(d, cs);
        const __m128i x14 = _mm_slli_epi32(d, 14);
        const __m128i o0 = split_step(acc, gx, x14, cs);
        acc = low_pair(acc);
        const __m128i o1 = split_step(acc, gx, x14, cs);
        acc = high_pair(acc);
        // {a0, c0, a1, c1} to {a0 - c0, a1 - c1, c0 + a0, c1 + a1}.
        const __m128i o = join(o0, o1);
        const __m128i first = _mm_shuffle_epi32(o, _MM_SHUFFLE(3, 1, 2, 0));
        const __m128i second = _mm_shuffle_epi32(o, _MM_SHUFFLE(2, 0, 3, 1));
        const __m128i r =
            wrap16(_mm_add_epi32(first, _mm_sub_epi32(_mm_xor_si128(second, negate_low), negate_low)));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q + 4 * k), _mm_packs_epi32(r, r));
    }
    state->decimator[0] = _mm_cvtsi128_si32(s);
    state->decimator[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(s, _MM_SHUFFLE(1, 1, 1, 1)));
    state->split[0] = _mm_cvtsi128_si32(acc);
    state->split[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 1, 1, 1)));
    return groups;
}

} // namespace vad
