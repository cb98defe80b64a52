// The real transform's stages in plain SSE2 arithmetic, for x86 hosts: the
// same operations in the same order as the lane stages of rfft_portable.cpp,
// without the flushes and NaN substitutions, which these stages prove they
// never need before they run.
//
// Why that is exact. A float of magnitude at least 2^e is a multiple of
// 2^(e-23), and sums and products keep such grids: the exact sum of two
// multiples of 2^g is one, and so is its rounding (as long as g >= -149); the
// exact product of a multiple of 2^g and a multiple of 2^t is a multiple of
// 2^(g+t), and so is its rounding. A stage whose inputs are all zeros or of
// magnitude at least 2^-48 (multiples of 2^-71) multiplies each value along
// any path by at most one twiddle or constant whose lowest set bit is at
// least 2^-47 and by at most one of 1/2 or 1/128 (tests/rfft_fast_test.cpp
// checks the tables), so every exact sum and product in it is zero or a
// multiple of 2^-125: never below 2^-126, never subnormal, never flushed.
// Where the lanes would flush nothing, plain IEEE arithmetic gives their
// bits. NaNs and infinities cannot arise: the inputs of a transform are
// checked to be below 2^100, and its four stages together grow magnitudes by
// less than 2^13 (each radix-4 stage by less than 8, the radix-8 stage by
// less than 16, either split by less than 4).
//
// So the first stage runs fast when every input of the transform is zero or
// of magnitude in [2^-48, 2^100); each fast stage notes the magnitudes it
// stores and reports whether the next stage may run fast; where it may not,
// the lane stage runs on the same buffers, whose values are those the lane
// stages would have stored.
#pragma once

#include <emmintrin.h>

#include <cstdint>

namespace rfft_fast {

// The fast stages exist on this build.
constexpr bool kAvailable = true;

namespace sse2 {

constexpr int kHalf = 128;
constexpr int kQuarter = kHalf / 4;
constexpr int kEighth = kHalf / 8;
constexpr float kRoot8 = 0x1.6a09e6p-1f;
constexpr float kInverseScale = 1.0f / static_cast<float>(kHalf);

// Biased exponents of the bounds: 2^-48 and 2^100.
constexpr int kLowExponent = 127 - 48;
constexpr int kHighExponent = 127 + 100;

[[gnu::always_inline]] inline __m128i as_int(__m128 x) { return _mm_castps_si128(x); }
[[gnu::always_inline]] inline __m128 as_float(__m128i x) { return _mm_castsi128_ps(x); }
[[gnu::always_inline]] inline __m128i magnitude(__m128 x) {
    return _mm_and_si128(as_int(x), _mm_set1_epi32(0x7FFFFFFF));
}

// The magnitudes seen, in the upper 16 bits of each 32-bit lane (the lower
// halves of the accumulators carry nothing of use). low keeps the minimum of
// the upper half of |x| + 0x7FFFFFFF: zero gives 0x7FFF, the largest value,
// and any other |x| = u gives ((u - 1) >> 16) - 0x8000 as a signed 16-bit
// number, in the order of u, so zeros never count as small. high keeps the
// maximum of the upper half of |x|, 0x7F80 and above for infinities and NaNs.
struct Guard {
    __m128i low = _mm_set1_epi16(0x7FFF);
    __m128i high = _mm_setzero_si128();

    [[gnu::always_inline]] void note_low(__m128 x) {
        low = _mm_min_epi16(low, _mm_add_epi32(magnitude(x), _mm_set1_epi32(0x7FFFFFFF)));
    }
    [[gnu::always_inline]] void note(__m128 x) {
        const __m128i u = magnitude(x);
        low = _mm_min_epi16(low, _mm_add_epi32(u, _mm_set1_epi32(0x7FFFFFFF)));
        high = _mm_max_epi16(high, u);
    }

