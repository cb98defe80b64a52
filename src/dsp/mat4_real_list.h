// The one list of the real 4x4 layer's functions (mat4_real.h), from which
// the ARM backend's declarations, the selection of each target and the lane
// check are generated. A row is X(name, params, args): the layer's function
// is mat4_<name>, a backend's is <backend namespace>::<name>; every function
// writes its one result, dst.
#pragma once

#include "dsp/mat4_real.h"

// clang-format off
#define MAT4_KERNELS(X) \
    X(inv, (const Mat4 *src, Mat4 *dst), (src, dst)) \
    X(mul, (const Mat4 *a, const Mat4 *b, Mat4 *dst), (a, b, dst)) \
    X(add, (const Mat4 *a, const Mat4 *b, Mat4 *dst), (a, b, dst)) \
    X(sub, (const Mat4 *a, const Mat4 *b, Mat4 *dst), (a, b, dst))
// clang-format on

// The declaration of one row inside a backend's namespace.
#define MAT4_DECLARE(name, params, args) void name params;
