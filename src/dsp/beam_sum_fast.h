// The filter-and-sum's fast form, chosen once for the build: plain SSE2
// arithmetic on x86 hosts (beam_sum_fast_sse2.h), none elsewhere, where the
// stage runs its lane kernels alone.
#pragma once

#if defined(__SSE2__)
#include "dsp/beam_sum_fast_sse2.h"
#else
#include "dsp/beam_sum_fast_none.h"
#endif
