// Real 4x4 matrices: the layer the complex matrix kernels are built on.
//
// A Mat4 is 16 floats read as four columns of four floats (column-major), the
// view of the ARM matrix routines. A row-major matrix M handed over is seen
// as its transpose, so mat4_mul(y, x, dst) leaves the row-major product x*y
// in dst. Inverse, sum and difference need no such care. dst must not be one
// of the inputs.
#pragma once

struct Mat4 {
    float m[16];
};

// dst = inverse of src (determinant and adjugate).
void mat4_inv(const Mat4 *src, Mat4 *dst);

// dst = a*b in the column-major view.
void mat4_mul(const Mat4 *a, const Mat4 *b, Mat4 *dst);

// dst = a + b, dst = a - b, element by element.
void mat4_add(const Mat4 *a, const Mat4 *b, Mat4 *dst);
void mat4_sub(const Mat4 *a, const Mat4 *b, Mat4 *dst);
