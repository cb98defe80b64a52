/*
 * Multiplies each microphone's stored weight by a phasor rebuilt from the geometry and sums the
 * products into the beam's response for one bin.
 */
#include "support/beam_response.h"

#include <cmath>

namespace testsupport {

namespace {
constexpr double kPi = 3.14159265358979323846;
}

std::complex<double> weight(const bf::BfState *s, int m, int k) {
    // Real and imaginary parts alternate, so bin 3 is read from elements 6 and 7.
    return {s->weights[m][2 * k], s->weights[m][2 * k + 1]};
}

std::complex<double> steer(const bf::BfState *s, int m, int k, double caller_deg) {
    const double theta = (caller_deg + 90.0) * kPi / 180.0;
    const double proj = s->mic_positions[m][0] * std::cos(theta) + s->mic_positions[m][1] * std::sin(theta);
    return std::polar(1.0, 2.0 * kPi * s->bin_freq[k] * proj / s->speed_of_sound);
}

std::complex<double> response(const bf::BfState *s, int k, double caller_deg) {
    std::complex<double> sum(0.0, 0.0);
    for (int m = 0; m < bf::kMics; m++) sum += weight(s, m, k) * steer(s, m, k, caller_deg);
    return sum;
}

} // namespace testsupport
