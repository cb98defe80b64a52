// Half-band splits of the detector's tree in vector registers where the
// build has a fitting unit, chosen once for the build: SSE2 on x86 hosts,
// NEON on ARM; elsewhere no group is done in vectors and the scalar loops of
// vad_features.cpp run every step. Each call returns the number of groups
// done (groups, or 0 where the build leaves that part to the scalar loops);
// the states they carry on are the all-pass accumulators of the scalar
// steps.
//
//   int vad_decimate_split_groups(in, groups, front, work, q)
//     the 2:1 decimator and the first split of a 16000 Hz frame: group k
//     reads in[8k .. 8k + 7], writes its four decimated samples to
//     work[4k .. 4k + 3] and the two split steps' outputs to q[4k .. 4k + 3]
//     as {hp, hp, lp, lp}.
//   int vad_split_groups(x, groups, acc, hp, lp)
//     Vad_SplitBand's steps: group k reads x[4k .. 4k + 3] and writes
//     hp[2k], hp[2k + 1], lp[2k], lp[2k + 1]; acc holds the upper and lower
//     accumulators.
//   int vad_split_second_groups(q, groups, acc, out)
//     the second level's two splits side by side (four sections, acc their
//     accumulators in the order H1 upper, H1 lower, L1 upper, L1 lower),
//     four steps per group: group k reads the first split's output
//     q[16k .. 16k + 15] and writes band 5, band 4, band 3 and L3 to
//     out[0..3][4k .. 4k + 3].
#pragma once

#if defined(__SSE2__)
#include "vad/vad_split_groups_sse2.h"
#elif defined(__ARM_NEON)
#include "vad/vad_split_groups_neon.h"
#else
#include "vad/vad_split_groups_plain.h"
#endif
