// The element-wise kernels, written once over a four-lane vector type L
// (NeonLanes on the ARM target, PortableLanes everywhere). Each kernel runs
// the lanes over the first 4*floor(n/4) elements (complex kernels: the first
// 8*floor(n/8) floats, four complex elements per step) and hands the rest to
// the shared scalar path (vec_kernels_scalar.h). Every step loads its inputs
// before it stores, so an output may be the same array as an input.
//
// Ordinary lanes. The vector unit's rules differ from IEEE arithmetic only
// where an operand is subnormal (read as zero), an exact result is below
// 2^-126 (a zero of its sign) or a NaN arises (the default NaN). A step whose
// lanes provably meet none of these gives the vector unit's bits with plain
// IEEE arithmetic. Lane types that emulate the rules on IEEE hardware (SSE2)
// name such an IEEE twin, L::Ieee, with the same operations and lane masks
// for range checks. There the kernels below check a step's inputs, and where
// needed its partial results, against a range in which that proof holds (the
// comment of each *_ordinary function), run the step on the twin, and fall
// back to L for the rare step that is not ordinary. Lane types without a
// twin (NEON, the plain lanes) always run L.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "dsp/vec_kernels_scalar.h"

namespace vk_body {

template <class L, class = void>
struct HasIeee : std::false_type {};
template <class L>
struct HasIeee<L, std::void_t<typename L::Ieee>> : std::true_type {};
template <class L>
constexpr bool kHasIeee = HasIeee<L>::value;

// Sums that absorb. Let s be the IEEE sum of two terms, each either the
// lane's term or, where the lane has a zero of its sign, some value of at
// most 2^-126 in magnitude. If s is zero or at least 2^-100 in magnitude, it
// is the lane's sum: a term the lane zeroes lies below half a unit in the
// last place of the other term, which then exceeds 2^-101 and is what the
// sum rounds to (also at a power of two, where the spacing below is at
// least 2^-124); two such terms give a sum below 2^-125 or an exact zero,
// +0 in both. A sum of lane terms that is that large is not tiny either.
template <class R>
typename R::Check sum_ordinary(typename R::F s) {
    return R::zero_or_at_least(s, 0x0D800000u /* 2^-100 */);
}

// Runs step(i) out of line: the lane path of a step that is not ordinary is
// rare, and inlined into the ordinary loop it would crowd its registers.
template <class Step>
[[gnu::noinline]] void out_of_line(const Step &step, int i) {
    step(i);
}

// Magnitudes as bit patterns, for the range checks.
constexpr uint32_t kMinNormalBits = 0x00800000u;      // 2^-126
constexpr uint32_t kAboveMinNormalBits = 0x00800001u; // the next float up
constexpr uint32_t kRecipLimitBits = 0x7DFFFFFFu;     // the largest float below 2^125

// Lanes of the real kernels: 4*floor(n/4) elements.
inline int real_lanes(int n) { return n & ~3; }
// Lanes of the complex kernels: 8*floor(n/8) floats.
inline int complex_lanes(int n) { return n & ~7; }

// Lane sums in lane order, as one scalar value.
template <class L>
float lane_sum(typename L::F acc) {
    float l[4];
    L::store(l, acc);
    return l[0] + l[1] + l[2] + l[3];
}

// Ordinary sum lanes: the sum zero or at least 2^-100 in magnitude and not
// NaN (sum_ordinary: a subnormal operand, which the lane reads as zero, is
// below 2^-126).
template <class L>
int vec_add(const float *a, const float *b, float *out, int n) {
    const int nv = real_lanes(n);
    const auto lanes = [=](int i) { L::store(out + i, L::add(L::load(a + i), L::load(b + i))); };
    for (int i = 0; i < nv; i += 4) {
        if constexpr (kHasIeee<L>) {
            using R = typename L::Ieee;
            const typename R::F s = R::add(R::load(a + i), R::load(b + i));
            if (R::all(R::both(sum_ordinary<R>(s), R::ordered(s)))) {
                R::store(out + i, s);
            } else {
                out_of_line(lanes, i);
            }
        } else {
            lanes(i);
        }
    }
    vk_scalar::vec_add(a + nv, b + nv, out + nv, n - nv);
    return 0;
}

template <class L>
int vec_mul(const float *a, const float *b, float *out, int n) {
    const int nv = real_lanes(n);
    for (int i = 0; i < nv; i += 4) {
        L::store(out + i, L::mul(L::load(a + i), L::load(b + i)));
    }
    vk_scalar::vec_mul(a + nv, b + nv, out + nv, n - nv);
    return 0;
}

// Lanes: r0 = estimate(b), r1 = r0*(2 - b*r0), a/b = ((2 - b*r1)*a)*r1,
// with q = (2 - b*r1)*a.
template <class X>
typename X::F div_step(typename X::F a, typename X::F b, typename X::F &q) {
    const typename X::F r0 = X::recip_estimate(b);
    const typename X::F r1 = X::mul(r0, X::recip_step(b, r0));
    q = X::mul(X::recip_step(b, r1), a);
    return X::mul(q, r1);
}

// Ordinary division lanes, on loads that keep subnormals:
//  - b normal below 2^125: the estimate's exponent 253 - e lies in 2..252,
//    so 2^-125 <= |r0| < 2^127; b*r0 and b*r1 lie within 2^-7 of 1, and r1
//    (and r2 = r1*(2 - b*r1)) stay normal, finite and far from tiny;
//  - q zero or at least 2^-125 in magnitude: a is then zero (q a zero of
//    a's sign, as in the lane) or normal (a subnormal a gives |q| < 2^-125),
//    and q is not tiny;
//  - the quotient zero (an exact zero or an underflow: a zero of its sign in
//    the lane too) or above 2^-126, so not tiny, and not NaN (a NaN a).
template <class R>
bool div_ordinary(const float *a, const float *b, float *out) {
    const typename R::F vb = R::load(b);
    typename R::F q;
    const typename R::F d = div_step<R>(R::load(a), vb, q);
    const typename R::Check ok = R::both(R::both(R::within(vb, kMinNormalBits, kRecipLimitBits),
                                             R::zero_or_at_least(q, 0x01000000u /* 2^-125 */)),
                                     R::both(R::zero_or_at_least(d, kAboveMinNormalBits), R::ordered(d)));
    if (!R::all(ok)) {
        return false;
    }
    R::store(out, d);
    return true;
}

template <class L>
int vec_div(const float *a, const float *b, float *out, int n) {
    const int nv = real_lanes(n);
    const auto lanes = [=](int i) {
        typename L::F q;
        L::store(out + i, div_step<L>(L::load(a + i), L::load(b + i), q));
    };
    for (int i = 0; i < nv; i += 4) {
        if constexpr (kHasIeee<L>) {
            if (!div_ordinary<typename L::Ieee>(a + i, b + i, out + i)) {
                out_of_line(lanes, i);
            }
        } else {
            lanes(i);
        }
    }
    vk_scalar::vec_div(a + nv, b + nv, out + nv, n - nv);
    return 0;
}

template <class L>
int vec_fill(float *out, int n, float c) {
    const int nv = real_lanes(n);
    const typename L::F vc = L::dup(c);
    for (int i = 0; i < nv; i += 4) {
        L::store(out + i, vc);
    }
    vk_scalar::vec_fill(out + nv, n - nv, c);
    return 0;
}

// A factor of magnitude at most 1 (NaN fails): its products flush a
// subnormal operand themselves, so lanes whose loads flush (L::kLoadsFlush)
// may load the other operands without it (load_unflushed).
inline bool small_factor(float c) { return std::fabs(c) <= 1.0f; }
inline bool small_factors(float t, float u) { return small_factor(t) && small_factor(u); }

template <class L, bool kUnflushed>
void vec_scale_lanes(float *x, int nv, float c) {
    const typename L::F vc = L::dup(c);
    for (int i = 0; i < nv; i += 4) {
        if constexpr (kUnflushed) {
            L::store(x + i, L::mul(L::load_unflushed(x + i), vc));
        } else {
            L::store(x + i, L::mul(L::load(x + i), vc));
        }
    }
}

// Ordinary scaling lanes, by a normal finite c: no NaN in the product, and
//  - for |c| >= 1, x zero or normal: a normal x gives a product of at least
//    2^-126 exactly, a zero x the zero the lane gives;
//  - for |c| < 1, the product zero or above 2^-126: then it is not tiny (a
//    subnormal x gives a product below 2^-126), and a zero product is an
//    exact zero or an underflow, a zero of its sign in the lane too.
template <class L, bool kLargeFactor>
void vec_scale_ordinary(float *x, int nv, float c) {
    using R = typename L::Ieee;
    const typename R::F rc = R::dup(c);
    const auto lanes = [=](int i) { L::store(x + i, L::mul(L::load(x + i), L::dup(c))); };
    for (int i = 0; i < nv; i += 4) {
        const typename R::F v = R::load(x + i);
        const typename R::F p = R::mul(v, rc);
        typename R::Check ok = R::ordered(p);
        if constexpr (kLargeFactor) {
            ok = R::both(ok, R::zero_or_at_least(v, kMinNormalBits));
        } else {
            ok = R::both(ok, R::zero_or_at_least(p, kAboveMinNormalBits));
        }
        if (R::all(ok)) {
            R::store(x + i, p);
        } else {
            out_of_line(lanes, i);
        }
    }
}

template <class L>
int vec_scale(float *x, int n, float c) {
    const int nv = real_lanes(n);
    if constexpr (kHasIeee<L>) {
        const float m = std::fabs(c);
        if (m >= 0x1p-126f && m <= 0x1.fffffep127f) {
            if (m >= 1.0f) {
                vec_scale_ordinary<L, true>(x, nv, c);
            } else {
                vec_scale_ordinary<L, false>(x, nv, c);
            }
            vk_scalar::vec_scale(x + nv, n - nv, c);
            return 0;
        }
    }
    if constexpr (L::kLoadsFlush) {
        if (small_factor(c)) {
            vec_scale_lanes<L, true>(x, nv, c);
            vk_scalar::vec_scale(x + nv, n - nv, c);
            return 0;
        }
    }
    vec_scale_lanes<L, false>(x, nv, c);
    vk_scalar::vec_scale(x + nv, n - nv, c);
    return 0;
}

// Ordinary maximum lanes against a c that is normal, infinite or +0: a not
// NaN, and (where c is below 2^-126) zero or normal. IEEE's maximum then
// gives the larger lane, and for equal lanes c, which has a's bits but where
// both are zeros: a -0 against c = +0 gives +0, as the lane does. A c of at
// least 2^-126 exceeds every subnormal and zero, which the lane reads as
// zeros.
template <class L, bool kCheckSubnormals>
void vec_max_scalar_ordinary(const float *a, float *out, int nv, float c) {
    using R = typename L::Ieee;
    const typename R::F rc = R::dup(c);
    const auto lanes = [=](int i) { L::store(out + i, L::max(L::load(a + i), L::dup(c))); };
    for (int i = 0; i < nv; i += 4) {
        const typename R::F x = R::load(a + i);
        typename R::Check ok = R::ordered(x);
        if constexpr (kCheckSubnormals) {
            ok = R::both(ok, R::zero_or_at_least(x, kMinNormalBits));
        }
        if (R::all(ok)) {
            R::store(out + i, R::max(x, rc));
        } else {
            out_of_line(lanes, i);
        }
    }
}

// Scalar path: a[i] when a[i] >= c (so equal values give a[i]), else c.
template <class L>
int vec_max_scalar(const float *a, float *out, int n, float c) {
    const int nv = real_lanes(n);
    if constexpr (kHasIeee<L>) {
        if (c >= 0x1p-126f || (c == 0.0f && !std::signbit(c)) || (c <= -0x1p-126f)) {
            if (c >= 0x1p-126f) {
                vec_max_scalar_ordinary<L, false>(a, out, nv, c);
            } else {
                vec_max_scalar_ordinary<L, true>(a, out, nv, c);
            }
            vk_scalar::vec_max_scalar(a + nv, out + nv, n - nv, c);
            return 0;
        }
    }
    const typename L::F vc = L::dup(c);
    for (int i = 0; i < nv; i += 4) {
        L::store(out + i, L::max(L::load(a + i), vc));
    }
    vk_scalar::vec_max_scalar(a + nv, out + nv, n - nv, c);
    return 0;
}

// t*x + (1 - t)*y with 1 - t formed once. Lanes add the two rounded products
// (1 - t)*y and t*x; the scalar path starts from t*x and adds (1 - t)*y.
template <class X>
typename X::F blend_step(typename X::F vt, typename X::F vu, typename X::F vx, typename X::F vy) {
    return X::add(X::mul(vu, vy), X::mul(vt, vx));
}

// Blend factors for ordinary lanes: zero or normal, at most 1 in magnitude.
inline bool ordinary_factor(float c) {
    return std::fabs(c) <= 1.0f && (c == 0.0f || std::fabs(c) >= 0x1p-126f);
}
inline bool ordinary_factors(float t, float u) { return ordinary_factor(t) && ordinary_factor(u); }

// Ordinary blend lanes, with ordinary factors: the result zero or at least
// 2^-100 in magnitude, and not NaN (sum_ordinary). Each product is the
// lane's, or one the lane makes a zero of its sign (a subnormal operand times
// a factor of at most 1, or an exact product below 2^-126) that is at most
// 2^-126 in magnitude.
template <class R>
typename R::Check blend_ordinary(typename R::F r) {
    return R::both(sum_ordinary<R>(r), R::ordered(r));
}

template <class L, bool kUnflushed>
void vec_blend_lanes(const float *x, const float *y, float *out, int nv, float t, float u) {
    const typename L::F vt = L::dup(t);
    const typename L::F vu = L::dup(u);
    for (int i = 0; i < nv; i += 4) {
        typename L::F vy;
        typename L::F vx;
        if constexpr (kUnflushed) {
            vy = L::load_unflushed(y + i);
            vx = L::load_unflushed(x + i);
        } else {
            vy = L::load(y + i);
            vx = L::load(x + i);
        }
        L::store(out + i, blend_step<L>(vt, vu, vx, vy));
    }
}

template <class L>
void vec_blend_ordinary(const float *x, const float *y, float *out, int nv, float t, float u) {
    using R = typename L::Ieee;
    const typename R::F rt = R::dup(t);
    const typename R::F ru = R::dup(u);
    for (int i = 0; i < nv; i += 4) {
        const typename R::F rx = R::load(x + i);
        const typename R::F ry = R::load(y + i);
        const typename R::F r = blend_step<R>(rt, ru, rx, ry);
        if (R::all(blend_ordinary<R>(r))) {
            R::store(out + i, r);
        } else {
            out_of_line([=](int j) { vec_blend_lanes<L, false>(x + j, y + j, out + j, 4, t, u); }, i);
        }
    }
}

template <class L>
int vec_blend(const float *x, const float *y, float *out, int n, float t) {
    const int nv = real_lanes(n);
    const float u = 1.0f - t;
    if constexpr (kHasIeee<L>) {
        if (ordinary_factors(t, u)) {
            vec_blend_ordinary<L>(x, y, out, nv, t, u);
            vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
            return 0;
        }
    }
    if constexpr (L::kLoadsFlush) {
        if (small_factors(t, u)) {
            vec_blend_lanes<L, true>(x, y, out, nv, t, u);
            vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
            return 0;
        }
    }
    vec_blend_lanes<L, false>(x, y, out, nv, t, u);
    vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
    return 0;
}

// w*x + (1 - w)*y with 1 - w formed as 1 + (-1)*w.
template <class X>
typename X::F blend_weighted_step(typename X::F one, typename X::F minus_one, typename X::F vw, typename X::F vx,
                                  typename X::F vy) {
    const typename X::F vu = X::add(one, X::mul(minus_one, vw));
    const typename X::F wx = X::mul(vw, vx);
    const typename X::F uy = X::mul(vu, vy);
    return X::add(wx, uy);
}

// Ordinary weighted blend lanes: 2^-20 <= |w| <= 1, x and y zero or at
// least 2^-60 in magnitude, and no NaN in the result. -w is exact, and
// u = 1 - w is zero or a multiple of 2^-43 at most 2 (w's unit in the last
// place is at least 2^-43). So w*x is zero or exactly at least 2^-80, u*y
// zero or at least 2^-103: neither is tiny, both round to multiples of
// 2^-126, and so does their sum, which is zero or at least 2^-126. A zero u
// gives a zero u*y of the sign the lane gives, and NaN for an infinite y,
// which takes the lane path like every NaN result.
template <class L>
void vec_blend_weighted_ordinary(const float *x, const float *y, const float *w, float *out, int nv) {
    using R = typename L::Ieee;
    const typename R::F one = R::dup(1.0f);
    const typename R::F minus_one = R::dup(-1.0f);
    const auto lanes = [=](int i) {
        L::store(out + i, blend_weighted_step<L>(L::dup(1.0f), L::dup(-1.0f), L::load(w + i), L::load(x + i),
                                                 L::load(y + i)));
    };
    for (int i = 0; i < nv; i += 4) {
        const typename R::F rw = R::load(w + i);
        const typename R::F rx = R::load(x + i);
        const typename R::F ry = R::load(y + i);
        const typename R::F r = blend_weighted_step<R>(one, minus_one, rw, rx, ry);
        const typename R::Check inputs = R::both(R::zero_or_at_least(rx, 0x21800000u /* 2^-60 */),
                                             R::zero_or_at_least(ry, 0x21800000u));
        if (R::all(R::both(R::both(R::within(rw, 0x35800000u /* 2^-20 */, 0x3F800000u /* 1 */), inputs),
                           R::ordered(r)))) {
            R::store(out + i, r);
        } else {
            out_of_line(lanes, i);
        }
    }
}

template <class L>
int vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n) {
    const int nv = real_lanes(n);
    if constexpr (kHasIeee<L>) {
        vec_blend_weighted_ordinary<L>(x, y, w, out, nv);
    } else {
        const typename L::F one = L::dup(1.0f);
        const typename L::F minus_one = L::dup(-1.0f);
        for (int i = 0; i < nv; i += 4) {
            L::store(out + i, blend_weighted_step<L>(one, minus_one, L::load(w + i), L::load(x + i), L::load(y + i)));
        }
    }
    vk_scalar::vec_blend_weighted(x + nv, y + nv, w + nv, out + nv, n - nv);
    return 0;
}

