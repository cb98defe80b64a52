// The four-lane vector type of the portable kernels, chosen once for the
// build: SSE2 registers with mask arithmetic where the compiler targets SSE2
// (every x86-64 host), plain C++ lane by lane everywhere else. Both give the
// vector unit's bits (lane_arith.h).
#pragma once

#if defined(__SSE2__)
#include "dsp/lanes_sse2.h"
using PortableLanes = Sse2Lanes;
#else
#include "dsp/lanes_plain.h"
using PortableLanes = PlainLanes;
#endif