    // Every value noted is zero or at least 2^-48 in magnitude: (u - 1) >> 16
    // at least 2^-48's upper half (a magnitude of exactly 2^-48 fails too).
    [[gnu::always_inline]] bool low_passed() const {
        const __m128i bound = _mm_set1_epi32((kLowExponent << 7) - 0x8000);
        return _mm_movemask_epi8(_mm_cmplt_epi32(_mm_srai_epi32(low, 16), bound)) == 0;
    }
    // And every value noted is below 2^100 (no infinity, no NaN).
    [[gnu::always_inline]] bool passed() const {
        const __m128i bound = _mm_set1_epi32(kHighExponent << 7);
        return low_passed() && _mm_movemask_epi8(_mm_cmplt_epi32(_mm_srai_epi32(high, 16), bound)) == 0xFFFF;
    }
};

// The stages' outputs, more cheaply: the minimum of the upper half of |x|,
// in which a zero counts as small. Where that minimum is below 2^-48's, the
// stored buffer is looked at again with Guard, which lets zeros pass.
struct StageGuard {
    __m128i low = _mm_set1_epi16(0x7FFF);

    [[gnu::always_inline]] void note_low(__m128 x) { low = _mm_min_epi16(low, magnitude(x)); }

    // Every value noted is at least 2^-48 in magnitude.
    [[gnu::always_inline]] bool low_passed() const {
        const __m128i bound = _mm_set1_epi32(kLowExponent << 7);
        return _mm_movemask_epi8(_mm_cmplt_epi32(_mm_srai_epi32(low, 16), bound)) == 0;
    }
};

// Four complex values, one per lane.
struct C {
    __m128 r;
    __m128 i;
};

// Notes nothing: for the stages whose outputs are the transform's.
struct NoGuard {
    [[gnu::always_inline]] void note_low(__m128) {}
};

// The buffers between fast stages hold the 128 complex values as two
// planes, the real parts in floats 0..127 and the imaginary parts in
// 128..255: no shuffles on either side. The transform's own inputs and
// outputs, and the buffers the lane stages read, are (re, im) pairs.
constexpr int kPlane = kHalf;

[[gnu::always_inline]] inline C load_at(const float *z, int k) {
    const __m128 lo = _mm_loadu_ps(z + 2 * k);
    const __m128 hi = _mm_loadu_ps(z + 2 * k + 4);
    return {_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))};
}
template <class G>
[[gnu::always_inline]] inline void store_at(float *z, int k, const C &c, G &g) {
    g.note_low(c.r);
    g.note_low(c.i);
    _mm_storeu_ps(z + 2 * k, _mm_unpacklo_ps(c.r, c.i));
    _mm_storeu_ps(z + 2 * k + 4, _mm_unpackhi_ps(c.r, c.i));
}
[[gnu::always_inline]] inline C load_planes(const float *z, int k) {
    return {_mm_loadu_ps(z + k), _mm_loadu_ps(z + kPlane + k)};
}
template <class G>
[[gnu::always_inline]] inline void store_planes(float *z, int k, const C &c, G &g) {
    g.note_low(c.r);
    g.note_low(c.i);
    _mm_storeu_ps(z + k, c.r);
    _mm_storeu_ps(z + kPlane + k, c.i);
}

// A buffer of planes rewritten as (re, im) pairs, for a lane stage to read.
inline void planes_to_pairs(float *z) {
    float planes[2 * kPlane];
    for (int k = 0; k < 2 * kPlane; k += 4) {
        _mm_storeu_ps(planes + k, _mm_loadu_ps(z + k));
    }
    NoGuard none;
    for (int k = 0; k < kPlane; k += 4) {
        store_at(z, k, load_planes(planes, k), none);
    }
}

// The 256 floats at z are all zeros or at least 2^-48 in magnitude.
inline bool all_safe(const float *z) {
    Guard g;
    for (int k = 0; k < 2 * kPlane; k += 4) {
        g.note_low(_mm_loadu_ps(z + k));
    }
    return g.low_passed();
}

// The report of a stage that stored 256 floats at z and noted them in g.
inline bool stage_passed(const StageGuard &g, const float *z) { return g.low_passed() || all_safe(z); }

[[gnu::always_inline]] inline C add(const C &a, const C &b) { return {_mm_add_ps(a.r, b.r), _mm_add_ps(a.i, b.i)}; }
[[gnu::always_inline]] inline C sub(const C &a, const C &b) { return {_mm_sub_ps(a.r, b.r), _mm_sub_ps(a.i, b.i)}; }
[[gnu::always_inline]] inline C scale(const C &a, __m128 s) { return {_mm_mul_ps(a.r, s), _mm_mul_ps(a.i, s)}; }
[[gnu::always_inline]] inline __m128 neg(__m128 a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }
[[gnu::always_inline]] inline __m128 reversed(__m128 a) { return _mm_shuffle_ps(a, a, _MM_SHUFFLE(0, 1, 2, 3)); }

