// The ARM real 4x4 layer under the lane check (OVN_CHECK_LANES): each call
// runs the portable layer too and stops at the first bit that differs
// (dsp/lane_check.h), a NaN's bits aside: the portable layer is plain IEEE
// code that passes an operand's NaN on, where NEON gives its default NaN.
// The caller keeps Ne10's result.
#include "dsp/arm/mat4_real_ne10.h"
#include "dsp/lane_check.h"
#include "dsp/mat4_real_portable.h"

namespace {

constexpr int kMatrixFloats = 16;

} // namespace

// The layer's functions return nothing; the check compares a constant.
#define MAT4_CHECKED(name, params, args)                                                       \
    void mat4_##name params {                                                                  \
        lane_check::run<int>(                                                                  \
            "mat4_" #name, dst->m, kMatrixFloats, [&] { return mat4_portable::name args, 0; }, \
            [&] { return mat4_ne10::name args, 0; }, lane_check::Nans::any_nan);               \
    }
MAT4_KERNELS(MAT4_CHECKED)
#undef MAT4_CHECKED
