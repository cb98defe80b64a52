// Filter-and-sum: Y(k) = ((W_0 X_0 + W_1 X_1) + W_2 X_2) + W_3 X_3. The weights
// are stored conjugated, so each term is the plain complex product. Where the
// build has it, a fused form (beam_sum_fast.h) gives the same bits in one
// pass when the values allow; the lane kernels run otherwise.
#include "bf/bf_constants.h"
#include "bf/bf_stages.h"
#include "dsp/beam_sum_fast.h"
#include "dsp/vec_kernels.h"

namespace bf {

void Bf_ApplyWeights(BfState *s) {
    const float *const weights[kMics] = {s->weights[0], s->weights[1], s->weights[2], s->weights[3]};
    const float *const spectra[kMics] = {s->spectra[0], s->spectra[1], s->spectra[2], s->spectra[3]};
    if (beam_sum_fast::weighted_sum(weights, spectra, kMics, kSpecFloats, s->out_spec)) return;

    StageScratch &w = s->scratch;
    float *re = w.v0;
    float *im = w.v1;
    float *term = w.spec_a;

    vec_fill(s->out_spec, kSpecFloats, 0.0f);
    for (int m = 0; m < kMics; m++) {
        cvec_mul_re(s->weights[m], s->spectra[m], re, kSpecFloats, kPlainProduct);
        cvec_mul_im(s->weights[m], s->spectra[m], im, kSpecFloats, kPlainProduct);
        cvec_pack(re, im, term, kBins);
        cvec_add(s->out_spec, term, s->out_spec, kSpecFloats);
    }
}

} // namespace bf
