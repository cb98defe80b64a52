// The 16000 Hz front of the detector in vector registers where the build has
// a fitting unit: the 2:1 decimator (vad_decimator.h) and the first split of
// the tree over whole groups of eight input samples, chosen once for the
// build. SSE2 on x86 hosts; elsewhere no group is done in vectors (on ARM the
// scalar loop, with its shifted operands and 16-bit products, takes fewer
// instructions than two-lane NEON code), and the scalar loop of
// vad_features.cpp runs every step.
//
//   int vad_decimate_split_groups(in, groups, state, work, q)
//     runs groups groups; group k reads in[8k .. 8k + 7], writes the four
//     decimated samples to work[4k .. 4k + 3] and the two split steps' outputs
//     to q[4k .. 4k + 3] as {hp, hp, lp, lp}; state holds the decimator's two
//     branches and the split's upper and lower accumulators and is carried on.
//     Returns the number of groups done (groups, or 0 without a vector unit).
#pragma once

#if defined(__SSE2__)
#include "vad/vad_first_split_sse2.h"
#else
#include "vad/vad_first_split_plain.h"
#endif
