// Conversion of a double to a 32-bit integer the way the vector unit converts:
// truncation toward zero, saturation at the 32-bit limits, NaN to 0. Chosen
// once for the build: the FPU's own conversion on ARM (it has exactly these
// rules), SSE2's truncating conversion with one fix-up on x86 hosts, plain
// comparisons elsewhere. Every variant gives the same value for every double.
#pragma once

#if defined(__arm__) || defined(__aarch64__)
#include "dsp/arm/trunc_int32_fpu.h"
#elif defined(__SSE2__)
#include "dsp/trunc_int32_sse2.h"
#else
#include "dsp/trunc_int32_plain.h"
#endif