// Lanes: clamp to +-88.37626, split x = t*ln2 + r with t = floor(x*log2e + 0.5),
// a degree-5 polynomial in r, and the scale 2^t built in the exponent field.
// t = -127 gives a zero exponent field, hence 0. Scalar path: expf.
template <class X>
struct ExpLanes {
    using F = typename X::F;
    F log2e = X::dup(1.442695f);
    F half = X::dup(0.5f);
    F one = X::dup(1.0f);
    F ln2 = X::dup(0.6931472f);
    F c0 = X::dup(1.9875691e-4f);
    F c1 = X::dup(1.3981999e-3f);
    F c2 = X::dup(8.333452e-3f);
    F c3 = X::dup(4.1665796e-2f);
    F c4 = X::dup(0.16666666f);
    F c5 = X::dup(0.5f);
    typename X::I bias = X::dup_int(127);

    // e^x of clamped lanes.
    F operator()(F x) const {
        const F f = X::add(X::mul(x, log2e), half);
        F t = X::to_float(X::to_int(f));
        t = X::sub(t, X::keep_where(one, X::greater(t, f)));
        const F r = X::sub(x, X::mul(t, ln2));
        F p = c0;
        p = X::add(X::mul(p, r), c1);
        p = X::add(X::mul(p, r), c2);
        p = X::add(X::mul(p, r), c3);
        p = X::add(X::mul(p, r), c4);
        p = X::add(X::mul(p, r), c5);
        const F y = X::add(X::mul(p, X::mul(r, r)), r);
        const F s = X::shift_to_exponent(X::add_int(X::to_int(t), bias));
        return X::add(X::mul(y, s), s);
    }
};

