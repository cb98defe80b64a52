// The complex matrix work of the weight solve and of the covariance snapshot,
// with only the entries their callers read. Every entry is formed by the same
// sequence of roundings as in the full kernels of cmat4.h on the same target
// (cmat_inv_4x4, then cmat_mul_4x4 on zero-padded columns and rows), so the
// results are the same bits; the work is a fraction.
#pragma once

#include "dsp/cmat4.h"

// For four matrices M_b and vectors d_b (interleaved re/im, four complex
// values each), b = 0..3: t_b = M_b^-1 d_b, as column 0 of the product of the
// inverse with d in column 0 of a zero matrix, and v_b = d_b^H M_b^-1 d_b,
// as element (0, 0) of (d^H in row 0) M^-1 (d in column 0). The four solves
// run side by side, one per vector lane. The matrices may repeat. With
// loading (four values, or null for none) M_b is m_b with loading[b] added to
// the real part of its diagonal, each sum one single-precision IEEE addition.
void cmat_solve_terms_x4(const CMat4 *const m[4], const float *loading, const float *const d[4], float t[4][8],
                         float v[4][2]);

// o = z z^H, as the product of z in column 0 and z^H in row 0 of two zero
// matrices (z^H: the imaginary parts with their signs flipped).
void cmat_outer(const float z[8], CMat4 *o);
