// The real 4x4 layer in plain IEEE code. Element (r, c) of the column-major
// view is m[4*c + r].
#include "dsp/mat4_real_portable.h"

#include <cmath>

#include "dsp/lane_arith.h"

namespace mat4_portable {

namespace {

// Below this magnitude the determinant is taken as 1.
constexpr float kSmallestDeterminant = 1e-12f;

float at(const Mat4 *x, int r, int c) { return x->m[4 * c + r]; }
void put(Mat4 *x, int r, int c, float v) { x->m[4 * c + r] = v; }

} // namespace

// Cofactors from 3x3 determinants, each expanded along its first row, and
// the inverse determinant the way the ARM routine forms it: a determinant
// below 1e-12 in magnitude is replaced by 1, and its reciprocal is the 8-bit
// estimate refined by one Newton-Raphson step. The operation order follows
// that routine, so both give the same bits (up to subnormal intermediates,
// which the vector unit flushes).
void inv(const Mat4 *src, Mat4 *dst) {
    const float a00 = at(src, 0, 0), a01 = at(src, 0, 1), a02 = at(src, 0, 2), a03 = at(src, 0, 3);
    const float a10 = at(src, 1, 0), a11 = at(src, 1, 1), a12 = at(src, 1, 2), a13 = at(src, 1, 3);
    const float a20 = at(src, 2, 0), a21 = at(src, 2, 1), a22 = at(src, 2, 2), a23 = at(src, 2, 3);
    const float a30 = at(src, 3, 0), a31 = at(src, 3, 1), a32 = at(src, 3, 2), a33 = at(src, 3, 3);

    // Minors of the first row.
    const float m00 = a11 * (a22 * a33 - a32 * a23) - a12 * (a21 * a33 - a31 * a23) + a13 * (a21 * a32 - a22 * a31);
    const float m01 = a10 * (a22 * a33 - a32 * a23) - a12 * (a20 * a33 - a30 * a23) + a13 * (a20 * a32 - a22 * a30);
    const float m02 = a10 * (a21 * a33 - a31 * a23) - a11 * (a20 * a33 - a30 * a23) + a13 * (a20 * a31 - a21 * a30);
    const float m03 = a10 * (a21 * a32 - a31 * a22) - a11 * (a20 * a32 - a30 * a22) + a12 * (a20 * a31 - a21 * a30);
    const float det = a00 * m00 - a01 * m01 + a02 * m02 - a03 * m03;

    const float d = std::fabs(det) >= kSmallestDeterminant ? det : 1.0f;
    const float r0 = lane::recip_estimate(d);
    const float k = lane::mul(lane::recip_step(r0, d), r0);

    // Adjugate, column by column: element (r, c) is the cofactor of (c, r).
    put(dst, 0, 0, (a11 * (a22 * a33 - a32 * a23) - a12 * (a21 * a33 - a31 * a23) + a13 * (a21 * a32 - a22 * a31)) * k);
    put(dst, 1, 0, (a12 * (a20 * a33 - a30 * a23) - a10 * (a22 * a33 - a32 * a23) + a13 * (a22 * a30 - a20 * a32)) * k);
    put(dst, 2, 0, (a10 * (a21 * a33 - a31 * a23) - a11 * (a20 * a33 - a30 * a23) + a13 * (a20 * a31 - a21 * a30)) * k);
    put(dst, 3, 0, (a11 * (a20 * a32 - a30 * a22) - a10 * (a21 * a32 - a31 * a22) + a12 * (a21 * a30 - a20 * a31)) * k);

    put(dst, 0, 1, (a02 * (a21 * a33 - a31 * a23) - a01 * (a22 * a33 - a32 * a23) + a03 * (a22 * a31 - a21 * a32)) * k);
    put(dst, 1, 1, (a00 * (a22 * a33 - a32 * a23) - a02 * (a20 * a33 - a30 * a23) + a03 * (a20 * a32 - a22 * a30)) * k);
    put(dst, 2, 1, (a01 * (a20 * a33 - a30 * a23) - a00 * (a21 * a33 - a31 * a23) + a03 * (a21 * a30 - a20 * a31)) * k);
    put(dst, 3, 1, (a00 * (a21 * a32 - a31 * a22) - a01 * (a20 * a32 - a30 * a22) + a02 * (a20 * a31 - a21 * a30)) * k);

    put(dst, 0, 2, (a01 * (a12 * a33 - a32 * a13) - a02 * (a11 * a33 - a31 * a13) + a03 * (a11 * a32 - a12 * a31)) * k);
    put(dst, 1, 2, (a02 * (a10 * a33 - a30 * a13) - a00 * (a12 * a33 - a32 * a13) + a03 * (a12 * a30 - a10 * a32)) * k);
    put(dst, 2, 2, (a00 * (a11 * a33 - a31 * a13) - a01 * (a10 * a33 - a30 * a13) + a03 * (a10 * a31 - a11 * a30)) * k);
    put(dst, 3, 2, (a01 * (a10 * a32 - a30 * a12) - a00 * (a11 * a32 - a31 * a12) + a02 * (a11 * a30 - a10 * a31)) * k);

    put(dst, 0, 3, (a02 * (a11 * a23 - a21 * a13) - a01 * (a12 * a23 - a22 * a13) + a03 * (a12 * a21 - a11 * a22)) * k);
    put(dst, 1, 3, (a00 * (a12 * a23 - a22 * a13) - a02 * (a10 * a23 - a20 * a13) + a03 * (a10 * a22 - a12 * a20)) * k);
    put(dst, 2, 3, (a01 * (a10 * a23 - a20 * a13) - a00 * (a11 * a23 - a21 * a13) + a03 * (a11 * a20 - a10 * a21)) * k);
    put(dst, 3, 3, (a00 * (a11 * a22 - a21 * a12) - a01 * (a10 * a22 - a20 * a12) + a02 * (a10 * a21 - a11 * a20)) * k);
}

// Each element summed over k = 0..3 in order.
void mul(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    for (int c = 0; c < 4; ++c) {
        for (int r = 0; r < 4; ++r) {
            float sum = at(a, r, 0) * at(b, 0, c);
            sum = sum + at(a, r, 1) * at(b, 1, c);
            sum = sum + at(a, r, 2) * at(b, 2, c);
            sum = sum + at(a, r, 3) * at(b, 3, c);
            put(dst, r, c, sum);
        }
    }
}

void add(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    for (int i = 0; i < 16; ++i) {
        dst->m[i] = a->m[i] + b->m[i];
    }
}

void sub(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    for (int i = 0; i < 16; ++i) {
        dst->m[i] = a->m[i] - b->m[i];
    }
}

} // namespace mat4_portable
