// Analysis: each channel's history, windowed, into its 129-bin spectrum.
#include <cstring>

#include "bf/bf_stages.h"

namespace bf {

void Bf_Analyze(BfState *s) {
    for (int m = 0; m < kMics; m++) {
        std::memset(s->fft_work, 0, sizeof s->fft_work);
        std::memcpy(s->fft_work, s->history[m], sizeof s->history[m]);
        Bf_ApplyWindow(s->fft_work);
        Hrk_rdft(&s->fft, kFftSize, 1, s->fft_work, s->rdft_work_p, s->rdft_work_q);
        std::memcpy(s->spectra[m], s->fft_work, sizeof s->spectra[m]);
    }
}

} // namespace bf
