// Analysis: each channel's history, windowed, into its 129-bin spectrum. The
// windowed samples go straight into the channel's spectrum, which the
// transform replaces in place; its last two floats start at zero, as the
// transform's work area would, in case the transform declines to run.
#include "bf/bf_stages.h"

namespace bf {

void Bf_Analyze(BfState *s) {
    for (int m = 0; m < kMics; m++) {
        float *x = s->spectra[m];
        Bf_WindowInto(s->history[m], x);
        x[kFftSize] = 0.0f;
        x[kFftSize + 1] = 0.0f;
        Hrk_rdft(&s->fft, kFftSize, 1, x, s->work.rdft.p, s->work.rdft.q);
    }
}

} // namespace bf
