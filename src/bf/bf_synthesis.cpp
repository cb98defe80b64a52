// Synthesis: a spectrum back to 256 windowed samples in units of 16-bit
// samples, ready for the overlap-add of Bf_OutputPcm.
#include <cstring>

#include "bf/bf_stages.h"

namespace bf {

void Bf_Synthesize(BfState *s, const float *spectrum, float *destination) {
    std::memcpy(s->fft_work, spectrum, sizeof s->fft_work);
    Hrk_rdft(&s->fft, kFftSize, -1, s->fft_work, s->work.rdft.p, s->work.rdft.q);
    // Windowed, then scaled: two roundings per sample, in one pass.
    Bf_WindowScaledInto(s->fft_work, 32768.0f, destination);
}

} // namespace bf
