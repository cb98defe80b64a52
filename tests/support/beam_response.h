// The beam's response computed from the state record, in double precision,
// for checking weights against the geometry.
#pragma once

#include <complex>

#include "bf/bf_state.h"

namespace testsupport {

// W_m(k) as stored (conjugated).
std::complex<double> weight(const bf::BfState *s, int m, int k);

// d_m(k): the ideal steering phasor of microphone m in bin k toward a caller
// angle (degrees; +90 inside the library), from the geometry alone.
std::complex<double> steer(const bf::BfState *s, int m, int k, double caller_deg);

// sum_m W_m(k) d_m(k): the beam's response in bin k to a plane wave.
std::complex<double> response(const bf::BfState *s, int k, double caller_deg);

} // namespace testsupport