template <bool kInverse>
[[gnu::always_inline]] inline C plus_rot(const C &a, const C &b) {
    if (kInverse) {
        return {_mm_sub_ps(a.r, b.i), _mm_add_ps(a.i, b.r)};
    }
    return {_mm_add_ps(a.r, b.i), _mm_sub_ps(a.i, b.r)};
}
template <bool kInverse>
[[gnu::always_inline]] inline C minus_rot(const C &a, const C &b) {
    if (kInverse) {
        return {_mm_add_ps(a.r, b.i), _mm_sub_ps(a.i, b.r)};
    }
    return {_mm_sub_ps(a.r, b.i), _mm_add_ps(a.i, b.r)};
}
template <bool kInverse>
[[gnu::always_inline]] inline C twiddle(const C &x, const C &w) {
    if (kInverse) {
        return {_mm_add_ps(_mm_mul_ps(x.r, w.r), _mm_mul_ps(x.i, w.i)),
                _mm_sub_ps(_mm_mul_ps(x.i, w.r), _mm_mul_ps(x.r, w.i))};
    }
    return {_mm_sub_ps(_mm_mul_ps(x.r, w.r), _mm_mul_ps(x.i, w.i)),
            _mm_add_ps(_mm_mul_ps(x.i, w.r), _mm_mul_ps(x.r, w.i))};
}

// Lane l of a, b, c, d to the four floats at p + 8*l.
[[gnu::always_inline]] inline void store_rows(float *p, __m128 a, __m128 b, __m128 c, __m128 d, StageGuard &g) {
    g.note_low(a);
    g.note_low(b);
    g.note_low(c);
    g.note_low(d);
    const __m128 ab_lo = _mm_unpacklo_ps(a, b), ab_hi = _mm_unpackhi_ps(a, b);
    const __m128 cd_lo = _mm_unpacklo_ps(c, d), cd_hi = _mm_unpackhi_ps(c, d);
    _mm_storeu_ps(p, _mm_movelh_ps(ab_lo, cd_lo));
    _mm_storeu_ps(p + 8, _mm_movehl_ps(cd_lo, ab_lo));
    _mm_storeu_ps(p + 16, _mm_movelh_ps(ab_hi, cd_hi));
    _mm_storeu_ps(p + 24, _mm_movehl_ps(cd_hi, ab_hi));
}

} // namespace sse2

// The forward transform's 256 samples are all zeros or of magnitude in
// [2^-48, 2^100).
inline bool forward_input_safe(const float *in) {
    sse2::Guard g;
    for (int i = 0; i < 2 * sse2::kHalf; i += 8) {
        g.note(_mm_loadu_ps(in + i));
        g.note(_mm_loadu_ps(in + i + 4));
    }
    return g.passed();
}

// The same for the floats the inverse transform reads: all of its 129 bins
// but the imaginary parts of the first and the last.
inline bool inverse_input_safe(const float *in) {
    sse2::Guard g;
    g.note(_mm_and_ps(_mm_loadu_ps(in), sse2::as_float(_mm_set_epi32(-1, -1, 0, -1))));
    g.note(_mm_load_ss(in + 2 * sse2::kHalf));
    for (int i = 4; i < 2 * sse2::kHalf; i += 4) {
        g.note(_mm_loadu_ps(in + i));
    }
    return g.passed();
}

// The stages below mirror radix8_stage, radix4_stage, split_forward and
// split_inverse of rfft_portable.cpp. A stage whose outputs feed another
// returns whether every value it stored is zero or at least 2^-48 in
// magnitude: if so its output buffer holds planes for the next fast stage,
// if not (re, im) pairs for the lane stage.

