#include "bf/bf_weight_solve.h"

#include <cmath>
#include <cstring>

#include "dsp/cmat4.h"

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

void solve_bin_weights(BfState *s, const float d[2 * kMics], int k) {
    CMat4 *steer_col = &s->solve_d;
    CMat4 *steer_row = &s->solve_e;
    CMat4 *m = &s->solve_m;
    CMat4 *t = &s->solve_t;
    CMat4 *v = &s->solve_v;

    // D holds d in column 0, E holds d^H in row 0.
    std::memset(steer_col, 0, sizeof *steer_col);
    std::memset(steer_row, 0, sizeof *steer_row);
    for (int i = 0; i < kMics; i++) {
        steer_col->element[re_at(i, 0)] = d[2 * i];
        steer_col->element[re_at(i, 0) + 1] = d[2 * i + 1];
        steer_row->element[re_at(0, i)] = d[2 * i];
        steer_row->element[re_at(0, i) + 1] = -d[2 * i + 1];
    }

    cmat_inv_4x4(m, m);            // M^-1, in place
    cmat_mul_4x4(m, steer_col, t); // column 0: M^-1 d
    cmat_mul_4x4(steer_row, m, v); // row 0: d^H M^-1
    cmat_mul_4x4(v, steer_col, v); // (0, 0): d^H M^-1 d

    const float v_re = v->element[0];
    const float v_im = v->element[1];
    const float r = 1.0f / (v_re * v_re + v_im * v_im);

    // Stored weight: the conjugate of t / V(0,0).
    for (int i = 0; i < kMics; i++) {
        const float t_re = t->element[re_at(i, 0)];
        const float t_im = t->element[re_at(i, 0) + 1];
        s->weights[i][2 * k] = (t_re * v_re + t_im * v_im) * r;
        s->weights[i][2 * k + 1] = -(v_re * t_im - v_im * t_re) * r;
    }
}

} // namespace bf