// Forced inline: on lane types without a twin this is the whole kernel.
template <class L>
[[gnu::always_inline]] inline void vec_exp_lanes(const float *a, float *out, int nv) {
    using F = typename L::F;
    const F hi = L::dup(88.3762626647949f);
    const F lo = L::dup(-88.3762626647949f);
    const ExpLanes<L> e;
    for (int i = 0; i < nv; i += 4) {
        F x = L::load(a + i);
        x = L::min(x, hi);
        x = L::max(x, lo);
        L::store(out + i, e(x));
    }
}

// Ordinary exponential lanes: x zero or 2^-30 <= |x| <= 64. The clamp
// changes nothing; f lies in [-92.4, 92.9], so t is an integer in
// [-93, 93] and 2^t is normal; t*ln2 is zero or at least 0.69. The
// reduced r is x - t*ln2, a difference of two floats that are zero or at
// least 2^-30 in magnitude, so it is zero or a multiple of 2^-53 (and at
// most 0.35); every partial result of the polynomial is then zero or far
// above 2^-126 (r*r >= 2^-106, each p within 2^-2 of its constant, |y| at
// least 0.8|r|). y*2^t is zero or at least 2^-112: for x below -32 r is a
// multiple of 2^-19 and 2^t >= 2^-93, and for larger x 2^t only grows. The
// result 2^t*(1 + y) lies in [2^-94, 2^94]: no lane is tiny, none is NaN.
template <class L>
void vec_exp_ordinary(const float *a, float *out, int nv) {
    using R = typename L::Ieee;
    const ExpLanes<R> e;
    for (int i = 0; i < nv; i += 4) {
        const typename R::F x = R::load(a + i);
        if (R::all(R::both(R::at_most(x, 0x42800000u /* 64 */), R::zero_or_at_least(x, 0x30800000u /* 2^-30 */)))) {
            R::store(out + i, e(x));
        } else {
            out_of_line([=](int j) { vec_exp_lanes<L>(a + j, out + j, 4); }, i);
        }
    }
}

