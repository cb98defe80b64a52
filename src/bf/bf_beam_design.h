// The fixed superdirective beam: MVDR weights against a diffuse noise field,
// designed once for the design angle.
#pragma once

#include "bf/bf_state.h"
#include "dsp/cmat4.h"

namespace bf {

// 2 pi / c in double precision, rounded to single precision.
float design_slope(float speed_of_sound);

// Coherence of a diffuse field between the microphones in bin k at frequency
// freq: gamma_ij = sin(x)/x with x = (slope * d_ij) * freq, 1 where d_ij is 0;
// all ones in bin 0. Imaginary parts are zero.
void diffuse_coherence(const float distances[kMics][kMics], float slope, int k, float freq, CMat4 *gamma);

// Turns a coherence matrix into the design matrix gamma / trace(gamma) + mu I.
void design_matrix(CMat4 *gamma, float loading);

} // namespace bf
