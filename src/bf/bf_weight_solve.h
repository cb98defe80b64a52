// The MVDR weight solve of one bin, shared by the fixed beam design and the
// adaptive beamformer, and the steering vector it is solved for.
#pragma once

#include "bf/bf_state.h"

namespace bf {

// Steering vector of a bin at frequency `freq` for the phase slopes tau_m:
// d_m = cos(freq * tau_m) + j sin(freq * tau_m), interleaved re/im; a slope of
// exactly 0 gives 1 + 0j without evaluating the functions.
void steering_vector(const float phase_slope[kMics], float freq, float d[2 * kMics]);

// Solves bin k: W(k) = conj(M^-1 d / (d^H M^-1 d)) from the Hermitian matrix in
// s->solve_m (replaced by its inverse) and d. Uses solve_d, solve_e, solve_t
// and solve_v as scratch and writes the four weights of bin k.
void solve_bin_weights(BfState *s, const float d[2 * kMics], int k);

} // namespace bf
