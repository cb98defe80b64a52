// The level of microphone 0 over its whole history, as a fraction of full
// scale: the silence gate and the level-based noise test read it.
#include <cmath>

#include "bf/bf_stages.h"
#include "dsp/vec_kernels.h"

namespace bf {

void Bf_FrameRms(BfState *s) {
    // Four lane partial sums over groups of four, added in lane order.
    float energy = 0.0f;
    vec_dot(s->history[0], s->history[0], &energy, kFftSize);
    s->frame_rms = std::sqrt(energy * 0.00390625f); // 1/256
}

} // namespace bf
