// Doa_UpdateCrossSpectra: the running cross-spectra of the whitened bins.
// For pair p (microphones i < j) and band b, with g = cross_rate * w_b and
// the frame's share d = cross_rate * (mean band weight),
//   C <- C + g (X_i X_j^* - C),  then  C <- (1 - d) C,
// and fill_b alike with 1 in place of X_i X_j^*. A frame without evidence
// leaves everything as it is, so the search holds while nobody talks. In a
// frame with evidence the bands it did not reach fade, so that a band heard
// long ago cannot pin the peak to where a talker used to be. fill_b is the
// magnitude C would reach for a source heard alike on every frame, the
// yardstick of the confidence.
#include "doa/doa_stages.h"

namespace doa {

void Doa_UpdateCrossSpectra(DoaState *s) {
    const int bands = s->band_count;
    const float rate = s->rates.cross_rate;
    const float fade = 1.0f - rate * s->frame_weight;
    for (int p = 0; p < kPairs; p++) {
        const float *xi = s->band_spec[kPairFirst[p]];
        const float *xj = s->band_spec[kPairSecond[p]];
        float *c = s->cross + 2 * p * bands;
        for (int b = 0; b < bands; b++) {
            const float g = rate * s->band_weight[b];
            const float ar = xi[2 * b], ai = xi[2 * b + 1];
            const float br = xj[2 * b], bi = xj[2 * b + 1];
            const float re = ar * br + ai * bi;
            const float im = ai * br - ar * bi;
            c[2 * b] = (c[2 * b] + g * (re - c[2 * b])) * fade;
            c[2 * b + 1] = (c[2 * b + 1] + g * (im - c[2 * b + 1])) * fade;
        }
    }
    for (int b = 0; b < bands; b++) {
        const float g = rate * s->band_weight[b];
        s->band_fill[b] = (s->band_fill[b] + g * (1.0f - s->band_fill[b])) * fade;
    }
}

} // namespace doa
