// Calibration: keeps the raw spectra of microphones 1..3 for the post-filter
// and, when switched on, equalises their magnitude to microphone 0 bin by bin
// while keeping their phases.
#include <cstring>

#include "bf/bf_constants.h"
#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {

void Bf_CalibrateSpectra(BfState *s) {
    std::memcpy(s->raw_spec, s->spectra[1], sizeof s->raw_spec);
    if (s->calibtation_flag != 1) return;

    StageScratch &w = s->scratch;
    float *ref_power = w.v0;   // |256 X_0|^2
    float *mic_power = w.v1;   // |256 X_m|^2 + floor, then the gain
    float *floor = w.v2;

    cvec_scale(s->spectra[0], w.spec_a, kSpecFloats, kSpectrumScale);
    cvec_power(w.spec_a, ref_power, kSpecFloats);
    vec_fill(floor, kBins, kPowerFloor);
    for (int m = 1; m < kMics; m++) {
        cvec_scale(s->spectra[m], w.spec_a, kSpecFloats, kSpectrumScale);
        cvec_power(w.spec_a, mic_power, kSpecFloats);
        vec_add(mic_power, floor, mic_power, kBins);
        vec_div(ref_power, mic_power, mic_power, kBins);
        vec_sqrt(mic_power, mic_power, kBins);
        cvec_mul_real(s->spectra[m], mic_power, s->spectra[m], kSpecFloats);
    }
}

} // namespace bf