// The first stage; the forward one reads the transform's input as pairs,
// the inverse one the planes of split_inverse.
template <bool kInverse>
bool radix8(const float *in, float *out) {
    using namespace sse2;
    StageGuard g;
    const __m128 root = _mm_set1_ps(kRoot8);
    const __m128 minus_root = _mm_set1_ps(-kRoot8);
    for (int j = 0; j < kEighth; j += 4) {
        C x[8];
        for (int q = 0; q < 8; ++q) {
            x[q] = kInverse ? load_planes(in, j + kEighth * q) : load_at(in, j + kEighth * q);
        }
        const C sin0 = add(x[0], x[4]), sin1 = sub(x[0], x[4]);
        const C sin2 = add(x[1], x[5]), sin3 = sub(x[1], x[5]);
        const C sin4 = add(x[2], x[6]), sin5 = sub(x[2], x[6]);
        const C sin6 = add(x[3], x[7]), sin7 = sub(x[3], x[7]);

        const C rot5 = kInverse ? C{neg(sin5.i), sin5.r} : C{sin5.i, neg(sin5.r)};
        const C s3 = scale(plus_rot<kInverse>(sin3, sin3), root);
        const C s7 = scale(minus_rot<kInverse>(sin7, sin7), minus_root);

        const C s8 = add(sin0, sin4), s9 = add(sin1, rot5);
        const C s10 = sub(sin0, sin4), s11 = sub(sin1, rot5);
        const C s12 = add(sin2, sin6), s13 = add(s3, s7);
        const C s14 = sub(sin2, sin6), s15 = sub(s3, s7);

        C y[8];
        y[0] = add(s8, s12);
        y[1] = add(s9, s13);
        y[2] = plus_rot<kInverse>(s10, s14);
        y[3] = plus_rot<kInverse>(s11, s15);
        y[4] = sub(s8, s12);
        y[5] = sub(s9, s13);
        y[6] = minus_rot<kInverse>(s10, s14);
        y[7] = minus_rot<kInverse>(s11, s15);

        // Lane l holds butterfly j + l, whose eight outputs are consecutive.
        float *o = out + 8 * j;
        store_rows(o, y[0].r, y[1].r, y[2].r, y[3].r, g);
        store_rows(o + 4, y[4].r, y[5].r, y[6].r, y[7].r, g);
        store_rows(o + kPlane, y[0].i, y[1].i, y[2].i, y[3].i, g);
        store_rows(o + kPlane + 4, y[4].i, y[5].i, y[6].i, y[7].i, g);
    }
    if (stage_passed(g, out)) return true;
    planes_to_pairs(out);
    return false;
}

// A radix-4 stage reading planes. kLast: the inverse's last stage, which
// writes the transform's output as pairs and reports nothing.
// tw_re, tw_im: the stage's twiddles as planes, (q - 1)*m + k for input q
// of butterfly k.
template <bool kInverse, bool kScale, bool kLast>
bool radix4(const float *in, float *out, const float *tw_re, const float *tw_im, int m) {
    using namespace sse2;
    StageGuard guard;
    NoGuard none;
    const __m128 one_by_n = _mm_set1_ps(kInverseScale);
    for (int gr = 0; gr < kQuarter / m; ++gr) {
        for (int k = 0; k < m; k += 4) {
            const int i = gr * m + k;
            const C x0 = load_planes(in, i);
            const C x1 = load_planes(in, i + kQuarter);
            const C x2 = load_planes(in, i + 2 * kQuarter);
            const C x3 = load_planes(in, i + 3 * kQuarter);
            const C w1 = {_mm_loadu_ps(tw_re + k), _mm_loadu_ps(tw_im + k)};
            const C w2 = {_mm_loadu_ps(tw_re + m + k), _mm_loadu_ps(tw_im + m + k)};
            const C w3 = {_mm_loadu_ps(tw_re + 2 * m + k), _mm_loadu_ps(tw_im + 2 * m + k)};
            const C s1 = twiddle<kInverse>(x1, w1);
            const C s2 = twiddle<kInverse>(x2, w2);
            const C s3 = twiddle<kInverse>(x3, w3);

            const C s4 = add(x0, s2), s5 = sub(x0, s2);
            const C s6 = add(s1, s3), s7 = sub(s1, s3);
            C y0 = add(s4, s6);
            C y2 = sub(s4, s6);
            C y1 = plus_rot<kInverse>(s5, s7);
            C y3 = minus_rot<kInverse>(s5, s7);
            if (kScale) {
                y0 = scale(y0, one_by_n);
                y2 = scale(y2, one_by_n);
                y1 = scale(y1, one_by_n);
                y3 = scale(y3, one_by_n);
            }
            const int o = 4 * gr * m + k;
            if (kLast) {
                store_at(out, o, y0, none);
                store_at(out, o + m, y1, none);
                store_at(out, o + 2 * m, y2, none);
                store_at(out, o + 3 * m, y3, none);
            } else {
                store_planes(out, o, y0, guard);
                store_planes(out, o + m, y1, guard);
                store_planes(out, o + 2 * m, y2, guard);
                store_planes(out, o + 3 * m, y3, guard);
            }
        }
    }
    if (kLast || stage_passed(guard, out)) return true;
    planes_to_pairs(out);
    return false;
}

