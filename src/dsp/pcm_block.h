// Block operations on 16-bit audio and on samples made from it. Every result
// is exact or a single product of two floats that is zero or normal, so the
// vector unit (which flushes subnormals) gives the same bits as plain IEEE
// arithmetic; the ARM target runs them on NEON, other targets in plain code.
#pragma once

#include <cstdint>

// Samples per channel of a block: the beamformer's frame.
constexpr int kPcmBlock = 128;

// Four interleaved channels of kPcmBlock samples each into their frames and
// histories: pcm[m][i] = interleaved[4*i + m]; history[m] holds 2*kPcmBlock
// floats, its second half moves to the first and the new block, times 2^-15
// (exact), becomes the second.
void pcm_stage4(const int16_t *interleaved, int16_t *const pcm[4], float *const history[4]);

// out[i] = x[i] * w[i], for samples x[i] = a 16-bit value times 2^-15 and
// weights w[i] that are 0 or at least 2^-100: the products are 0 or normal.
void pcm_window(const float *x, const float *w, float *out, int n);
