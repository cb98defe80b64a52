// The bodies of cmat4_batch.h, written once over a four-lane type Q with the
// arithmetic of the target's real matrix layer (mat4_real.h): NEON lanes on
// the ARM target, plain IEEE lanes elsewhere. Q::F carries the operators
// + - * and unary -, each one rounding of that arithmetic, and flip_sign (the
// sign bits flipped, as unary - does); Q supplies load, store, dup, mla and
// mls (acc + a*b and acc - a*b, the product rounded before the sum, as the
// vector unit's multiply-accumulate does), mul_lane (a vector times one lane
// of another), load2 and store2 (four complex values to and from two vectors
// of real and imaginary parts), transpose (of four vectors as the rows of a
// 4x4 block), det_or_one (each lane of a determinant, or 1 where its
// magnitude is below a bound) and recip_once (the inverse's refined
// reciprocal estimate).
//
// The real 4x4 work keeps the memory view and the operation order of the real
// layer element by element, so every lane gives the bits of one call of the
// real layer: the inverse sees element (r, c) of a matrix as m[4*c + r], as
// the real layer does, and an entry of the row-major product x*y (requested
// from the real layer as mul(y, x)) sums k = 0..3 in order of
// x[4*i + k] * y[4*k + j], as its multiply-accumulate chain does. The
// matrices of four bins are held as 16 vectors, one per element, each lane
// one bin, so the products need no per-bin layout.
#pragma once

#include <cmath>

#include "dsp/cmat4_batch.h"

