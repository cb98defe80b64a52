// The split groups in SSE2 registers (vad_split_groups.h). Each recurrence
// has two independent branches, so one register holds two steps: the first
// in lanes 0 and 1, the next in lanes 2 and 3, the state moved across in
// between. The products go through the 16-bit multiply-add with the
// multiplier in the low half of each lane and zero above, so each is
// low16(a) * c exactly, the wrap to 16 bits the scalar steps apply before
// they multiply.
#pragma once

#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "vad/vad_core.h"
#include "vad/vad_decimator.h"
#include "vad/vad_split_groups_state.h"

namespace vad {

namespace split_sse2 {

// The state s of lanes 0 and 1 (2 and 3) into lanes 0..3.
inline __m128i low_pair(__m128i s) { return _mm_unpacklo_epi64(s, s); }
inline __m128i high_pair(__m128i s) { return _mm_unpackhi_epi64(s, s); }

// Lanes 0 and 1 of lo, 2 and 3 of hi.
inline __m128i join(__m128i lo, __m128i hi) {
    return _mm_castpd_si128(_mm_move_sd(_mm_castsi128_pd(hi), _mm_castsi128_pd(lo)));
}

inline __m128i wrap16(__m128i a) { return _mm_srai_epi32(_mm_slli_epi32(a, 16), 16); }

inline __m128i split_coefficients() {
    return _mm_set_epi32(kSplitLowerCoefficient, kSplitUpperCoefficient, kSplitLowerCoefficient,
                         kSplitUpperCoefficient);
}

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

// One split step (allpass_step in both sections) in the lanes where acc
// holds the accumulators; gx = g * x and x14 = x * 16384 of the inputs.
inline __m128i split_step(__m128i &acc, __m128i gx, __m128i x14, __m128i g) {
    const __m128i o = _mm_srai_epi32(_mm_add_epi32(acc, gx), 16);
    acc = _mm_slli_epi32(_mm_sub_epi32(x14, _mm_madd_epi16(o, g)), 1);
    return o;
}

// Two split steps on the 16-bit samples {x0, x1, x2, x3} (sign-extended
// lanes); acc is carried on in lanes 0 and 1. Returns the 16-bit words
// {hp0, hp1, lp0, lp1} in the low half.
inline __m128i split_two(__m128i x, __m128i &acc) {
    const __m128i g = split_coefficients();
    const __m128i gx = _mm_madd_epi16(x, g);
    const __m128i x14 = _mm_slli_epi32(x, 14);
    const __m128i o0 = split_step(acc, gx, x14, g);
    acc = low_pair(acc);
    const __m128i o1 = split_step(acc, gx, x14, g);
    acc = high_pair(acc);
    // The section outputs fit in 16 bits: as words {a0, c0, a1, c1}, then
    // {a0, a1, a0, a1} + {-c0, -c1, c0, c1} in 16-bit arithmetic, which
    // wraps like the scalar hp = a - c, lp = c + a. -c is (c ^ -1) + 1.
    const __m128i w = _mm_packs_epi32(join(o0, o1), join(o0, o1));
    const __m128i a = _mm_shufflelo_epi16(w, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128i c = _mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128i negate_low = _mm_set_epi16(0, 0, 0, 0, 0, 0, -1, -1);
    const __m128i one_low = _mm_set_epi16(0, 0, 0, 0, 0, 0, 1, 1);
    return _mm_add_epi16(_mm_add_epi16(a, one_low), _mm_xor_si128(c, negate_low));
}

// One step of four sections (allpass_step in every lane) on the 16-bit
// inputs x (sign-extended lanes). Returns the outputs, which fit in 16 bits.
inline __m128i split_four(__m128i x, __m128i &acc, __m128i g) {
    const __m128i o = _mm_srai_epi32(_mm_add_epi32(acc, _mm_madd_epi16(x, g)), 16);
    acc = _mm_slli_epi32(_mm_sub_epi32(_mm_slli_epi32(x, 14), _mm_madd_epi16(o, g)), 1);
    return o;
}

// The words {a, c, a', c'} of each half to {a - c, c + a, a' - c', c' + a'}
// in 16-bit arithmetic, which wraps like the scalar sums; -c is (c ^ -1) + 1.
inline __m128i butterfly_words(__m128i w) {
    const __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(2, 2, 0, 0)), _MM_SHUFFLE(2, 2, 0, 0));
    const __m128i c = _mm_shufflehi_epi16(_mm_shufflelo_epi16(w, _MM_SHUFFLE(3, 3, 1, 1)), _MM_SHUFFLE(3, 3, 1, 1));
    const __m128i negate_even = _mm_set_epi16(0, -1, 0, -1, 0, -1, 0, -1);
    const __m128i one_even = _mm_set_epi16(0, 1, 0, 1, 0, 1, 0, 1);
    return _mm_add_epi16(_mm_add_epi16(a, one_even), _mm_xor_si128(c, negate_even));
}

inline __m128i widen_low(__m128i w) { return _mm_srai_epi32(_mm_unpacklo_epi16(w, w), 16); }
inline __m128i widen_high(__m128i w) { return _mm_srai_epi32(_mm_unpackhi_epi16(w, w), 16); }

inline void store_pair(int16_t *p, __m128i packed) {
    const int32_t bits = _mm_cvtsi128_si32(packed);
    std::memcpy(p, &bits, sizeof(bits));
}

} // namespace split_sse2

