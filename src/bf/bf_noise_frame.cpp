// Whether this frame updates the noise statistics: by the detector's decision
// or, with the detector switched off, by the level threshold.
#include "bf/bf_stages.h"

namespace bf {

bool Bf_IsNoiseFrame(const BfState *s) {
    if (s->vad_enable == 1) return s->vad_decision == 0;
    if (s->vad_enable == 0) {
        return s->frame_rms * 32768.0f < static_cast<float>(s->noise_threshold_linear);
    }
    return false;
}

} // namespace bf
