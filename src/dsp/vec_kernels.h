// Element-wise kernels over single-precision arrays. Each processes the bulk of
// its array four lanes at a time with the vector unit's arithmetic (flush to
// zero, default NaN, estimate instructions) and the remainder one element at a
// time with plain IEEE arithmetic:
//   real kernels:    vector path over the first 4*floor(n/4) elements,
//   complex kernels: vector path over the first 8*floor(n/8) floats.
// An output may be the same array as an input. Every kernel returns 0, but
// lane_recip_refined: one vector lane of the refined reciprocal, r0 =
// reciprocal estimate of d, r1 = r0*(2 - d*r0), r2 = r1*(2 - d*r1), returned
// with the lane rules (used where a stage divides by a scalar through the
// vector unit); vec_recip_refined gives that value for each of n elements,
// all of them in lanes.
//
// The kernels and their signatures are listed once, in vec_kernels_list.h;
// the active backend is chosen at build time (host/ or arm/).
#pragma once

#include <cstdint>

#include "dsp/vec_kernels_list.h"

VK_KERNELS(VK_DECLARE)