template <class L>
int vec_exp(const float *a, float *out, int n) {
    const int nv = real_lanes(n);
    if constexpr (kHasIeee<L>) {
        vec_exp_ordinary<L>(a, out, nv);
    } else {
        vec_exp_lanes<L>(a, out, nv);
    }
    vk_scalar::vec_exp(a + nv, out + nv, n - nv);
    return 0;
}

// Lanes: e = rsqrt estimate(x), q = e*x, sqrt = q*(3 - q*e)/2. Where x is
// zero (subnormals included) e is replaced by +0, so the lane gives a zero
// of x's sign instead of infinity times zero. Scalar path: sqrtf.
template <class X>
typename X::F sqrt_step(typename X::F x, typename X::F zero) {
    const typename X::F e = X::clear_where(X::rsqrt_estimate(x), X::equal(x, zero));
    const typename X::F q = X::mul(e, x);
    return X::mul(q, X::rsqrt_step(q, e));
}

// Ordinary square-root lanes: x +-0 or a positive normal. A zero gives e = +0,
// q = x, the step 1.5 and the zero x. A normal x gives an estimate with
// exponent floor((380 - e)/2) in 63..189, q = e*x within 2^-7 of sqrt(x)
// (between 2^-64 and 2^65), q*e within 2^-7 of 1 and a step near 1: all
// normal and far from tiny, none NaN.
template <class L>
void vec_sqrt_ordinary(const float *a, float *out, int nv) {
    using R = typename L::Ieee;
    const typename R::F zero = R::dup(0.0f);
    const auto lanes = [=](int i) { L::store(out + i, sqrt_step<L>(L::load(a + i), L::dup(0.0f))); };
    for (int i = 0; i < nv; i += 4) {
        const typename R::F x = R::load(a + i);
        if (R::all(R::zero_or_positive_within(x, kMinNormalBits, 0x7F7FFFFFu /* the largest float */))) {
            R::store(out + i, sqrt_step<R>(x, zero));
        } else {
            out_of_line(lanes, i);
        }
    }
}

