// Bf_UpdateDirectionMatch: per bin, the mean cosine between the measured phase
// of microphones 1..3 relative to microphone 0 and the phase the look
// direction expects, smoothed over frames.
#include "bf/bf_constants.h"
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {
namespace {

constexpr float kOneThird = 1.0f / 3.0f;
// Weight of the new frame in the recursion.
constexpr float kNewFrameWeight = 0.99f;

} // namespace

void Bf_UpdateDirectionMatch(BfState *s) {
    StageScratch &w = s->scratch;
    float *floor = w.v0;
    float *ref_power = w.v1;  // regularised power of microphone 0
    float *match_sum = w.v2;
    float *magnitude = w.v3;  // |H| + floor, then the cosine of the phase error
    float *ratio = w.spec_a;  // transfer ratio H, then its phasor

    vec_fill(floor, kBins, kPowerFloor);
    vec_add(floor, s->ref_psd, ref_power, kBins);
    vec_fill(match_sum, kBins, 0.0f);

    for (int k = 0; k < 3; k++) {
        cvec_div_real(s->cross_psd[k], ref_power, ratio, kSpecFloats);
        cvec_power(ratio, magnitude, kSpecFloats);
        vec_sqrt(magnitude, magnitude, kBins);
        vec_add(floor, magnitude, magnitude, kBins);
        cvec_div_real(ratio, magnitude, ratio, kSpecFloats);
        cvec_mul_re(ratio, s->look_phasor[k], magnitude, kSpecFloats, kConjugateSecond);
        vec_add(match_sum, magnitude, match_sum, kBins);
    }

    vec_scale(match_sum, kBins, kOneThird);
    vec_blend(match_sum, s->dir_match, s->dir_match, kBins, kNewFrameWeight);
}

} // namespace bf
