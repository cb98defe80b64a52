// On the ARM target the real 4x4 layer is Ne10's.
#include "dsp/mat4_real.h"

#include "dsp/arm/mat4_real_ne10.h"

void mat4_inv(const Mat4 *src, Mat4 *dst) { mat4_ne10::inv(src, dst); }

void mat4_mul(const Mat4 *a, const Mat4 *b, Mat4 *dst) { mat4_ne10::mul(a, b, dst); }

void mat4_add(const Mat4 *a, const Mat4 *b, Mat4 *dst) { mat4_ne10::add(a, b, dst); }

void mat4_sub(const Mat4 *a, const Mat4 *b, Mat4 *dst) { mat4_ne10::sub(a, b, dst); }