template <class L>
int vec_sqrt(const float *a, float *out, int n) {
    using F = typename L::F;
    const int nv = real_lanes(n);
    if constexpr (kHasIeee<L>) {
        vec_sqrt_ordinary<L>(a, out, nv);
    } else {
        const F zero = L::dup(0.0f);
        for (int i = 0; i < nv; i += 4) {
            L::store(out + i, sqrt_step<L>(L::load(a + i), zero));
        }
    }
    vk_scalar::vec_sqrt(a + nv, out + nv, n - nv);
    return 0;
}

// *out = 0, then the four lane sums added in lane order, then the remaining
// products one by one.
template <class L>
int vec_dot(const float *a, const float *b, float *out, int n) {
    const int nv = real_lanes(n);
    typename L::F acc = L::dup(0.0f);
    for (int i = 0; i < nv; i += 4) {
        acc = L::add(acc, L::mul(L::load(a + i), L::load(b + i)));
    }
    *out = 0.0f;
    *out += lane_sum<L>(acc);
    *out = vk_scalar::accumulate_products(a + nv, b + nv, n - nv, *out);
    return 0;
}

// out[i] = sum over j < nb of a[i+j]*b[j] for i = 0 .. na+nb-2; each output
// summed like vec_dot over its taps. Reads a[0 .. na+2*nb-3].
template <class X>
void correlate_outputs(const float *a, const float *b, int nout, int nb, float *out) {
    const int tv = real_lanes(nb);
    for (int i = 0; i < nout; ++i) {
        const float *ai = a + i;
        typename X::F acc = X::dup(0.0f);
        for (int j = 0; j < tv; j += 4) {
            acc = X::add(acc, X::mul(X::load(ai + j), X::load(b + j)));
        }
        float sum = 0.0f;
        sum += lane_sum<X>(acc);
        out[i] = vk_scalar::accumulate_products(ai + tv, b + tv, nb - tv, sum);
    }
}