inline int vad_decimate_split_groups(const int16_t *in, int groups, VadFrontState *front, int16_t *work,
                                     int16_t *q) {
    using namespace split_sse2;
    const __m128i cd = _mm_set_epi32(kDecimatorLower, kDecimatorUpper, kDecimatorLower, kDecimatorUpper);
    __m128i s = _mm_set_epi32(0, 0, front->decimator[1], front->decimator[0]);
    __m128i acc = _mm_set_epi32(0, 0, front->split[1], front->split[0]);
    for (int k = 0; k < groups; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 8 * k));
        const __m128 w0 = _mm_castsi128_ps(decimate_two(_mm_unpacklo_epi16(x, x), cd, s));
        const __m128 w1 = _mm_castsi128_ps(decimate_two(_mm_unpackhi_epi16(x, x), cd, s));
        // The four decimated samples: the sums of the branch outputs.
        const __m128i d = wrap16(_mm_add_epi32(_mm_castps_si128(_mm_shuffle_ps(w0, w1, _MM_SHUFFLE(2, 0, 2, 0))),
                                               _mm_castps_si128(_mm_shuffle_ps(w0, w1, _MM_SHUFFLE(3, 1, 3, 1)))));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(work + 4 * k), _mm_packs_epi32(d, d));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(q + 4 * k), split_two(d, acc));
    }
    front->decimator[0] = _mm_cvtsi128_si32(s);
    front->decimator[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(s, _MM_SHUFFLE(1, 1, 1, 1)));
    front->split[0] = _mm_cvtsi128_si32(acc);
    front->split[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 1, 1, 1)));
    return groups;
}

inline int vad_split_groups(const int16_t *x, int groups, int32_t *accumulators, int16_t *hp, int16_t *lp) {
    using namespace split_sse2;
    __m128i acc = _mm_set_epi32(0, 0, accumulators[1], accumulators[0]);
    for (int k = 0; k < groups; ++k) {
        const __m128i in = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(x + 4 * k));
        const __m128i packed = split_two(_mm_srai_epi32(_mm_unpacklo_epi16(in, in), 16), acc);
        store_pair(hp + 2 * k, packed);
        store_pair(lp + 2 * k, _mm_srli_si128(packed, 4));
    }
    accumulators[0] = _mm_cvtsi128_si32(acc);
    accumulators[1] = _mm_cvtsi128_si32(_mm_shuffle_epi32(acc, _MM_SHUFFLE(1, 1, 1, 1)));
    return groups;
}

inline int vad_split_second_groups(const int16_t *q, int groups, int32_t *accumulators, int16_t *const out[4]) {
    using namespace split_sse2;
    const __m128i g = split_coefficients();
    __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i *>(accumulators));
    for (int k = 0; k < groups; ++k) {
        const __m128i x01 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16 * k));
        const __m128i x23 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(q + 16 * k + 8));
        const __m128i o0 = split_four(widen_low(x01), acc, g);
        const __m128i o1 = split_four(widen_high(x01), acc, g);
        const __m128i o2 = split_four(widen_low(x23), acc, g);
        const __m128i o3 = split_four(widen_high(x23), acc, g);
        // Steps 0, 1 and 2, 3 as words {b5, b4, b3, l3, b5, b4, b3, l3},
        // then transposed to {b5 x4, b4 x4} and {b3 x4, l3 x4}.
        const __m128i r01 = butterfly_words(_mm_packs_epi32(o0, o1));
        const __m128i r23 = butterfly_words(_mm_packs_epi32(o2, o3));
        const __m128i t0 = _mm_unpacklo_epi16(r01, r23);
        const __m128i t1 = _mm_unpackhi_epi16(r01, r23);
        const __m128i u0 = _mm_unpacklo_epi16(t0, t1);
        const __m128i u1 = _mm_unpackhi_epi16(t0, t1);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out[0] + 4 * k), u0);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out[1] + 4 * k), _mm_unpackhi_epi64(u0, u0));
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out[2] + 4 * k), u1);
        _mm_storel_epi64(reinterpret_cast<__m128i *>(out[3] + 4 * k), _mm_unpackhi_epi64(u1, u1));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(accumulators), acc);
    return groups;
}

} // namespace vad
