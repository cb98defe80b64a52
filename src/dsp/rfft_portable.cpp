// The 256-point real transform over PortableLanes, operation for operation
// as the ARM target computes it (Ne10's NEON path for 256 points: its
// assembly complex transform and its split routine).
//
// Forward: the samples, read as 128 complex pairs z, go through a 128-point
// complex transform Z (decimation in time: one radix-8 stage without
// twiddles, then two radix-4 stages with twiddles), and the split forms
//   X[k] = ((Z[k] + conj Z[128-k]) + w_k (Z[k] - conj Z[128-k])) / 2,
// w_k = exp(-i*pi*(k/128 + 1/2)), X[0] and X[128] from Z[0] alone.
// Inverse: the split's inverse, then the inverse complex transform, whose
// last stage multiplies by 1/128 (with the split's halving, 1/256 in all).
//
// Every lane operation rounds on its own (a product, then a sum: never
// fused) under the vector unit's rules (lane_arith.h); the lanes group four
// butterflies, or four bins of the split, exactly where the vector unit
// does, so any grouping of independent lanes gives the same bits. Bins 0
// and 128 are formed by the ARM scalar unit, which keeps subnormals and NaN
// payloads: scalar_add and the like reproduce it.
//
// Where the build has them (rfft_fast.h), fast stages in plain arithmetic
// take over each stage whose inputs are proven to need none of the lane
// rules' flushes and substitutions; the bits stay the lane stages'.
#include "dsp/rfft_portable.h"

#include <cstdint>

#include "dsp/lane_arith.h"
#include "dsp/rfft_fast.h"
#include "dsp/lanes_portable.h"

