// Bf_ApplyGainInPlace: the post-filter gain applied to the output spectrum,
// keeping the share gain_mix of the unfiltered spectrum.
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {

void Bf_ApplyGainInPlace(BfState *s) {
    float *filtered = s->scratch.spec_a;
    cvec_mul_real(s->out_spec, s->pf_gain, filtered, kSpecFloats);
    vec_blend(s->out_spec, filtered, s->out_spec, kSpecFloats, s->gain_mix);
}

} // namespace bf
