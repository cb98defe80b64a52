// Bf_DirectionalGain: the logistic map from the direction match to a gain,
// p / (p + dir_bias * exp(dir_slope * (dir_match - 1))) with p = prior_gain.
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {

void Bf_DirectionalGain(BfState *s) {
    float *t = s->scratch.v0;

    vec_fill(t, kBins, -1.0f);
    vec_add(t, s->dir_match, t, kBins);
    vec_scale(t, kBins, s->dir_slope);
    vec_exp(t, t, kBins);
    vec_scale(t, kBins, s->dir_bias);
    vec_add(s->prior_gain, t, t, kBins);
    vec_div(s->prior_gain, t, s->dir_gain, kBins);
}

} // namespace bf