namespace rfft_portable {

namespace {

using L = PortableLanes;
using F = L::F;

constexpr int kHalf = kSize / 2;     // points of the complex transform
constexpr int kQuarter = kHalf / 4;  // distance between a radix-4 butterfly's inputs
constexpr int kEighth = kHalf / 8;   // distance between a radix-8 butterfly's inputs

// cos(pi/4) as the radix-8 stage stores it (0x3F3504F3).
constexpr float kRoot8 = 0x1.6a09e6p-1f;
// The inverse's last stage scales by 1/128, computed as 1.0f / 128.
constexpr float kInverseScale = 1.0f / static_cast<float>(kHalf);

// ----- the ARM scalar unit (no flush to zero, no default NaN) -----

constexpr uint32_t kQuietBit = 0x00400000u;

bool is_signalling(float x) { return lane::is_nan(x) && (lane::bits(x) & kQuietBit) == 0; }

// A NaN operand comes out quieted: a signalling NaN before a quiet one, the
// first operand before the second.
float scalar_nan(float a, float b) {
    const float pick = is_signalling(a) ? a : is_signalling(b) ? b : lane::is_nan(a) ? a : b;
    return lane::from_bits(lane::bits(pick) | kQuietBit);
}

// An invalid operation (infinity minus infinity) gives the default NaN.
float scalar_result(float r) { return lane::is_nan(r) ? lane::from_bits(lane::kDefaultNan) : r; }

float scalar_add(float a, float b) {
    return lane::is_nan(a) || lane::is_nan(b) ? scalar_nan(a, b) : scalar_result(a + b);
}
float scalar_sub(float a, float b) {
    return lane::is_nan(a) || lane::is_nan(b) ? scalar_nan(a, b) : scalar_result(a - b);
}
float scalar_mul(float a, float b) {
    return lane::is_nan(a) || lane::is_nan(b) ? scalar_nan(a, b) : scalar_result(a * b);
}

// ----- four complex values, one per lane -----
// The small helpers are always inlined: called out of line, their lane
// values would travel through memory.

struct C {
    F r;
    F i;
};

// z is a complex array stored as (re, im) float pairs.
[[gnu::always_inline]] inline C load_at(const float *z, int k) {
    C c;
    L::load2(z + 2 * k, c.r, c.i);
    return c;
}
[[gnu::always_inline]] inline void store_at(float *z, int k, const C &c) { L::store2(z + 2 * k, c.r, c.i); }

[[gnu::always_inline]] inline C add(const C &a, const C &b) { return {L::add(a.r, b.r), L::add(a.i, b.i)}; }
[[gnu::always_inline]] inline C sub(const C &a, const C &b) { return {L::sub(a.r, b.r), L::sub(a.i, b.i)}; }
[[gnu::always_inline]] inline C scale(const C &a, const F &s) { return {L::mul(a.r, s), L::mul(a.i, s)}; }

// The vector unit's negation flips the sign bit and nothing else (the lane
// type offers no negation: the lanes go through memory, as bits).
[[gnu::always_inline]] inline F neg(const F &a) {
    float l[4];
    L::store(l, a);
    for (float &x : l) {
        x = lane::from_bits(lane::bits(x) ^ lane::kSignBit);
    }
    return L::load(l);
}

[[gnu::always_inline]] inline F reversed(const F &a) {
    float l[4];
    L::store(l, a);
    const float r[4] = {l[3], l[2], l[1], l[0]};
    return L::load(r);
}

// a + s*i*b and a - s*i*b with s = -1 forward, +1 inverse; each part is one
// sum or difference of a part of a and a part of b, a first.
template <bool kInverse>
[[gnu::always_inline]] inline C plus_rot(const C &a, const C &b) {
    if (kInverse) {
        return {L::sub(a.r, b.i), L::add(a.i, b.r)};
    }
    return {L::add(a.r, b.i), L::sub(a.i, b.r)};
}
template <bool kInverse>
[[gnu::always_inline]] inline C minus_rot(const C &a, const C &b) {
    if (kInverse) {
        return {L::add(a.r, b.i), L::sub(a.i, b.r)};
    }
    return {L::sub(a.r, b.i), L::add(a.i, b.r)};
}

// x*w forward, x*conj(w) inverse: two products, then their sum or difference.
template <bool kInverse>
[[gnu::always_inline]] inline C twiddle(const C &x, const C &w) {
    if (kInverse) {
        return {L::add(L::mul(x.r, w.r), L::mul(x.i, w.i)), L::sub(L::mul(x.i, w.r), L::mul(x.r, w.i))};
    }
    return {L::sub(L::mul(x.r, w.r), L::mul(x.i, w.i)), L::add(L::mul(x.i, w.r), L::mul(x.r, w.i))};
}

// ----- the complex transform -----

// The first stage: 16 radix-8 butterflies without twiddles; butterfly j
// reads in[j + 16q], q = 0..7, and writes out[8j + q].
template <bool kInverse>
void radix8_stage(const float *in, float *out) {
    const F root = L::dup(kRoot8);
    const F minus_root = L::dup(-kRoot8);
    for (int j = 0; j < kEighth; j += 4) {
        C x[8];
        for (int q = 0; q < 8; ++q) {
            x[q] = load_at(in, j + kEighth * q);
        }
        const C sin0 = add(x[0], x[4]), sin1 = sub(x[0], x[4]);
        const C sin2 = add(x[1], x[5]), sin3 = sub(x[1], x[5]);
        const C sin4 = add(x[2], x[6]), sin5 = sub(x[2], x[6]);
        const C sin6 = add(x[3], x[7]), sin7 = sub(x[3], x[7]);

        // sin5 times -i (forward) or i (inverse): a negation and a swap;
        // sin3 and sin7 rotated by (1 -+ i) and (1 +- i), then scaled by
        // cos(pi/4) and -cos(pi/4).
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

        // Lane l holds butterfly j + l: its outputs are consecutive.
        for (int q = 0; q < 8; ++q) {
            float re[4], im[4];
            L::store(re, y[q].r);
            L::store(im, y[q].i);
            for (int l = 0; l < 4; ++l) {
                out[2 * (8 * (j + l) + q)] = re[l];
                out[2 * (8 * (j + l) + q) + 1] = im[l];
            }
        }
    }
}

// A radix-4 stage with twiddles over groups of m butterflies: butterfly k of
// group g reads in[g*m + k + 32q], q = 0..3, multiplies input q > 0 by
// tw[(q-1)*m + k] and writes out[4*g*m + k + q*m]. The inverse's last stage
// also scales every output by 1/128.
template <bool kInverse, bool kScale>
void radix4_stage(const float *in, float *out, const float (*tw)[2], int m) {
    const F one_by_n = L::dup(kInverseScale);
    for (int g = 0; g < kQuarter / m; ++g) {
        for (int k = 0; k < m; k += 4) {
            const int i = g * m + k;
            const C x0 = load_at(in, i);
            const C x1 = load_at(in, i + kQuarter);
            const C x2 = load_at(in, i + 2 * kQuarter);
            const C x3 = load_at(in, i + 3 * kQuarter);
            const C s1 = twiddle<kInverse>(x1, load_at(tw[0], k));
            const C s2 = twiddle<kInverse>(x2, load_at(tw[m], k));
            const C s3 = twiddle<kInverse>(x3, load_at(tw[2 * m], k));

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
            const int o = 4 * g * m + k;
            store_at(out, o, y0);
            store_at(out, o + m, y1);
            store_at(out, o + 2 * m, y2);
            store_at(out, o + 3 * m, y3);
        }
    }
}

constexpr int kMiddleGroup = 8;  // butterflies per group in the middle stage
constexpr int kLastGroup = 32;   // and in the last stage

// The 128-point complex transform of in into out; tmp holds the middle
// stage's result. out also holds the first stage's.
template <bool kInverse>
void complex_transform(const float *in, float *tmp, float *out) {
    radix8_stage<kInverse>(in, out);
    radix4_stage<kInverse, false>(out, tmp, kStageTwiddles, kMiddleGroup);
    radix4_stage<kInverse, kInverse>(tmp, out, kStageTwiddles + 3 * kMiddleGroup, kLastGroup);
}

// ----- the split between the complex transform and the real spectrum -----

// Lane l of the result is conj(z[128 - k - l]).
[[gnu::always_inline]] inline C mirrored_conj(const float *z, int k) {
    const C m = load_at(z, kHalf - k - 3);
    return {reversed(m.r), neg(reversed(m.i))};
}

// Stores bins k..k+3 (lo) and 128-k..128-k-3 (hi, lane l at 128 - k - l).
// At k = 61 both write bin 64: hi is stored last and stays.
[[gnu::always_inline]] inline void store_pair(float *z, int k, const C &lo, const C &hi) {
    store_at(z, k, lo);
    store_at(z, kHalf - k - 3, C{reversed(hi.r), reversed(hi.i)});
}

void split_forward(const float *z, float *x) {
    const float z0r = z[0], z0i = z[1];
    x[0] = scalar_add(z0r, z0i);
    x[2 * kHalf] = scalar_sub(z0r, z0i);
    x[1] = 0.0f;
    x[2 * kHalf + 1] = 0.0f;

    const F half = L::dup(0.5f);
    for (int k = 1; k <= kHalf / 2; k += 4) {
        const C fpk = load_at(z, k);
        const C fpnk = mirrored_conj(z, k);
        const C f1k = add(fpk, fpnk);
        const C f2k = sub(fpk, fpnk);
        const C t = twiddle<false>(f2k, load_at(kSplitTwiddles[0], k - 1));
        const C lo = {L::mul(L::add(f1k.r, t.r), half), L::mul(L::add(f1k.i, t.i), half)};
        const C hi = {L::mul(L::sub(f1k.r, t.r), half), L::mul(L::sub(t.i, f1k.i), half)};
        store_pair(x, k, lo, hi);
    }
}

void split_inverse(const float *x, float *z) {
    z[0] = scalar_mul(scalar_add(x[0], x[2 * kHalf]), 0.5f);
    z[1] = scalar_mul(scalar_sub(x[0], x[2 * kHalf]), 0.5f);

    const F half = L::dup(0.5f);
    for (int k = 1; k <= kHalf / 2; k += 4) {
        const C fk = load_at(x, k);
        const C fnkc = mirrored_conj(x, k);
        const C fek = add(fk, fnkc);
        const C fok = twiddle<true>(sub(fk, fnkc), load_at(kSplitTwiddles[0], k - 1));
        const C lo = {L::mul(L::add(fek.r, fok.r), half), L::mul(L::add(fek.i, fok.i), half)};
        const C hi = {L::mul(L::sub(fek.r, fok.r), half), L::mul(L::sub(fok.i, fek.i), half)};
        store_pair(z, k, lo, hi);
    }
}

// One stage: its fast form when every value entering it is safe
// (rfft_fast.h), counted in fast; its lane form otherwise. Returns whether
// the next stage may run fast.
template <class FastStage, class LaneStage>
[[gnu::always_inline]] inline bool stage(bool safe, int &fast, FastStage fast_stage, LaneStage lane_stage) {
    if (safe) {
        ++fast;
        return fast_stage();
    }
    lane_stage();
    return false;
}

// The transforms by the lane stages alone.
[[gnu::always_inline]] inline void lanes_forward(Work *work, const float *in, float *out) {
    complex_transform<false>(in, work->b, work->a);
    split_forward(work->a, out);
}
[[gnu::always_inline]] inline void lanes_inverse(Work *work, const float *in, float *out) {
    split_inverse(in, work->a);
    complex_transform<true>(work->a, work->b, out);
}

// The transforms, returning how many of their four stages ran fast.
[[gnu::always_inline]] inline int run_forward(Work *work, const float *in, float *out) {
    if constexpr (!rfft_fast::kAvailable) {
        lanes_forward(work, in, out);
        return 0;
    }
    const float (*last_tw)[2] = kStageTwiddles + 3 * kMiddleGroup;
    const float *mid_re = kStagePlanes.re, *mid_im = kStagePlanes.im;
    const float *last_re = mid_re + 3 * kMiddleGroup, *last_im = mid_im + 3 * kMiddleGroup;
    int fast = 0;
    bool safe = rfft_fast::forward_input_safe(in);
    safe = stage(
        safe, fast, [&] { return rfft_fast::radix8<false>(in, work->a); },
        [&] { radix8_stage<false>(in, work->a); });
    safe = stage(
        safe, fast, [&] { return rfft_fast::radix4<false, false, false>(work->a, work->b, mid_re, mid_im, kMiddleGroup); },
        [&] { radix4_stage<false, false>(work->a, work->b, kStageTwiddles, kMiddleGroup); });
    safe = stage(
        safe, fast, [&] { return rfft_fast::radix4<false, false, false>(work->b, work->a, last_re, last_im, kLastGroup); },
        [&] { radix4_stage<false, false>(work->b, work->a, last_tw, kLastGroup); });
    stage(
        safe, fast, [&] {
            rfft_fast::split_forward(work->a, out, kSplitPlanes.re, kSplitPlanes.im);
            return true;
        },
        [&] { split_forward(work->a, out); });
    return fast;
}

[[gnu::always_inline]] inline int run_inverse(Work *work, const float *in, float *out) {
    if constexpr (!rfft_fast::kAvailable) {
        lanes_inverse(work, in, out);
        return 0;
    }
    const float (*last_tw)[2] = kStageTwiddles + 3 * kMiddleGroup;
    const float *mid_re = kStagePlanes.re, *mid_im = kStagePlanes.im;
    const float *last_re = mid_re + 3 * kMiddleGroup, *last_im = mid_im + 3 * kMiddleGroup;
    int fast = 0;
    bool safe = rfft_fast::inverse_input_safe(in);
    safe = stage(
        safe, fast, [&] { return rfft_fast::split_inverse(in, work->a, kSplitPlanes.re, kSplitPlanes.im); },
        [&] { split_inverse(in, work->a); });
    safe = stage(
        safe, fast, [&] { return rfft_fast::radix8<true>(work->a, out); }, [&] { radix8_stage<true>(work->a, out); });
    safe = stage(
        safe, fast, [&] { return rfft_fast::radix4<true, false, false>(out, work->b, mid_re, mid_im, kMiddleGroup); },
        [&] { radix4_stage<true, false>(out, work->b, kStageTwiddles, kMiddleGroup); });
    stage(
        safe, fast, [&] { return rfft_fast::radix4<true, true, true>(work->b, out, last_re, last_im, kLastGroup); },
        [&] { radix4_stage<true, true>(work->b, out, last_tw, kLastGroup); });
    return fast;
}

} // namespace

void forward(Work *work, const float *in, float *out) { run_forward(work, in, out); }
void inverse(Work *work, const float *in, float *out) { run_inverse(work, in, out); }
int forward_counted(Work *work, const float *in, float *out) { return run_forward(work, in, out); }
int inverse_counted(Work *work, const float *in, float *out) { return run_inverse(work, in, out); }

void forward_lanes(Work *work, const float *in, float *out) { lanes_forward(work, in, out); }
void inverse_lanes(Work *work, const float *in, float *out) { lanes_inverse(work, in, out); }

} // namespace rfft_portable
