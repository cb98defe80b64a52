// Doa_BuildWindow and Doa_Analyze: each channel's history, windowed by the
// sine window w[n] = sin(pi n / 256), through the shared 256-point transform;
// the band's bins are kept.
#include <cstring>

#include "doa/doa_stages.h"
#include "doa/doa_trig.h"
#include "dsp/vec_kernels.h"

namespace doa {

void Doa_BuildWindow(DoaState *s) {
    for (int n = 0; n < kFftSize; n++) {
        s->window[n] = static_cast<float>(det_sin(kPi * static_cast<double>(n) / static_cast<double>(kFftSize)));
    }
}

void Doa_Analyze(DoaState *s) {
    for (int m = 0; m < kMics; m++) {
        vec_mul(s->history[m], s->window, s->fft_work, kFftSize);
        s->fft_work[kFftSize] = 0.0f;
        s->fft_work[kFftSize + 1] = 0.0f;
        Hrk_rdft(&s->fft, kFftSize, 1, s->fft_work, s->rdft_work_p, s->rdft_work_q);
        float *band = s->band_spectra[m];
        for (int b = 0; b < s->band_count; b++) {
            const int k = s->bin_first + b * s->bin_stride;
            band[2 * b] = s->fft_work[2 * k];
            band[2 * b + 1] = s->fft_work[2 * k + 1];
        }
    }
}

} // namespace doa
