// Doa_UpdateCrossPsd: the running cross power of the whitened bins, pair by pair.
// For pair p (microphones i < j) and band b, with g_b = cross_rate * w_b and
// the frame's share d = cross_rate * (mean band weight),
//   C <- g_b X_i X_j^* + (1 - g_b) C,  then  C <- (1 - d) C,
// and fill_b alike with 1 in place of X_i X_j^*. A frame without evidence
// leaves everything as it is, so the search holds while nobody talks. In a
// frame with evidence the bands it did not reach fade, so that a band heard
// long ago cannot pin the peak to where a talker used to be. fill_b is the
// magnitude C would reach for a source heard alike on every frame, the
// yardstick of the confidence. All through the kernel layer.
#include "doa/doa_stages.h"
#include "dsp/vec_kernels.h"

namespace doa {

void Doa_UpdateCrossPsd(DoaState *s) {
    const int n = s->band_count;
    const float fade = 1.0f - s->rates.cross_rate * s->frame_weight;
    float *cross_re = s->cross;
    float *cross_im = s->cross + s->pair_bands;
    for (int p = 0; p < kPairs; p++) {
        const float *xi = s->band_spectra[kPairFirst[p]];
        const float *xj = s->band_spectra[kPairSecond[p]];
        cvec_mul_re(xi, xj, s->pair_re, 2 * n, 0);
        cvec_mul_im(xi, xj, s->pair_im, 2 * n, 0);
        float *cr = cross_re + p * n;
        float *ci = cross_im + p * n;
        vec_blend_weighted(s->pair_re, cr, s->band_gain, cr, n);
        vec_blend_weighted(s->pair_im, ci, s->band_gain, ci, n);
    }
    vec_blend_weighted(s->ones, s->band_fill, s->band_gain, s->band_fill, n);
    if (fade != 1.0f) {
        vec_scale(s->cross, 2 * s->pair_bands, fade);
        vec_scale(s->band_fill, n, fade);
    }
}

} // namespace doa