// Whether every element of x[0 .. n-1] (n >= 4) is zero or within
// [2^-40, 2^40] in magnitude, in blocks of four, the last one overlapping.
template <class R>
bool ordinary_array(const float *x, int n) {
    const auto block = [](const float *p) {
        const typename R::F v = R::load(p);
        return R::both(R::zero_or_at_least(v, 0x2B800000u /* 2^-40 */), R::at_most(v, 0x53800000u /* 2^40 */));
    };
    typename R::Check ok = block(x + n - 4);
    for (int i = 0; i + 4 <= n; i += 4) {
        ok = R::both(ok, block(x + i));
    }
    return R::all(ok);
}

// Ordinary correlation: every element the lanes read, of a and of b, zero
// or within [2^-40, 2^40] in magnitude. Each product is then zero or within
// [2^-80, 2^80] exactly, a rounded multiple of 2^-103; so is every lane sum
// of such products, which is zero or at least 2^-103 and finite: nothing
// tiny, no NaN, for every output at once.
template <class L>
int vec_correlate(const float *a, const float *b, int na, int nb, float *out) {
    const int nout = na + nb - 1;
    if constexpr (kHasIeee<L>) {
        using R = typename L::Ieee;
        const int tv = real_lanes(nb);
        if (nout > 0 && tv > 0 && ordinary_array<R>(a, nout + tv - 1) && ordinary_array<R>(b, tv)) {
            correlate_outputs<R>(a, b, nout, nb, out);
            return 0;
        }
    }
    correlate_outputs<L>(a, b, nout, nb, out);
    return 0;
}

// out[k] = re^2 + im^2, n/2 values.
template <class X>
typename X::F power_step(typename X::F re, typename X::F im) {
    return X::add(X::mul(re, re), X::mul(im, im));
}

// Ordinary power lanes: both parts zero or at least 2^-63 in magnitude, and
// no NaN. Each square is then +0 or exactly at least 2^-126, and a sum of
// two such non-negative squares is +0 or normal; infinities and overflows
// give infinity alike.
template <class R>
bool power_ordinary(const float *a, float *out) {
    typename R::F re, im;
    R::load2(a, re, im);
    const typename R::F p = power_step<R>(re, im);
    const typename R::Check inputs =
        R::both(R::zero_or_at_least(re, 0x20000000u /* 2^-63 */), R::zero_or_at_least(im, 0x20000000u));
    if (!R::all(R::both(inputs, R::ordered(p)))) {
        return false;
    }
    R::store(out, p);
    return true;
}

template <class L>
int cvec_power(const float *a, float *out, int n) {
    const int nv = complex_lanes(n);
    const auto lanes = [=](int i) {
        typename L::F re, im;
        L::load2(a + i, re, im);
        L::store(out + i / 2, power_step<L>(re, im));
    };
    for (int i = 0; i < nv; i += 8) {
        if constexpr (kHasIeee<L>) {
            if (!power_ordinary<typename L::Ieee>(a + i, out + i / 2)) {
                out_of_line(lanes, i);
            }
        } else {
            lanes(i);
        }
    }
    vk_scalar::cvec_power(a + nv, out + nv / 2, n - nv);
    return 0;
}

// conj != 0: Re(a*b) = ar*br - ai*bi; conj == 0: Re(a*conj b) = ar*br + ai*bi.
template <class L>
int cvec_mul_re(const float *a, const float *b, float *out, int n, int conj) {
    const int nv = complex_lanes(n);
    for (int i = 0; i < nv; i += 8) {
        typename L::F ar, ai, br, bi;
        L::load2(a + i, ar, ai);
        L::load2(b + i, br, bi);
        const typename L::F rr = L::mul(ar, br);
        const typename L::F ii = L::mul(ai, bi);
        L::store(out + i / 2, conj != 0 ? L::sub(rr, ii) : L::add(rr, ii));
    }
    vk_scalar::cvec_mul_re(a + nv, b + nv, out + nv / 2, n - nv, conj);
    return 0;
}

// conj != 0: Im(a*b) = ar*bi + ai*br; conj == 0: Im(a*conj b) = ai*br - ar*bi.
template <class L>
int cvec_mul_im(const float *a, const float *b, float *out, int n, int conj) {
    const int nv = complex_lanes(n);
    for (int i = 0; i < nv; i += 8) {
        typename L::F ar, ai, br, bi;
        L::load2(a + i, ar, ai);
        L::load2(b + i, br, bi);
        const typename L::F ri = L::mul(ar, bi);
        const typename L::F ir = L::mul(ai, br);
        L::store(out + i / 2, conj != 0 ? L::add(ri, ir) : L::sub(ir, ri));
    }
    vk_scalar::cvec_mul_im(a + nv, b + nv, out + nv / 2, n - nv, conj);
    return 0;
}

