// Four 32-bit integer lanes for the detector's filters, chosen once for the
// build: SSE2 registers on x86 hosts, NEON registers on ARM, plain C++ lane
// by lane elsewhere. Every operation wraps like the scalar rules of
// vad_fixed.h, so the lanes give the scalar code's bits.
//
//   vad_lanes_load16(p)        p[0..3] sign-extended
//   vad_lanes_store16(p, a)    the low 16 bits of each lane
//   vad_lanes_scatter16(p0, p1, p2, p3, a)  the low 16 bits of lane i to *pi
//   vad_lanes_coeff16(c0..c3)  multipliers for vad_lanes_mul16
//   vad_lanes_mul16(a, k)      low16(a) * k per lane, the exact 32-bit product
//   vad_lanes_add/sub          wrapping
//   vad_lanes_sar<n>/shl<n>    arithmetic right shift, wrapping left shift
//   vad_lanes_mul16x(a, b)     low16(a) * low16(b) per lane
//   vad_lanes_mul32(a, b)      the wrapped 32-bit product
//   vad_lanes_wrap16(a)        the low 16 bits, sign-extended
//   vad_lanes_and/or           bitwise
//   vad_lanes_min16/max16      signed, of lanes holding 16-bit values (as
//                              load16 and wrap16 leave them)
//   vad_lanes_zero_where_greater(a, b, v)  0 where a > b, else v
//   vad_lanes_shr_or_zero(v, n)  shr_or_zero per lane, for 0 <= v < 2^24
//   vad_lanes_dup(a), vad_lanes_store32(p, a)
//   vad_lanes_butterfly(a)     {a0 - a1, a1 + a0, a2 - a3, a3 + a2}
//   vad_lanes_set/get          lanes from and to four int32 values
#pragma once

#if defined(__SSE2__)
#include "vad/vad_lanes_sse2.h"
#elif defined(__ARM_NEON)
#include "vad/vad_lanes_neon.h"
#else
#include "vad/vad_lanes_plain.h"
#endif
