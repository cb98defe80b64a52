// Bf_UpdateSteering: the phase slopes for the frame's look angle and, in the
// modes with the directional post-filter, the relative phasors it reads.
#include <cmath>
#include <cstring>

#include "bf/bf_constants.h"
#include "bf/bf_mode.h"
#include "bf/bf_stages.h"

namespace bf {
namespace {

constexpr double kDegToRad = 0.017453292222222222; // 3.1415926 / 180

// tau_m = (2 pi / c) (x_m cos theta + y_m sin theta), with the projection
// rounded to single precision before the product.
void look_phase_slopes(BfState *s) {
    const double theta = static_cast<double>(s->look_angle) * kDegToRad;
    const double cos_t = std::cos(theta);
    const double sin_t = std::sin(theta);
    const double slope = kTwoPi / static_cast<double>(s->speed_of_sound);
    for (int m = 0; m < kMics; m++) {
        const float q = static_cast<float>(static_cast<double>(s->mic_positions[m][0]) * cos_t +
                                           static_cast<double>(s->mic_positions[m][1]) * sin_t);
        s->phase_slope[m] = static_cast<float>(static_cast<double>(q) * slope);
    }
}

// P_m(k) = exp(j f_k (tau_m - tau_0)) for microphones 1..3. The table depends
// only on the phase slopes and the bin frequencies (fixed from OvnBf_Init or
// OvnBf_Reset on, which clear the flag): while the slopes keep their bits, the
// table already holds these values and is not computed again.
void relative_phasors(BfState *s) {
    if (s->phasor_valid == 1 && std::memcmp(s->phasor_slope, s->phase_slope, sizeof s->phase_slope) == 0) return;
    for (int m = 1; m < kMics; m++) {
        const float delta = s->phase_slope[m] - s->phase_slope[0];
        float *p = s->look_phasor[m - 1];
        for (int k = 0; k < kBins; k++) {
            const float phi = s->bin_freq[k] * delta;
            p[2 * k] = std::cos(phi);
            p[2 * k + 1] = std::sin(phi);
        }
    }
    std::memcpy(s->phasor_slope, s->phase_slope, sizeof s->phase_slope);
    s->phasor_valid = 1;
}

} // namespace

void Bf_UpdateSteering(BfState *s) {
    look_phase_slopes(s);
    if (runs_post_filter(s->mode)) relative_phasors(s);
}

} // namespace bf