// Both parts of a_k multiplied by the real g[k].
template <class L>
int cvec_mul_real(const float *a, const float *g, float *out, int n) {
    const int nv = complex_lanes(n);
    for (int i = 0; i < nv; i += 8) {
        typename L::F re, im;
        L::load2(a + i, re, im);
        const typename L::F vg = L::load(g + i / 2);
        L::store2(out + i, L::mul(re, vg), L::mul(im, vg));
    }
    vk_scalar::cvec_mul_real(a + nv, g + nv / 2, out + nv, n - nv);
    return 0;
}

// One lane of the twice refined reciprocal of d.
template <class L>
typename L::F recip_refined(typename L::F d) {
    const typename L::F r0 = L::recip_estimate(d);
    const typename L::F r1 = L::mul(r0, L::recip_step(d, r0));
    return L::mul(r1, L::recip_step(d, r1));
}

// Ordinary refined reciprocal lanes: d normal below 2^125 (see
// div_ordinary), which keeps r0, r1 and r2 normal, finite and far from tiny.
template <class R>
typename R::Check recip_ordinary(typename R::F d) {
    return R::within(d, kMinNormalBits, kRecipLimitBits);
}

// Ordinary lanes of cvec_div_real: d as in recip_ordinary, both parts zero
// or normal (a subnormal part times a large r2 could be normal where the
// lane reads the part as zero), both products zero or above 2^-126 (so not
// tiny; a zero is an exact zero or an underflow, a zero of its sign in the
// lane too), and no NaN.
template <class R>
bool div_real_ordinary(const float *a, const float *d, float *out) {
    typename R::F re, im;
    R::load2(a, re, im);
    const typename R::F vd = R::load(d);
    const typename R::F r2 = recip_refined<R>(vd);
    const typename R::F pre = R::mul(re, r2);
    const typename R::F pim = R::mul(im, r2);
    const typename R::Check parts =
        R::both(R::zero_or_at_least(re, kMinNormalBits), R::zero_or_at_least(im, kMinNormalBits));
    const typename R::Check products =
        R::both(R::zero_or_at_least(pre, kAboveMinNormalBits), R::zero_or_at_least(pim, kAboveMinNormalBits));
    // A NaN in either product makes the sum NaN (so do opposite
    // infinities, which merely take the lane path).
    const typename R::Check ok =
        R::both(R::both(recip_ordinary<R>(vd), parts), R::both(products, R::ordered(R::add(pre, pim))));
    if (!R::all(ok)) {
        return false;
    }
    R::store2(out, pre, pim);
    return true;
}

// Both parts of a_k divided by the real d[k]: lanes multiply by the twice
// refined reciprocal, the scalar path divides.
template <class L>
int cvec_div_real(const float *a, const float *d, float *out, int n) {
    const int nv = complex_lanes(n);
    const auto lanes = [=](int i) {
        typename L::F re, im;
        L::load2(a + i, re, im);
        const typename L::F r2 = recip_refined<L>(L::load(d + i / 2));
        L::store2(out + i, L::mul(re, r2), L::mul(im, r2));
    };
    for (int i = 0; i < nv; i += 8) {
        if constexpr (kHasIeee<L>) {
            if (!div_real_ordinary<typename L::Ieee>(a + i, d + i / 2, out + i)) {
                out_of_line(lanes, i);
            }
        } else {
            lanes(i);
        }
    }
    vk_scalar::cvec_div_real(a + nv, d + nv / 2, out + nv, n - nv);
    return 0;
}

template <class L>
int cvec_add(const float *a, const float *b, float *out, int n) {
    const int nv = complex_lanes(n);
    for (int i = 0; i < nv; i += 8) {
        typename L::F ar, ai, br, bi;
        L::load2(a + i, ar, ai);
        L::load2(b + i, br, bi);
        L::store2(out + i, L::add(ar, br), L::add(ai, bi));
    }
    vk_scalar::vec_add(a + nv, b + nv, out + nv, n - nv);
    return 0;
}

template <class L, bool kUnflushed>
void cvec_scale_lanes(const float *a, float *out, int nv, float s) {
    const typename L::F vs = L::dup(s);
    for (int i = 0; i < nv; i += 8) {
        typename L::F re, im;
        if constexpr (kUnflushed) {
            L::load2_unflushed(a + i, re, im);
        } else {
            L::load2(a + i, re, im);
        }
        L::store2(out + i, L::mul(re, vs), L::mul(im, vs));
    }
}

