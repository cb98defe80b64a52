// Bf_UpdateCrossSpectra: the smoothed power spectrum of microphone 0 and the
// smoothed cross-spectra of microphones 1..3 against it (run in mode 3 only,
// bf_mode.h).
#include <cstring>

#include "bf/bf_constants.h"
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {
namespace {

// Weight of the new frame in both recursions.
constexpr float kNewFrameWeight = 0.95f;

} // namespace

void Bf_UpdateCrossSpectra(BfState *s) {
    StageScratch &w = s->scratch;
    float *y = w.spec_a;  // microphone 0
    float *z = w.spec_b;  // microphone k+1, then the packed cross-spectrum
    float *power = w.v0;
    float *cross_re = w.v1;
    float *cross_im = w.v2;

    std::memcpy(y, s->spectra[0], sizeof w.spec_a);
    vec_scale(y, kSpecFloats, kSpectrumScale);
    cvec_power(y, power, kSpecFloats);
    vec_blend(power, s->ref_psd, s->ref_psd, kBins, kNewFrameWeight);

    // The uncalibrated spectra: the phase relations are measured as they arrived.
    for (int k = 0; k < 3; k++) {
        std::memcpy(z, s->raw_spec[k], sizeof w.spec_b);
        vec_scale(z, kSpecFloats, kSpectrumScale);
        cvec_mul_re(z, y, cross_re, kSpecFloats, kConjugateSecond);
        cvec_mul_im(z, y, cross_im, kSpecFloats, kConjugateSecond);
        cvec_pack(cross_re, cross_im, z, kBins);
        cvec_blend(z, s->cross_psd[k], s->cross_psd[k], kSpecFloats, kNewFrameWeight);
    }
}

} // namespace bf
