// Four products of the real 4x4 layer in one call, for the batched weight
// solve: each product has the bits of mat4_mul (mat4_real.h) on the same
// target, with the same column-major view.
#pragma once

#include "dsp/mat4_real.h"

// dst[i] = a[i]*b[i] for i = 0..3, each as mat4_mul(&a[i], &b[i], &dst[i]).
void mat4_mul_x4(const Mat4 a[4], const Mat4 b[4], Mat4 dst[4]);