// cvec_scale and cvec_blend run mostly on 4x4 matrices (32 floats), with no
// rest for the scalar path: the call is skipped then.
template <class L>
int cvec_scale(const float *a, float *out, int n, float s) {
    const int nv = complex_lanes(n);
    if constexpr (L::kLoadsFlush) {
        if (small_factor(s)) {
            cvec_scale_lanes<L, true>(a, out, nv, s);
            if (nv < n) {
                vk_scalar::cvec_scale(a + nv, out + nv, n - nv, s);
            }
            return 0;
        }
    }
    cvec_scale_lanes<L, false>(a, out, nv, s);
    if (nv < n) {
        vk_scalar::cvec_scale(a + nv, out + nv, n - nv, s);
    }
    return 0;
}

// Float by float as vec_blend.
template <class L, bool kUnflushed>
void cvec_blend_lanes(const float *x, const float *y, float *out, int nv, float t, float u) {
    using F = typename L::F;
    const F vt = L::dup(t);
    const F vu = L::dup(u);
    for (int i = 0; i < nv; i += 8) {
        F xr, xi, yr, yi;
        if constexpr (kUnflushed) {
            L::load2_unflushed(x + i, xr, xi);
            L::load2_unflushed(y + i, yr, yi);
        } else {
            L::load2(x + i, xr, xi);
            L::load2(y + i, yr, yi);
        }
        L::store2(out + i, blend_step<L>(vt, vu, xr, yr), blend_step<L>(vt, vu, xi, yi));
    }
}

// Ordinary lanes as in vec_blend_ordinary.
template <class L>
void cvec_blend_ordinary(const float *x, const float *y, float *out, int nv, float t, float u) {
    using R = typename L::Ieee;
    const typename R::F rt = R::dup(t);
    const typename R::F ru = R::dup(u);
    for (int i = 0; i < nv; i += 8) {
        typename R::F xr, xi, yr, yi;
        R::load2(x + i, xr, xi);
        R::load2(y + i, yr, yi);
        const typename R::F re = blend_step<R>(rt, ru, xr, yr);
        const typename R::F im = blend_step<R>(rt, ru, xi, yi);
        // A NaN in either part makes their sum NaN (so do opposite
        // infinities, which merely take the lane path).
        const typename R::Check parts = R::both(sum_ordinary<R>(re), sum_ordinary<R>(im));
        if (R::all(R::both(parts, R::ordered(R::add(re, im))))) {
            R::store2(out + i, re, im);
        } else {
            out_of_line([=](int j) { cvec_blend_lanes<L, false>(x + j, y + j, out + j, 8, t, u); }, i);
        }
    }
}

template <class L>
int cvec_blend(const float *x, const float *y, float *out, int n, float t) {
    const int nv = complex_lanes(n);
    const float u = 1.0f - t;
    if constexpr (kHasIeee<L>) {
        if (ordinary_factors(t, u)) {
            cvec_blend_ordinary<L>(x, y, out, nv, t, u);
            if (nv < n) {
                vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
            }
            return 0;
        }
    }
    if constexpr (L::kLoadsFlush) {
        if (small_factors(t, u)) {
            cvec_blend_lanes<L, true>(x, y, out, nv, t, u);
            if (nv < n) {
                vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
            }
            return 0;
        }
    }
    cvec_blend_lanes<L, false>(x, y, out, nv, t, u);
    if (nv < n) {
        vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
    }
    return 0;
}

// out[2k] = re[k], out[2k+1] = im[k] for k < m.
template <class L>
int cvec_pack(const float *re, const float *im, float *out, int m) {
    const int mv = real_lanes(m);
    for (int k = 0; k < mv; k += 4) {
        L::store2(out + 2 * k, L::load(re + k), L::load(im + k));
    }
    vk_scalar::cvec_pack(re + mv, im + mv, out + 2 * mv, m - mv);
    return 0;
}

template <class L>
float lane_recip_refined(float d) {
    float l[4];
    if constexpr (kHasIeee<L>) {
        // Ordinary as in recip_ordinary: normal below 2^125.
        const float m = std::fabs(d);
        if (m >= 0x1p-126f && m < 0x1p125f) {
            using R = typename L::Ieee;
            R::store(l, recip_refined<R>(R::dup(d)));
            return l[0];
        }
    }
    L::store(l, recip_refined<L>(L::dup(d)));
    return l[0];
}

// lane_recip_refined of every element: all of them in lanes, the last
// n mod 4 through a block padded with ones.
template <class L>
int vec_recip_refined(const float *d, float *out, int n) {
    if (n <= 0) {
        return 0;
    }
    const int nv = real_lanes(n);
    const auto lanes = [=](int i) { L::store(out + i, recip_refined<L>(L::load(d + i))); };
    for (int i = 0; i < nv; i += 4) {
        if constexpr (kHasIeee<L>) {
            using R = typename L::Ieee;
            const typename R::F vd = R::load(d + i);
            if (R::all(recip_ordinary<R>(vd))) {
                R::store(out + i, recip_refined<R>(vd));
            } else {
                out_of_line(lanes, i);
            }
        } else {
            lanes(i);
        }
    }
    if (nv < n) {
        float block[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const std::size_t bytes = static_cast<std::size_t>(n - nv) * sizeof(float);
        std::memcpy(block, d + nv, bytes);
        L::store(block, recip_refined<L>(L::load(block)));
        std::memcpy(out + nv, block, bytes);
    }
    return 0;
}

} // namespace vk_body
