// The real transform's fast stages, chosen once for the build: plain SSE2
// arithmetic on x86 hosts (rfft_fast_sse2.h), none elsewhere, where the lane
// stages run alone.
#pragma once

#if defined(__SSE2__)
#include "dsp/rfft_fast_sse2.h"
#else
#include "dsp/rfft_fast_none.h"
#endif