namespace cmat_body {

template <class Q>
struct Real4 {
    typename Q::F m[16];
};

// A compiler barrier: memory is read again after it, so inputs are loaded
// where they are used instead of being held (and spilled) across a pass.
inline void reload_after() { asm volatile("" ::: "memory"); }

// Row i of the row-major product x*y: xi holds x's row, out gets the row,
// each entry summed over k in order (y read row by row).
template <class Q>
inline void row_times(const typename Q::F xi[4], const Real4<Q> &y, typename Q::F out[4]) {
    for (int j = 0; j < 4; ++j) out[j] = xi[0] * y.m[j];
    for (int k = 1; k < 4; ++k) {
        for (int j = 0; j < 4; ++j) out[j] = Q::mla(out[j], xi[k], y.m[4 * k + j]);
    }
}

// Below this magnitude the determinant is taken as 1.
constexpr float kSmallestDeterminant = 1e-12f;

// a*b - c*d and a*b - c*d + e*f, each product rounded, then each sum.
template <class Q>
inline typename Q::F ab_cd(typename Q::F a, typename Q::F b, typename Q::F c, typename Q::F d) {
    return Q::mls(a * b, c, d);
}
template <class Q>
inline typename Q::F ab_cd_ef(typename Q::F a, typename Q::F b, typename Q::F c, typename Q::F d, typename Q::F e,
                              typename Q::F f) {
    return Q::mla(Q::mls(a * b, c, d), e, f);
}

// The inverse of the real layer: cofactors from 3x3 determinants expanded
// along their first row, the determinant (replaced by 1 below 1e-12 in
// magnitude) and its reciprocal estimate refined once. The entries are
// formed in three passes by the 2x2 minors they share (rows 2 and 3, then
// 1 and 3, then 1 and 2), each pass reading its inputs anew, so that one
// pass's values fit the vector registers.
template <class Q>
void inv(const Real4<Q> &src, Real4<Q> &dst) {
    using F = typename Q::F;
    const F *m = src.m;
    F *o = dst.m;
    F k;
    {
        const F a20 = m[2], a21 = m[6], a22 = m[10], a23 = m[14];
        const F a30 = m[3], a31 = m[7], a32 = m[11], a33 = m[15];
        // The minors of rows 2 and 3, before rows 0 and 1 are read.
        const F d2233 = ab_cd<Q>(a22, a33, a32, a23), d2133 = ab_cd<Q>(a21, a33, a31, a23),
                d2132 = ab_cd<Q>(a21, a32, a22, a31);
        const F d2033 = ab_cd<Q>(a20, a33, a30, a23), d2032 = ab_cd<Q>(a20, a32, a22, a30),
                d2031 = ab_cd<Q>(a20, a31, a21, a30);
        const F e2230 = ab_cd<Q>(a22, a30, a20, a32), e2231 = ab_cd<Q>(a22, a31, a21, a32),
                e2130 = ab_cd<Q>(a21, a30, a20, a31);
        reload_after();
        const F a10 = m[1], a11 = m[5], a12 = m[9], a13 = m[13];
        const F m00 = ab_cd_ef<Q>(a11, d2233, a12, d2133, a13, d2132);
        const F m01 = ab_cd_ef<Q>(a10, d2233, a12, d2033, a13, d2032);
        const F m02 = ab_cd_ef<Q>(a10, d2133, a11, d2033, a13, d2031);
        const F m03 = ab_cd_ef<Q>(a10, d2132, a11, d2032, a12, d2031);
        const F a00 = m[0], a01 = m[4], a02 = m[8], a03 = m[12];
        const F det = Q::mls(Q::mla(Q::mls(a00 * m00, a01, m01), a02, m02), a03, m03);
        k = Q::recip_once(Q::det_or_one(det, kSmallestDeterminant));

        o[0] = m00 * k;
        o[1] = ab_cd_ef<Q>(a12, d2033, a10, d2233, a13, e2230) * k;
        o[2] = m02 * k;
        o[3] = ab_cd_ef<Q>(a11, d2032, a10, d2132, a12, e2130) * k;

        o[4] = ab_cd_ef<Q>(a02, d2133, a01, d2233, a03, e2231) * k;
        o[5] = ab_cd_ef<Q>(a00, d2233, a02, d2033, a03, d2032) * k;
        o[6] = ab_cd_ef<Q>(a01, d2033, a00, d2133, a03, e2130) * k;
        o[7] = ab_cd_ef<Q>(a00, d2132, a01, d2032, a02, d2031) * k;
    }
    reload_after();
    {
        const F a10 = m[1], a11 = m[5], a12 = m[9], a13 = m[13];
        const F a30 = m[3], a31 = m[7], a32 = m[11], a33 = m[15];
        // The minors of rows 1 and 3, before row 0 is read.
        const F f1233 = ab_cd<Q>(a12, a33, a32, a13), f1133 = ab_cd<Q>(a11, a33, a31, a13),
                f1132 = ab_cd<Q>(a11, a32, a12, a31);
        const F f1033 = ab_cd<Q>(a10, a33, a30, a13), f1031 = ab_cd<Q>(a10, a31, a11, a30),
                f1032 = ab_cd<Q>(a10, a32, a30, a12);
        const F g1230 = ab_cd<Q>(a12, a30, a10, a32), g1130 = ab_cd<Q>(a11, a30, a10, a31);
        reload_after();
        const F a00 = m[0], a01 = m[4], a02 = m[8], a03 = m[12];
        o[8] = ab_cd_ef<Q>(a01, f1233, a02, f1133, a03, f1132) * k;
        o[9] = ab_cd_ef<Q>(a02, f1033, a00, f1233, a03, g1230) * k;
        o[10] = ab_cd_ef<Q>(a00, f1133, a01, f1033, a03, f1031) * k;
        o[11] = ab_cd_ef<Q>(a01, f1032, a00, f1132, a02, g1130) * k;
    }
    reload_after();
    {
        const F a10 = m[1], a11 = m[5], a12 = m[9], a13 = m[13];
        const F a20 = m[2], a21 = m[6], a22 = m[10], a23 = m[14];
        // The minors of rows 1 and 2, before row 0 is read.
        const F h1123 = ab_cd<Q>(a11, a23, a21, a13), h1223 = ab_cd<Q>(a12, a23, a22, a13),
                h1023 = ab_cd<Q>(a10, a23, a20, a13);
        const F h1022 = ab_cd<Q>(a10, a22, a12, a20), h1122 = ab_cd<Q>(a11, a22, a21, a12),
                h1021 = ab_cd<Q>(a10, a21, a11, a20);
        const F i1221 = ab_cd<Q>(a12, a21, a11, a22), i1120 = ab_cd<Q>(a11, a20, a10, a21);
        reload_after();
        const F a00 = m[0], a01 = m[4], a02 = m[8], a03 = m[12];
        o[12] = ab_cd_ef<Q>(a02, h1123, a01, h1223, a03, i1221) * k;
        o[13] = ab_cd_ef<Q>(a00, h1223, a02, h1023, a03, h1022) * k;
        o[14] = ab_cd_ef<Q>(a01, h1023, a00, h1123, a03, i1120) * k;
        o[15] = ab_cd_ef<Q>(a00, h1122, a01, h1022, a02, h1021) * k;
    }
}

// The weight solve's terms for four bins; see cmat4_batch.h.
//   M^-1 = X + jY: Ai = A^-1, P = B Ai, X = (A + P B)^-1, Y = -(X P), the
//   product B Ai formed once (the full kernel forms it twice, same bits).
//   t_i = (T1 - T2) + j(T4 + T3) with T1 = sum_k d_re(k) X(i,k),
//   T2 = sum_k d_im(k) Y(i,k), T3 = sum_k d_re(k) Y(i,k), T4 = sum_k d_im(k) X(i,k).
//   u_j = row 0 of d^H M^-1, then v = u d in the same pattern.
// Every matrix is held element-wise (lane b of vector 4r + j is element
// (r, j) of bin b), and each pass reads its inputs anew from memory.
template <class Q>
void solve_terms_x4(const CMat4 *const mats[4], const float *loading, const float *const d[4], float t[4][8],
                    float v[4][2]) {
    using F = typename Q::F;
    Real4<Q> a, b, ai, p, sum, x, y;
    for (int r = 0; r < 4; ++r) {
        F re[4], im[4];
        for (int bin = 0; bin < 4; ++bin) Q::load2(mats[bin]->element + 8 * r, re[bin], im[bin]);
        Q::transpose(re[0], re[1], re[2], re[3]);
        Q::transpose(im[0], im[1], im[2], im[3]);
        for (int j = 0; j < 4; ++j) {
            a.m[4 * r + j] = re[j];
            b.m[4 * r + j] = im[j];
        }
    }
    if (loading != nullptr) {
        // The loaded diagonal in scalar arithmetic, element (r, r) of the bins.
        for (int r = 0; r < 4; ++r) {
            float diag[4];
            for (int bin = 0; bin < 4; ++bin) diag[bin] = mats[bin]->element[re_at(r, r)] + loading[bin];
            a.m[5 * r] = Q::load(diag);
        }
    }

    // P = B Ai, S = A + P B, X = S^-1, row by row.
    inv<Q>(a, ai);
    reload_after();
    for (int i = 0; i < 4; ++i) {
        const F bi[4] = {b.m[4 * i], b.m[4 * i + 1], b.m[4 * i + 2], b.m[4 * i + 3]};
        F pi[4], pbi[4];
        row_times<Q>(bi, ai, pi);
        for (int j = 0; j < 4; ++j) p.m[4 * i + j] = pi[j];
        row_times<Q>(pi, b, pbi);
        for (int j = 0; j < 4; ++j) sum.m[4 * i + j] = a.m[4 * i + j] + pbi[j];
        reload_after();
    }
    inv<Q>(sum, x);
    reload_after();

    // The steering vectors element-wise, read only from here on.
    F dr[4], di[4];
    for (int bin = 0; bin < 4; ++bin) Q::load2(d[bin], dr[bin], di[bin]);
    Q::transpose(dr[0], dr[1], dr[2], dr[3]);
    Q::transpose(di[0], di[1], di[2], di[3]);
    Real4<Q> dv;
    for (int k = 0; k < 4; ++k) {
        dv.m[k] = dr[k];
        dv.m[4 + k] = di[k];
        dv.m[8 + k] = flip_sign(di[k]);
    }
    reload_after();

    // Y = -(X P) row by row, and with it row i of M^-1 D's column 0 (an
    // entry of the product sums q[4k] * p[4i + k]).
    F tr[4], ti[4];
    for (int i = 0; i < 4; ++i) {
        const F xi[4] = {x.m[4 * i], x.m[4 * i + 1], x.m[4 * i + 2], x.m[4 * i + 3]};
        F yi[4];
        row_times<Q>(xi, p, yi);
        for (int j = 0; j < 4; ++j) {
            yi[j] = flip_sign(yi[j]);
            y.m[4 * i + j] = yi[j];
        }
        F t1 = dv.m[0] * xi[0];
        F t2 = dv.m[4] * yi[0];
        F t3 = dv.m[0] * yi[0];
        F t4 = dv.m[4] * xi[0];
        for (int k = 1; k < 4; ++k) {
            t1 = Q::mla(t1, dv.m[k], xi[k]);
            t2 = Q::mla(t2, dv.m[4 + k], yi[k]);
            t3 = Q::mla(t3, dv.m[k], yi[k]);
            t4 = Q::mla(t4, dv.m[4 + k], xi[k]);
        }
        tr[i] = t1 - t2;
        ti[i] = t4 + t3;
        reload_after();
    }
    Q::transpose(tr[0], tr[1], tr[2], tr[3]);
    Q::transpose(ti[0], ti[1], ti[2], ti[3]);
    for (int bin = 0; bin < 4; ++bin) Q::store2(t[bin], tr[bin], ti[bin]);
    reload_after();

    // Row 0 of E M^-1 with E = d^H in row 0 (an entry sums q[4k + j] * p[k]),
    // each entry u_j taken at once into element (0, 0) of (row 0) D, whose
    // sums run over j in the same order.
    F v1, v2, v3, v4;
    for (int j = 0; j < 4; ++j) {
        F u1 = x.m[j] * dv.m[0];
        F u2 = y.m[j] * dv.m[8];
        F u3 = x.m[j] * dv.m[8];
        F u4 = y.m[j] * dv.m[0];
        for (int k = 1; k < 4; ++k) {
            u1 = Q::mla(u1, x.m[4 * k + j], dv.m[k]);
            u2 = Q::mla(u2, y.m[4 * k + j], dv.m[8 + k]);
            u3 = Q::mla(u3, x.m[4 * k + j], dv.m[8 + k]);
            u4 = Q::mla(u4, y.m[4 * k + j], dv.m[k]);
        }
        const F ur = u1 - u2;
        const F ui = u4 + u3;
        if (j == 0) {
            v1 = dv.m[0] * ur;
            v2 = dv.m[4] * ui;
            v3 = dv.m[0] * ui;
            v4 = dv.m[4] * ur;
        } else {
            v1 = Q::mla(v1, dv.m[j], ur);
            v2 = Q::mla(v2, dv.m[4 + j], ui);
            v3 = Q::mla(v3, dv.m[j], ui);
            v4 = Q::mla(v4, dv.m[4 + j], ur);
        }
        reload_after();
    }
    float lanes[2][4];
    Q::store(lanes[0], v1 - v2);
    Q::store(lanes[1], v4 + v3);
    for (int bin = 0; bin < 4; ++bin) {
        v[bin][0] = lanes[0][bin];
        v[bin][1] = lanes[1][bin];
    }
}

// o = D E with z in column 0 of D and z^H in row 0 of E. Entry (i, j) of a
// real part product sums E(k, j) * D(i, k): the one product of row 0 and
// column 0, then three products of zeros (+0), whose sum leaves any value
// but -0, which becomes +0, as one addition of +0 does. Row i of o is formed
// as four lanes over j.
template <class Q, int I>
inline void outer_row(typename Q::F zr, typename Q::F zi, typename Q::F ci, typename Q::F zero, CMat4 *o) {
    // Row 0 of E: Re z (er = zr) and Im z^H (ei = ci); column 0 of D: z.
    const typename Q::F t1 = Q::template mul_lane<I>(zr, zr) + zero; // er * dr
    const typename Q::F t2 = Q::template mul_lane<I>(ci, zi) + zero; // ei * di
    const typename Q::F t3 = Q::template mul_lane<I>(zr, zi) + zero; // er * di
    const typename Q::F t4 = Q::template mul_lane<I>(ci, zr) + zero; // ei * dr
    Q::store2(o->element + 8 * I, t1 - t2, t4 + t3);
}

template <class Q>
void outer(const float z[8], CMat4 *o) {
    using F = typename Q::F;
    const F zero = Q::dup(0.0f);
    F zr, zi;
    Q::load2(z, zr, zi);
    const F ci = flip_sign(zi);
    outer_row<Q, 0>(zr, zi, ci, zero, o);
    outer_row<Q, 1>(zr, zi, ci, zero, o);
    outer_row<Q, 2>(zr, zi, ci, zero, o);
    outer_row<Q, 3>(zr, zi, ci, zero, o);
}

} // namespace cmat_body
