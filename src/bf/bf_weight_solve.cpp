#include "bf/bf_weight_solve.h"

#include <cmath>

#include "dsp/cmat4_batch.h"

namespace bf {

void steering_vector(const float phase_slope[kMics], float freq, float d[2 * kMics]) {
    for (int m = 0; m < kMics; m++) {
        if (phase_slope[m] == 0.0f) {
            d[2 * m] = 1.0f;
            d[2 * m + 1] = 0.0f;
            continue;
        }
        const float phi = freq * phase_slope[m];
        d[2 * m] = std::cos(phi);
        d[2 * m + 1] = std::sin(phi);
    }
}

void solve_bin_weights(BfState *s, const CMat4 *const m[kSolveBins], const float *loading,
                       const float *const d[kSolveBins], int k0, int n) {
    // t = M^-1 d and v = d^H M^-1 d per bin.
    float t[kSolveBins][2 * kMics];
    float v[kSolveBins][2];
    cmat_solve_terms_x4(m, loading, d, t, v);

    for (int b = 0; b < n; b++) {
        const int k = k0 + b;
        const float v_re = v[b][0];
        const float v_im = v[b][1];
        const float r = 1.0f / (v_re * v_re + v_im * v_im);

        // Stored weight: the conjugate of t / v.
        for (int i = 0; i < kMics; i++) {
            const float t_re = t[b][2 * i];
            const float t_im = t[b][2 * i + 1];
            s->weights[i][2 * k] = (t_re * v_re + t_im * v_im) * r;
            s->weights[i][2 * k + 1] = -(v_re * t_im - v_im * t_re) * r;
        }
    }
}

} // namespace bf