// Lane l of the result is conj(z[128 - k - l]), from planes or pairs.
template <bool kPlanes>
[[gnu::always_inline]] inline sse2::C mirrored_conj(const float *z, int k) {
    const sse2::C m = kPlanes ? sse2::load_planes(z, sse2::kHalf - k - 3) : sse2::load_at(z, sse2::kHalf - k - 3);
    return {sse2::reversed(m.r), sse2::neg(sse2::reversed(m.i))};
}

// Bins k..k+3 (lo) and 128-k..128-k-3 (hi, lane l at 128 - k - l); at
// k = 61 both write bin 64, hi last.
template <bool kPlanes, class G>
[[gnu::always_inline]] inline void store_pair(float *z, int k, const sse2::C &lo, const sse2::C &hi, G &g) {
    const sse2::C hi_rev{sse2::reversed(hi.r), sse2::reversed(hi.i)};
    if (kPlanes) {
        sse2::store_planes(z, k, lo, g);
        sse2::store_planes(z, sse2::kHalf - k - 3, hi_rev, g);
    } else {
        sse2::store_at(z, k, lo, g);
        sse2::store_at(z, sse2::kHalf - k - 3, hi_rev, g);
    }
}

// Reads planes, writes the transform's output. Bins 0 and 128 come from
// the scalar unit: with finite operands that are zeros or normal, its sums
// are the plain ones.
inline void split_forward(const float *z, float *x, const float *tw_re, const float *tw_im) {
    using namespace sse2;
    NoGuard none;
    const float z0r = z[0], z0i = z[kPlane];
    x[0] = z0r + z0i;
    x[2 * kHalf] = z0r - z0i;
    x[1] = 0.0f;
    x[2 * kHalf + 1] = 0.0f;

    const __m128 half = _mm_set1_ps(0.5f);
    for (int k = 1; k <= kHalf / 2; k += 4) {
        const C fpk = load_planes(z, k);
        const C fpnk = mirrored_conj<true>(z, k);
        const C f1k = add(fpk, fpnk);
        const C f2k = sub(fpk, fpnk);
        const C t = twiddle<false>(f2k, C{_mm_loadu_ps(tw_re + k - 1), _mm_loadu_ps(tw_im + k - 1)});
        const C lo = {_mm_mul_ps(_mm_add_ps(f1k.r, t.r), half), _mm_mul_ps(_mm_add_ps(f1k.i, t.i), half)};
        const C hi = {_mm_mul_ps(_mm_sub_ps(f1k.r, t.r), half), _mm_mul_ps(_mm_sub_ps(t.i, f1k.i), half)};
        store_pair<false>(x, k, lo, hi, none);
    }
}

// Reads the transform's input, writes planes.
inline bool split_inverse(const float *x, float *z, const float *tw_re, const float *tw_im) {
    using namespace sse2;
    StageGuard g;
    const float z0r = (x[0] + x[2 * kHalf]) * 0.5f;
    const float z0i = (x[0] - x[2 * kHalf]) * 0.5f;
    g.note_low(_mm_set_ps(1.0f, 1.0f, z0i, z0r));
    z[0] = z0r;
    z[kPlane] = z0i;

    const __m128 half = _mm_set1_ps(0.5f);
    for (int k = 1; k <= kHalf / 2; k += 4) {
        const C fk = load_at(x, k);
        const C fnkc = mirrored_conj<false>(x, k);
        const C fek = add(fk, fnkc);
        const C fok = twiddle<true>(sub(fk, fnkc), C{_mm_loadu_ps(tw_re + k - 1), _mm_loadu_ps(tw_im + k - 1)});
        const C lo = {_mm_mul_ps(_mm_add_ps(fek.r, fok.r), half), _mm_mul_ps(_mm_add_ps(fek.i, fok.i), half)};
        const C hi = {_mm_mul_ps(_mm_sub_ps(fek.r, fok.r), half), _mm_mul_ps(_mm_sub_ps(fok.i, fek.i), half)};
        store_pair<true>(z, k, lo, hi, g);
    }
    if (stage_passed(g, z)) return true;
    planes_to_pairs(z);
    return false;
}

} // namespace rfft_fast
