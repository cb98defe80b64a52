// Without the ARM matrix routines the real 4x4 layer is the portable one.
#include "dsp/mat4_real.h"

#include "dsp/mat4_real_portable.h"

void mat4_inv(const Mat4 *src, Mat4 *dst) { mat4_portable::inv(src, dst); }

void mat4_mul(const Mat4 *a, const Mat4 *b, Mat4 *dst) { mat4_portable::mul(a, b, dst); }

void mat4_add(const Mat4 *a, const Mat4 *b, Mat4 *dst) { mat4_portable::add(a, b, dst); }

void mat4_sub(const Mat4 *a, const Mat4 *b, Mat4 *dst) { mat4_portable::sub(a, b, dst); }
