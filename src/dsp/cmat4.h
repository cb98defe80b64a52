// Complex 4x4 matrices, row-major, real and imaginary parts interleaved:
// element (i, j) at re[2*(4*i+j)], im[2*(4*i+j)+1]. 128 bytes.
#pragma once

struct CMat4 {
    float element[32];
};

// Index of the real part of element (i, j); the imaginary part follows it.
inline int re_at(int i, int j) { return 2 * (4 * i + j); }

// dst = inverse of src. src and dst may be the same matrix. The real part of
// src must be invertible (the callers pass Hermitian matrices with loading).
void cmat_inv_4x4(const CMat4 *src, CMat4 *dst);

// dst = p * q. Any of the three may coincide.
void cmat_mul_4x4(const CMat4 *p, const CMat4 *q, CMat4 *dst);
