// The ARM real 4x4 layer under the lane check (OVN_CHECK_LANES): each call
// runs the portable layer too and stops at the first bit that differs
// (dsp/lane_check.h); the caller keeps Ne10's result.
#include "dsp/mat4_real.h"

#include "dsp/arm/mat4_real_ne10.h"
#include "dsp/lane_check.h"
#include "dsp/mat4_real_portable.h"

namespace {

constexpr int kMatrixFloats = 16;

// The layer's functions return nothing; the check compares a constant.
template <class Portable, class Active>
void checked(const char *name, Mat4 *dst, Portable portable, Active active) {
    lane_check::run<int>(
        name, dst->m, kMatrixFloats, [&] { return portable(), 0; }, [&] { return active(), 0; },
        lane_check::Nans::any_nan);
}

} // namespace

void mat4_inv(const Mat4 *src, Mat4 *dst) {
    checked("mat4_inv", dst, [&] { mat4_portable::inv(src, dst); }, [&] { mat4_ne10::inv(src, dst); });
}

void mat4_mul(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    checked("mat4_mul", dst, [&] { mat4_portable::mul(a, b, dst); }, [&] { mat4_ne10::mul(a, b, dst); });
}

void mat4_add(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    checked("mat4_add", dst, [&] { mat4_portable::add(a, b, dst); }, [&] { mat4_ne10::add(a, b, dst); });
}

void mat4_sub(const Mat4 *a, const Mat4 *b, Mat4 *dst) {
    checked("mat4_sub", dst, [&] { mat4_portable::sub(a, b, dst); }, [&] { mat4_ne10::sub(a, b, dst); });
}
