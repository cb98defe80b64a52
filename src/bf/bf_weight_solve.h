// The MVDR weight solve, shared by the fixed beam design and the adaptive
// beamformer, and the steering vector it is solved for.
#pragma once

#include "bf/bf_state.h"

namespace bf {

// Bins solved side by side.
constexpr int kSolveBins = 4;

// Steering vector of a bin at frequency `freq` for the phase slopes tau_m:
// d_m = cos(freq * tau_m) + j sin(freq * tau_m), interleaved re/im; a slope of
// exactly 0 gives 1 + 0j without evaluating the functions.
void steering_vector(const float phase_slope[kMics], float freq, float d[2 * kMics]);

// The steering cache of s for its current phase slopes and bin frequencies:
// the table is computed again (element by element as steering_vector does)
// only when the slopes differ in their bits from the ones it was made for.
const SteeringCache &steering_cache(BfState *s);

// steering_vector(s->phase_slope, s->bin_freq[k], d[k - k0]) for the bins
// k = k0 .. k0+n-1, the entries the cache holds taken from c, which must be
// steering_cache(s).
void cached_steering_vectors(const SteeringCache &c, const BfState *s, int k0, int n, float d[][2 * kMics]);

// Solves bins k0 .. k0+n-1 (n = 1..4): W(k) = conj(M^-1 d / (d^H M^-1 d)) from
// the Hermitian matrix m[b] (plus loading[b] on the real diagonal, unless
// loading is null) and the steering vector d[b] of bin k0+b, and writes the
// four weights of each. Entries b >= n are read but not used; they may repeat
// entry 0.
void solve_bin_weights(BfState *s, const CMat4 *const m[kSolveBins], const float *loading,
                       const float *const d[kSolveBins], int k0, int n);

} // namespace bf
