// The real 4x4 layer in plain IEEE code, with the meaning of mat4_real.h.
// Built on every target: the active layer on hosts, the reference for the
// ARM matrix routines on the ARM target.
#pragma once

#include "dsp/mat4_real.h"

namespace mat4_portable {

void inv(const Mat4 *src, Mat4 *dst);
void mul(const Mat4 *a, const Mat4 *b, Mat4 *dst);
void add(const Mat4 *a, const Mat4 *b, Mat4 *dst);
void sub(const Mat4 *a, const Mat4 *b, Mat4 *dst);

} // namespace mat4_portable
