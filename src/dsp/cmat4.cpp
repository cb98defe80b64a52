// Complex 4x4 inverse and product on split real and imaginary parts: each
// complex matrix M is read into M = A + jB with A and B real row-major 4x4
// matrices before anything is written, which makes dst == src safe.
//
// The real layer reads memory column-major, so a row-major product X*Y is
// requested as mat4_mul(Y, X, ...).
#include "dsp/cmat4.h"

#include "dsp/mat4_real.h"

namespace {

void split(const CMat4 *m, Mat4 *re, Mat4 *im) {
    for (int i = 0; i < 16; ++i) {
        re->m[i] = m->element[2 * i];
        im->m[i] = m->element[2 * i + 1];
    }
}

void put_real(const Mat4 *re, CMat4 *m) {
    for (int i = 0; i < 16; ++i) {
        m->element[2 * i] = re->m[i];
    }
}

void put_imag(const Mat4 *im, CMat4 *m) {
    for (int i = 0; i < 16; ++i) {
        m->element[2 * i + 1] = im->m[i];
    }
}

// dst = x*y for row-major x and y.
void mul_rows(const Mat4 *x, const Mat4 *y, Mat4 *dst) { mat4_mul(y, x, dst); }

} // namespace

// (A + jB)^-1 = X + jY with X = (A + B A^-1 B)^-1 and Y = -X B A^-1.
void cmat_inv_4x4(const CMat4 *src, CMat4 *dst) {
    Mat4 a, b;
    split(src, &a, &b);

    Mat4 ai, p1, p1b, s, x;
    mat4_inv(&a, &ai);
    mul_rows(&b, &ai, &p1);
    mul_rows(&p1, &b, &p1b);
    mat4_add(&a, &p1b, &s);
    mat4_inv(&s, &x);
    put_real(&x, dst);

    // P2 = B Ai is P1 again (the same product of the same operands): reused.
    Mat4 xp2;
    mul_rows(&x, &p1, &xp2);
    for (float &v : xp2.m) {
        v = -v;
    }
    put_imag(&xp2, dst);
}

// (A + jB)(E + jF) = (AE - BF) + j(AF + BE).
void cmat_mul_4x4(const CMat4 *p, const CMat4 *q, CMat4 *dst) {
    Mat4 a, b, e, f;
    split(p, &a, &b);
    split(q, &e, &f);

    Mat4 t1, t2, re;
    mul_rows(&a, &e, &t1);
    mul_rows(&b, &f, &t2);
    mat4_sub(&t1, &t2, &re);
    put_real(&re, dst);

    Mat4 t3, t4, im;
    mul_rows(&b, &e, &t3);
    mul_rows(&a, &f, &t4);
    mat4_add(&t4, &t3, &im);
    put_imag(&im, dst);
}
