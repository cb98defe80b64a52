// Bf_DesignFixedBeam: phase slopes for the design angle, then per bin the
// steering vector, the diffuse-noise matrix and the weight solve (four bins
// side by side).
#include "bf/bf_beam_design.h"

#include <cmath>
#include <cstring>

#include "bf/bf_constants.h"
#include "bf/bf_stages.h"
#include "bf/bf_weight_solve.h"

namespace bf {
namespace {

// Kept in single precision because design_phase_slopes multiplies the angle by it in single
// precision before widening to double; a double constant would change the rounding of theta.
constexpr float kOneOver180 = 0.0055555557f;
constexpr double kPi = 3.1415926;

// The design angle's own rounding: 1/180 in single precision, pi and the
// trigonometry in double, every result rounded to single precision.
void design_phase_slopes(BfState *s, float slope) {
    // The slope of a microphone is its position projected on the look direction times 2 pi / c, so
    // slope times frequency is a phase in radians. With c = 343 and angle 0, a microphone at x =
    // 0.05, y = 0 gets 0.05 * 0.018318 = 0.000916, or 0.916 rad at 1000 Hz. The slopes stay in the
    // state after the design.
    const double theta = static_cast<double>(s->design_angle * kOneOver180) * kPi;
    const float cos_t = static_cast<float>(std::cos(theta));
    const float sin_t = static_cast<float>(std::sin(theta));
    for (int m = 0; m < kMics; m++) {
        s->phase_slope[m] = (s->mic_positions[m][0] * cos_t + s->mic_positions[m][1] * sin_t) * slope;
    }
}

} // namespace

float design_slope(float speed_of_sound) {
    return static_cast<float>(kTwoPi / static_cast<double>(speed_of_sound));
}

void diffuse_coherence(const float distances[kMics][kMics], float slope, int k, float freq, CMat4 *gamma) {
    std::memset(gamma, 0, sizeof *gamma);
    for (int i = 0; i < kMics; i++) {
        for (int j = 0; j < kMics; j++) {
            // Stands for the limit of sin(x)/x at 0; computing it there would give 0/0, a NaN that
            // spreads through the solve. For d = 0.05, c = 343 and 1000 Hz, x is 0.916 and g about
            // 0.866.
            float g = 1.0f;
            if (k != 0 && distances[i][j] != 0.0f) {
                const float x = (slope * distances[i][j]) * freq;
                g = std::sin(x) / x;
            }
            gamma->element[re_at(i, j)] = g;
        }
    }
}

void design_matrix(CMat4 *gamma, float loading) {
    const float trace = ((gamma->element[re_at(0, 0)] + gamma->element[re_at(1, 1)]) + gamma->element[re_at(2, 2)]) +
                        gamma->element[re_at(3, 3)];
    // The trace is summed before this loop changes the diagonal. With ones on the diagonal it is
    // 4, so each diagonal element becomes 0.25, and 0.26 with a loading of 0.01. In bin 0 every
    // element is 0.25, a singular matrix that only the loading makes solvable.
    for (int e = 0; e < 16; e++) gamma->element[2 * e] /= trace;
    for (int i = 0; i < kMics; i++) gamma->element[re_at(i, i)] += loading;
}

void Bf_DesignFixedBeam(BfState *s) {
    const float slope = design_slope(s->speed_of_sound);
    design_phase_slopes(s, slope);
    CMat4 gamma[kSolveBins];
    float d[kSolveBins][2 * kMics];
    const CMat4 *m[kSolveBins];
    const float *dv[kSolveBins];
    for (int k0 = 0; k0 < kBins; k0 += kSolveBins) {
        const int n = kBins - k0 < kSolveBins ? kBins - k0 : kSolveBins;
        for (int b = 0; b < kSolveBins; b++) {
            // With 129 bins the last group holds one bin, so its spare lanes point at lane 0,
            // which is filled, instead of at stale entries.
            m[b] = &gamma[b < n ? b : 0];
            dv[b] = d[b < n ? b : 0];
        }
        for (int b = 0; b < n; b++) {
            const int k = k0 + b;
            steering_vector(s->phase_slope, s->bin_freq[k], d[b]);
            diffuse_coherence(s->mic_distances, slope, k, s->bin_freq[k], &gamma[b]);
            design_matrix(&gamma[b], s->bin_loading[k]);
        }
        // No loading is passed, since design_matrix has already put it on the diagonal;
        // Bf_AdaptWeights hands its loading to the solve instead.
        solve_bin_weights(s, m, nullptr, dv, k0, n);
    }
}

} // namespace bf
