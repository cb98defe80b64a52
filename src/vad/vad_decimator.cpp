// 2:1 decimation from 16000 to 8000 Hz, one decimate_step (vad_decimator.h)
// per output sample.
#include "vad/vad_decimator.h"

#include "vad/vad_core.h"

namespace vad {

void Vad_Decimate(VadCore *core, const int16_t *in, int n, int16_t *out) {
    const int half = sar32(n, 1);
    int32_t s0 = core->decimator_state[0];
    int32_t s1 = core->decimator_state[1];
    for (int i = 0; i < half; ++i) {
        out[i] = decimate_step(s0, s1, in[2 * i], in[2 * i + 1]);
    }
    core->decimator_state[0] = s0;
    core->decimator_state[1] = s1;
}

} // namespace vad
