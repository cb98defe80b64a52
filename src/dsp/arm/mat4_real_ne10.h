// Ne10's NEON matrix routines behind the real 4x4 layer's signatures, with the
// meaning of mat4_real.h (ARM target only).
#pragma once

#include "dsp/mat4_real.h"

namespace mat4_ne10 {

void inv(const Mat4 *src, Mat4 *dst);
void mul(const Mat4 *a, const Mat4 *b, Mat4 *dst);
void add(const Mat4 *a, const Mat4 *b, Mat4 *dst);
void sub(const Mat4 *a, const Mat4 *b, Mat4 *dst);

} // namespace mat4_ne10
