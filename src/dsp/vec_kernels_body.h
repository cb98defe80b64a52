// The element-wise kernels, written once over a four-lane vector type L
// (NeonLanes on the ARM target, PortableLanes everywhere). Each kernel runs
// the lanes over the first 4*floor(n/4) elements (complex kernels: the first
// 8*floor(n/8) floats, four complex elements per step) and hands the rest to
// the shared scalar path (vec_kernels_scalar.h). Every step loads its inputs
// before it stores, so an output may be the same array as an input.
#pragma once

#include <cmath>

#include "dsp/vec_kernels_scalar.h"

namespace vk_body {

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

template <class L>
int vec_add(const float *a, const float *b, float *out, int n) {
    const int nv = real_lanes(n);
    for (int i = 0; i < nv; i += 4) {
        L::store(out + i, L::add(L::load(a + i), L::load(b + i)));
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

// Lanes: r0 = estimate(b), r1 = r0*(2 - b*r0), a/b = ((2 - b*r1)*a)*r1.
template <class L>
int vec_div(const float *a, const float *b, float *out, int n) {
    const int nv = real_lanes(n);
    for (int i = 0; i < nv; i += 4) {
        const typename L::F va = L::load(a + i);
        const typename L::F vb = L::load(b + i);
        const typename L::F r0 = L::recip_estimate(vb);
        const typename L::F r1 = L::mul(r0, L::recip_step(vb, r0));
        L::store(out + i, L::mul(L::mul(L::recip_step(vb, r1), va), r1));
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

template <class L>
int vec_scale(float *x, int n, float c) {
    const int nv = real_lanes(n);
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

// Scalar path: a[i] when a[i] >= c (so equal values give a[i]), else c.
template <class L>
int vec_max_scalar(const float *a, float *out, int n, float c) {
    const int nv = real_lanes(n);
    const typename L::F vc = L::dup(c);
    for (int i = 0; i < nv; i += 4) {
        L::store(out + i, L::max(L::load(a + i), vc));
    }
    vk_scalar::vec_max_scalar(a + nv, out + nv, n - nv, c);
    return 0;
}

// t*x + (1 - t)*y with 1 - t formed once. Lanes add the two rounded products
// (1 - t)*y and t*x; the scalar path starts from t*x and adds (1 - t)*y.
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
        L::store(out + i, L::add(L::mul(vu, vy), L::mul(vt, vx)));
    }
}

template <class L>
int vec_blend(const float *x, const float *y, float *out, int n, float t) {
    const int nv = real_lanes(n);
    const float u = 1.0f - t;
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
template <class L>
int vec_blend_weighted(const float *x, const float *y, const float *w, float *out, int n) {
    const int nv = real_lanes(n);
    const typename L::F one = L::dup(1.0f);
    const typename L::F minus_one = L::dup(-1.0f);
    for (int i = 0; i < nv; i += 4) {
        const typename L::F vw = L::load(w + i);
        const typename L::F vu = L::add(one, L::mul(minus_one, vw));
        const typename L::F wx = L::mul(vw, L::load(x + i));
        const typename L::F uy = L::mul(vu, L::load(y + i));
        L::store(out + i, L::add(wx, uy));
    }
    vk_scalar::vec_blend_weighted(x + nv, y + nv, w + nv, out + nv, n - nv);
    return 0;
}

// Lanes: clamp to +-88.37626, split x = t*ln2 + r with t = floor(x*log2e + 0.5),
// a degree-5 polynomial in r, and the scale 2^t built in the exponent field.
// t = -127 gives a zero exponent field, hence 0. Scalar path: expf.
template <class L>
int vec_exp(const float *a, float *out, int n) {
    using F = typename L::F;
    const int nv = real_lanes(n);
    const F hi = L::dup(88.3762626647949f);
    const F lo = L::dup(-88.3762626647949f);
    const F log2e = L::dup(1.442695f);
    const F half = L::dup(0.5f);
    const F one = L::dup(1.0f);
    const F ln2 = L::dup(0.6931472f);
    const F c0 = L::dup(1.9875691e-4f);
    const F c1 = L::dup(1.3981999e-3f);
    const F c2 = L::dup(8.333452e-3f);
    const F c3 = L::dup(4.1665796e-2f);
    const F c4 = L::dup(0.16666666f);
    const F c5 = L::dup(0.5f);
    const typename L::I bias = L::dup_int(127);
    for (int i = 0; i < nv; i += 4) {
        F x = L::load(a + i);
        x = L::min(x, hi);
        x = L::max(x, lo);
        const F f = L::add(L::mul(x, log2e), half);
        F t = L::to_float(L::to_int(f));
        t = L::sub(t, L::keep_where(one, L::greater(t, f)));
        const F r = L::sub(x, L::mul(t, ln2));
        F p = c0;
        p = L::add(L::mul(p, r), c1);
        p = L::add(L::mul(p, r), c2);
        p = L::add(L::mul(p, r), c3);
        p = L::add(L::mul(p, r), c4);
        p = L::add(L::mul(p, r), c5);
        const F y = L::add(L::mul(p, L::mul(r, r)), r);
        const F s = L::shift_to_exponent(L::add_int(L::to_int(t), bias));
        L::store(out + i, L::add(L::mul(y, s), s));
    }
    vk_scalar::vec_exp(a + nv, out + nv, n - nv);
    return 0;
}

// Lanes: e = rsqrt estimate(x), q = e*x, sqrt = q*(3 - q*e)/2. Where x is
// zero (subnormals included) e is replaced by +0, so the lane gives a zero
// of x's sign instead of infinity times zero. Scalar path: sqrtf.
template <class L>
int vec_sqrt(const float *a, float *out, int n) {
    using F = typename L::F;
    const int nv = real_lanes(n);
    const F zero = L::dup(0.0f);
    for (int i = 0; i < nv; i += 4) {
        const F x = L::load(a + i);
        const F e = L::clear_where(L::rsqrt_estimate(x), L::equal(x, zero));
        const F q = L::mul(e, x);
        L::store(out + i, L::mul(q, L::rsqrt_step(q, e)));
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
template <class L>
int vec_correlate(const float *a, const float *b, int na, int nb, float *out) {
    const int nout = na + nb - 1;
    const int tv = real_lanes(nb);
    for (int i = 0; i < nout; ++i) {
        const float *ai = a + i;
        typename L::F acc = L::dup(0.0f);
        for (int j = 0; j < tv; j += 4) {
            acc = L::add(acc, L::mul(L::load(ai + j), L::load(b + j)));
        }
        float sum = 0.0f;
        sum += lane_sum<L>(acc);
        out[i] = vk_scalar::accumulate_products(ai + tv, b + tv, nb - tv, sum);
    }
    return 0;
}

// out[k] = re^2 + im^2, n/2 values.
template <class L>
int cvec_power(const float *a, float *out, int n) {
    const int nv = complex_lanes(n);
    for (int i = 0; i < nv; i += 8) {
        typename L::F re, im;
        L::load2(a + i, re, im);
        L::store(out + i / 2, L::add(L::mul(re, re), L::mul(im, im)));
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

// Both parts of a_k divided by the real d[k]: lanes multiply by the twice
// refined reciprocal, the scalar path divides.
template <class L>
int cvec_div_real(const float *a, const float *d, float *out, int n) {
    const int nv = complex_lanes(n);
    for (int i = 0; i < nv; i += 8) {
        typename L::F re, im;
        L::load2(a + i, re, im);
        const typename L::F r2 = recip_refined<L>(L::load(d + i / 2));
        L::store2(out + i, L::mul(re, r2), L::mul(im, r2));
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

template <class L>
int cvec_scale(const float *a, float *out, int n, float s) {
    const int nv = complex_lanes(n);
    if constexpr (L::kLoadsFlush) {
        if (small_factor(s)) {
            cvec_scale_lanes<L, true>(a, out, nv, s);
            vk_scalar::cvec_scale(a + nv, out + nv, n - nv, s);
            return 0;
        }
    }
    cvec_scale_lanes<L, false>(a, out, nv, s);
    vk_scalar::cvec_scale(a + nv, out + nv, n - nv, s);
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
        const F re = L::add(L::mul(vu, yr), L::mul(vt, xr));
        const F im = L::add(L::mul(vu, yi), L::mul(vt, xi));
        L::store2(out + i, re, im);
    }
}

template <class L>
int cvec_blend(const float *x, const float *y, float *out, int n, float t) {
    const int nv = complex_lanes(n);
    const float u = 1.0f - t;
    if constexpr (L::kLoadsFlush) {
        if (small_factors(t, u)) {
            cvec_blend_lanes<L, true>(x, y, out, nv, t, u);
            vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
            return 0;
        }
    }
    cvec_blend_lanes<L, false>(x, y, out, nv, t, u);
    vk_scalar::vec_blend(x + nv, y + nv, out + nv, n - nv, t, u);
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
    L::store(l, recip_refined<L>(L::dup(d)));
    return l[0];
}

} // namespace vk_body
