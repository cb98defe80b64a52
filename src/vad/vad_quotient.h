// The truncated quotient a / d of two 32-bit values (d not 0, and not -1
// with a = INT32_MIN: div_trunc handles those), chosen for the build. ARMv7-A
// without the divide extension has no integer division instruction and the
// compiler calls a library routine of some forty instructions; where the
// floating-point unit has double precision the quotient is taken there
// instead. Both operands are exact in double, and the rounded double quotient
// never crosses an integer (if a / d is not a whole number it is at least
// 1/|d| away from one, and the rounding error, under any rounding mode, is
// below |a/d| 2^-52 < 2^-21/|d|), so truncating it gives the integer quotient.
#pragma once

#include <cstdint>

namespace vad {

#if defined(__arm__) && !defined(__ARM_FEATURE_IDIV) && defined(__ARM_FP) && (__ARM_FP & 8)
constexpr int32_t truncated_quotient(int32_t a, int32_t d) {
    return static_cast<int32_t>(static_cast<double>(a) / static_cast<double>(d));
}
#else
constexpr int32_t truncated_quotient(int32_t a, int32_t d) { return a / d; }
#endif

} // namespace vad
